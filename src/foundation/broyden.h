// Extended-precision vectors and matrices indexed from 1, and TBroyden, the
// globally convergent Newton–Broyden solver of a small system f(x) = 0 of n
// equations in n unknowns: QR-factored Jacobian (analytic or by forward
// differences), rank-one Broyden updates between restarts, and a
// backtracking line search on ½·Σf².
#pragma once

#include <vector>

// The extended-precision real of the solver (80-bit on this platform).
using my_float = long double;

// broydn converges once every |f_i| is below this.
inline constexpr my_float kBroydnFunctionTolerance = 1.0e-4L;

// Vector addressable at nl..nh (one spare value allocated). Out of memory:
// MEMORY report, then the thrown ExceptionType.
my_float* vector(int nl, int nh);
void free_my_vector(my_float* v, int nl, int nh);

// Matrix addressable at [nrl..nrh][ncl..nch]: a row table over one contiguous
// block. Out of memory: MEMORY report, then the thrown ExceptionType.
my_float** my_matrix(int nrl, int nrh, int ncl, int nch);
void free_my_matrix(my_float** m, int nrl, int nrh, int ncl, int nch);

// f[1..n] = the equations at x[1..]; x may carry the caller's data after n.
using TBroydenValueFunction = void (*)(int n, my_float* x, my_float* f);
// J[i][j] = ∂f_i/∂x_j for i, j = 1..n at x.
using TBroydenJacobianFunction = void (*)(int n, my_float* x, my_float** J);

class TBroyden {
 public:
  int n = 0;                       // unknowns of the current solve, set by broydn
  int num_unknowns = 0;            // the caller's model: its number of unknowns
  my_float* fvec = nullptr;        // f at the current point, 1..n; owned by broydn while it runs
  my_float* point = nullptr;       // the caller's model: its point, passed to broydn as x
  TBroydenJacobianFunction jacobian_function = nullptr;
  TBroydenValueFunction value_function = nullptr;
  int use_jacobian = 0;            // non-zero: Jacobians from jacobian_function, else forward differences

  // The divergence model of two samples split from one ancestral population (divergence_model.cpp): the
  // statistics PiX_a, PiX_b and PiXY, the results, the tries and whether the last try converged.
  my_float observed[3] = {0.0L, 0.0L, 0.0L};
  my_float theta0 = 0.0L, tau = 0.0L, k = 0.0L;
  int tries = 0;
  int ok = 0;
  // Unknowns 1..3 (theta0, k and tau, scaled), then the scaled statistics at 4..6.
  my_float model_point[8] = {};

  // Stores the statistics, 3 unknowns, 20 tries, the model's equations with their analytic Jacobian.
  TBroyden& init_divergence_model(my_float o1, my_float o2, my_float o3);
  // At most `max_tries` tries, from the second on from randomly perturbed starting values; 0 when a try
  // converged with theta0 >= 0, else 1. Either way theta0, tau and k hold the last try.
  int solve_with_restarts(int max_tries);
  // The outcome of solve_with_restarts for callers that use no more than it. Statistics that no point within
  // the solver's tolerance fits (divergence_without_solution) fail at once, after drawing the random numbers
  // their failed tries would have drawn, so that the run's later draws stay the same; theta0, tau and k are
  // then not set.
  int solve_unless_without_solution(int max_tries);

  // Solves from x[1..n]; x holds the last point reached on return. check = 0
  // on convergence, 1 when the solve failed. Nothing is reported either way.
  void broydn(my_float* x, int n, int& check);

  // Calls value_function into fvec and returns ½·Σ fvec[i]².
  my_float half_sum_of_squares(my_float* x);
  // Forward-difference Jacobian at x, given fvec = f(x).
  void approx_fdjac(int n, my_float* x, my_float* fvec, my_float** J);
  // Householder QR in place; singular = 1 when a zero column or R[n][n] = 0 is met.
  void qr_decompose(my_float** a, int n, my_float* c, my_float* d, int& singular);
  // QR factors of R + u·vᵀ (u is overwritten).
  void qr_update(my_float** r, my_float** qt, int n, my_float* u, my_float* v);
  // Jacobi rotation of rows i and i + 1 of R and Qᵀ.
  void rotate(my_float** r, my_float** qt, int n, int i, my_float a, my_float b);
  // Solves R·x = b in place; d holds the diagonal of R.
  void solve_r(my_float** a, int n, my_float* d, my_float* b);
  // Backtracking line search from xold along p; check = 1 when no sufficient
  // decrease was found (x is then xold or the last trial point).
  void lnsrch(int n, my_float* xold, my_float fold, my_float* g, my_float* p, my_float* x, my_float& f,
              my_float stpmax, int& check);

 private:
  // broydn's work storage, kept between calls so that repeated solves allocate nothing.
  std::vector<my_float> work_values;
  std::vector<my_float*> work_rows;
};

// The model's equations and Jacobian, reading the scaled statistics from x[4..6].
void divergence_time_equations(int n, my_float* x, my_float* f);
void divergence_time_jacobian(int n, my_float* x, my_float** J);

// True when no parameters with theta0 >= 0 bring every equation of the model within the solver's tolerance of
// the statistics PiX_a, PiX_b and PiXY (all above 0), so that no try of the solver can converge. Decided only
// where one PiX exceeds PiXY while the other stays below it, clear of the edges of what the model can fit.
bool divergence_without_solution(double pix_a, double pix_b, double pixy);
