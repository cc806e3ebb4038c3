// RectMat: dense matrix of doubles with fixed rows and columns, plus the
// quantities of the Mantel statistic (mean and sum of squares of the strict
// lower triangle, a row/column permutation, the cross-product Z with another
// matrix). Unit mode makes the matrix read as 0 on the diagonal and 1
// elsewhere without storage.
#pragma once

#include <ostream>

#include "foundation/my_string.h"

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

  RectMat(const int& nrows, const int& ncols);
  ~RectMat();
  RectMat(const RectMat&) = delete;
  RectMat& operator=(const RectMat&) = delete;

  int allocate_matrix();
  int deallocate_matrix();

  // Only indices at or beyond the upper bounds are tested; callers never pass
  // negative ones.
  double& operator()(int i, int j) {
    if (unit) [[unlikely]] {
      zero = 0.0;  // a stray write through an earlier reference never lasts
      one = 1.0;
      return i == j ? zero : one;
    }
    if (i >= nrows || j >= ncols) [[unlikely]] return out_of_range();
    return rows[i][j];
  }
  const double& operator()(int i, int j) const {
    if (unit) [[unlikely]] return i == j ? zero : one;
    if (i >= nrows || j >= ncols) [[unlikely]] return out_of_range();
    return rows[i][j];
  }

  int print(std::ostream& os) const;

  double compute_SSX();
  double Z(const RectMat& M);
  double sum_of_products(const RectMat& M);
  int create_index();
  int permute_index();

 private:
  static double& out_of_range();
};
