// RectMat: dense matrix of doubles with fixed rows and columns, plus the
// quantities of the Mantel statistic (mean and sum of squares of the strict
// lower triangle, a row/column permutation, the cross-product Z with another
// matrix). Unit mode makes the matrix read as 0 on the diagonal and 1
// elsewhere without storage.
#pragma once

#include <ostream>

#include "foundation/my_string.h"

namespace kavr {
class Ran3Draws;
}

class RectMat {
 public:
  double** rows;  // row table into one block of nrows * ncols; null when no data
  int nrows;
  int ncols;
  int unit;     // non-zero: element (i, j) reads as zero when i == j, else one
  double zero;  // 0.0
  double one;   // 1.0
  my_string name;
  double mean;    // mean of the strict lower triangle (compute_SSX)
  double SSX;     // sum of squared deviations from mean (compute_SSX)
  int* index;     // permutation of rows and columns used by Z; null until create_index
  double Z_value; // last cross-product computed by Z
  // Non-zero: a square that holds only its lower triangle, the diagonal included, rows laid out as a TriMat's
  // (row i at i(i+1)/2 of the block); an element above the diagonal is out of range.
  int lower_only;

  RectMat(const int& nrows, const int& ncols);
  // An n x n matrix of the lower-triangle layout (see lower_only).
  static RectMat* lower_triangle(int n);
  ~RectMat();
  RectMat(const RectMat&) = delete;
  RectMat& operator=(const RectMat&) = delete;

  int allocate_matrix();
  int deallocate_matrix();
  // Hands the row table over to the caller, the matrix left empty: its block (at rows[0], from calloc, to be
  // released with free) in the layout of a TriMat for a matrix of the lower-triangle layout.
  double** release_rows();

  // Only indices at or beyond the upper bounds are tested; callers never pass
  // negative ones.
  double& operator()(int i, int j) {
    if (unit) [[unlikely]] {
      zero = 0.0;  // a stray write through an earlier reference never lasts
      one = 1.0;
      return i == j ? zero : one;
    }
    if (i >= nrows || j >= ncols || (lower_only && j > i)) [[unlikely]] return out_of_range();
    return rows[i][j];
  }
  const double& operator()(int i, int j) const {
    if (unit) [[unlikely]] return i == j ? zero : one;
    if (i >= nrows || j >= ncols || (lower_only && j > i)) [[unlikely]] return out_of_range();
    return rows[i][j];
  }

  int print(std::ostream& os) const;

  double compute_SSX();
  double Z(const RectMat& M);
  double sum_of_products(const RectMat& M);
  int create_index();
  int permute_index();
  // The same shuffle drawing from `draws`, for a caller that makes many shuffles in a row and nothing else draws
  // meanwhile.
  int permute_index(kavr::Ran3Draws& draws);

 private:
  static double& out_of_range();
};
