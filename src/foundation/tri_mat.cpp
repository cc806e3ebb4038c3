// TriMat storage, reallocation and printing. The triangle lives in one block
// of dim(dim+1)/2 doubles, with the row table pointing into it, so that a
// pass over the matrix walks memory in order and a matrix costs two
// allocations whatever its size.
#include "foundation/tri_mat.h"

#include <cstddef>
#include <cstdlib>
#include <ios>
#include <new>

#include "foundation/errors.h"
#include "foundation/my_string.h"
#include "foundation/num_format.h"

namespace {
// Handed out after an out-of-range report, so that nothing outside the
// triangle is read or written.
double spare_element = 0.0;
}  // namespace

TriMat::TriMat(const int& dim_) : dim(dim_), rows(nullptr), unit(0), zero(0.0), one(1.0) {
  build("TriMat::TriMat(const int& dim");
}

TriMat::~TriMat() { deallocate_matrix(); }

int TriMat::build(const char* function_name) {
  if (dim <= 0) {
    dim = 0;
    return 1;
  }
  const std::size_t n = static_cast<std::size_t>(dim);
  double** table = new (std::nothrow) double*[n];
  double* block = table ? static_cast<double*>(std::calloc(n * (n + 1) / 2, sizeof(double))) : nullptr;
  if (!block) {
    delete[] table;
    dim = 0;
    message_log.print_message(MEMORY, my_string(function_name), 0);
    return 0;
  }
  for (std::size_t i = 0, start = 0; i < n; start += ++i) table[i] = block + start;
  rows = table;
  return 1;
}

int TriMat::allocate_matrix() {
  // Reallocating over existing rows must not leak them; the dimension stays.
  if (rows) {
    std::free(rows[0]);
    delete[] rows;
    rows = nullptr;
  }
  return build("TriMat::allocate_matrix()");
}

int TriMat::deallocate_matrix() {
  if (dim == 0) return 1;
  if (rows) {
    std::free(rows[0]);
    delete[] rows;
    rows = nullptr;
  }
  dim = 0;
  return 1;
}

void TriMat::resize(const int& new_dim) {
  deallocate_matrix();
  dim = new_dim;
  allocate_matrix();
}

void TriMat::clear() { deallocate_matrix(); }

void TriMat::adopt(int new_dim, double** new_rows) {
  deallocate_matrix();
  unit = 0;
  if (new_dim <= 0 || !new_rows) {
    if (new_rows) std::free(new_rows[0]);
    delete[] new_rows;
    return;
  }
  dim = new_dim;
  rows = new_rows;
}

void TriMat::set_to_zero() {
  if (!rows) return;
  const std::size_t n = static_cast<std::size_t>(dim);
  double* block = rows[0];
  for (std::size_t k = 0, size = n * (n + 1) / 2; k < size; ++k) block[k] = 0.0;
}

double* TriMat::out_of_range() {
  message_log.print_message(ERROR, my_string("TriMat::operator()"), 1);
  spare_element = 0.0;
  return &spare_element;
}

void TriMat::print(std::ostream& os) const {
  for (int i = 0; i < dim; ++i) {
    if (i > 0) os << std::endl;
    for (int j = 0; j <= i; ++j) {
      kavr::set_notation(os, kavr::Notation::fixed);
      os.setf(std::ios::showpoint);
      os.setf(std::ios::right, std::ios::adjustfield);
      os.width(10);
      os.precision(5);
      os << (*this)(i, j);
    }
  }
}
