// Extended-precision vectors and matrices indexed from 1, and TBroyden, the
// globally convergent Newton–Broyden solver of a small system f(x) = 0 of n
// equations in n unknowns: QR-factored Jacobian (analytic or by forward
// differences), rank-one Broyden updates between restarts, and a
// backtracking line search on ½·Σf².
#pragma once

// The extended-precision real of the solver (80-bit on this platform).
using my_float = long double;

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
};
