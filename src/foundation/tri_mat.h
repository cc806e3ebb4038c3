// TriMat: symmetric square matrix of reals stored as its lower triangle
// (diagonal included). Base of the haplotype distance matrix and the working
// matrix of every analysis that handles distances between haplotypes or
// samples, so element access sits in the innermost permutation loops.
//
// Unit mode makes the matrix read as the conventional distance (0 on the
// diagonal, 1 elsewhere) at any index, without storage.
#pragma once

#include <ostream>

class TriMat {
 public:
  int dim;        // rows and columns; 0 when empty
  double** rows;  // row i holds elements (i, 0) .. (i, i); null when empty
  int unit;       // non-zero: unit mode
  double zero;    // read on the diagonal in unit mode
  double one;     // read off the diagonal in unit mode

  explicit TriMat(const int& dim);
  ~TriMat();
  // The rows are owned; copies are made element by element by the users.
  TriMat(const TriMat&) = delete;
  TriMat& operator=(const TriMat&) = delete;

  void resize(const int& new_dim);
  void clear();
  // Takes over the row table of `new_dim` rows, laid out as this class lays out its own (one block at
  // rows[0] from calloc, row i at i(i+1)/2), in place of the matrix held; unit mode cleared.
  void adopt(int new_dim, double** new_rows);
  void set_to_zero();
  int allocate_matrix();
  int deallocate_matrix();

  // Element (i, j) == element (j, i), stored at row max(i, j), column
  // min(i, j). Fast path: one test of the unit flag, then the stored cell.
  double& operator()(int i, int j) {
    if (unit) [[unlikely]] return unit_element(i, j);
    return *cell(i, j);
  }
  const double& operator()(int i, int j) const {
    if (unit) [[unlikely]] return i == j ? zero : one;
    return *cell(i, j);
  }

  void print(std::ostream& os) const;

 private:
  // The constants are handed out by reference; they are restored on each
  // access so that a stray write through an earlier reference never leaks
  // into later reads.
  double& unit_element(int i, int j) {
    zero = 0.0;
    one = 1.0;
    return i == j ? zero : one;
  }
  // Row and column are picked with bit operations, not a branch: permutation
  // loops pass pairs in random order, where a branch on i < j mispredicts
  // half the time (measured four times slower), and sequential passes lose
  // little to it. Bounds are checked only in builds without NDEBUG.
  double* cell(int i, int j) const {
#ifndef NDEBUG
    if (static_cast<unsigned>(i) >= static_cast<unsigned>(dim) ||
        static_cast<unsigned>(j) >= static_cast<unsigned>(dim))
      return out_of_range();
#endif
    const int above = -static_cast<int>(i < j);  // all bits set when i < j
    const int row = i ^ ((i ^ j) & above);       // max(i, j)
    return rows[row] + (i ^ j ^ row);            // column min(i, j)
  }
  int build(const char* function_name);
  static double* out_of_range();
};
