// RectMat storage, printing and the Mantel quantities. The elements live in
// one block of nrows * ncols doubles with the row table pointing into it.
// Shape problems of the Mantel routines are free lines on the log stream,
// not numbered reports.
#include "foundation/rect_mat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "foundation/errors.h"
#include "foundation/num_format.h"
#include "foundation/random.h"

namespace {
// Handed out after an out-of-range report, so that nothing outside the
// matrix is read or written.
double spare_element = 0.0;

void log_line(const char* text) {
  if (std::ostream* log = log_stream) *log << text;
}

double pair_count(int n) { return 0.5 * n * (n - 1.0); }

// A block of many megabytes (the distance matrix of thousands of haplotypes) is asked for in pages of 2 MB where
// the system makes them on request (Linux's transparent huge pages in "madvise" mode): the first write of each
// 4 kB page is otherwise a fault of its own, a fifth of the time of a large matrix in a virtual machine. Only
// the whole huge pages inside the block are asked for; a system that refuses leaves the block as it is.
void ask_for_large_pages(void* block, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t large_page = std::size_t{2} << 20;
  if (bytes < 4 * large_page) return;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + large_page - 1) & ~(large_page - 1);
  const std::uintptr_t end = (start + bytes) & ~(large_page - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}
}  // namespace

RectMat::RectMat(const int& nrows_, const int& ncols_)
    : rows(nullptr), nrows(nrows_), ncols(ncols_), unit(0), zero(0.0), one(1.0),
      mean(0.0), SSX(0.0), index(nullptr), Z_value(0.0), lower_only(0) {
  allocate_matrix();
}

RectMat* RectMat::lower_triangle(int n) {
  RectMat* m = new (std::nothrow) RectMat(0, 0);
  if (!m || n <= 0) return m;
  m->nrows = m->ncols = n;
  m->lower_only = 1;
  if (!m->allocate_matrix()) {
    delete m;
    return nullptr;
  }
  return m;
}

RectMat::~RectMat() {
  deallocate_matrix();
  delete[] index;
}

int RectMat::allocate_matrix() {
  if (rows) return 1;
  // A shape without elements holds no data.
  if (nrows <= 0 || ncols <= 0) {
    nrows = ncols = 0;
    return 1;
  }
  const std::size_t r = static_cast<std::size_t>(nrows);
  const std::size_t c = static_cast<std::size_t>(ncols);
  double** table = new (std::nothrow) double*[r];
  // calloc: a large block comes zeroed from the system, so its pages are first
  // touched by whoever fills them (on several threads, the distance builders).
  const std::size_t cells = lower_only ? r * (r + 1) / 2 : r * c;
  double* block = table ? static_cast<double*>(std::calloc(cells, sizeof(double))) : nullptr;
  if (!block) {
    delete[] table;
    nrows = ncols = 0;
    message_log.print_message(MEMORY, my_string("RectMat::allocate_matrix()"), 0);
    return 0;  // reached only while the log is disabled
  }
  ask_for_large_pages(block, cells * sizeof(double));
  for (std::size_t i = 0; i < r; ++i) table[i] = block + (lower_only ? i * (i + 1) / 2 : i * c);
  rows = table;
  return 1;
}

double** RectMat::release_rows() {
  double** table = rows;
  rows = nullptr;
  nrows = ncols = 0;
  return table;
}

int RectMat::deallocate_matrix() {
  if (!rows) return 1;
  std::free(rows[0]);
  delete[] rows;
  rows = nullptr;
  nrows = ncols = 0;
  return 1;
}

double& RectMat::out_of_range() {
  message_log.print_message(ERROR, my_string("RectMat::operator()"), 1);
  spare_element = 0.0;
  return spare_element;
}

int RectMat::print(std::ostream& os) const {
  if (!rows) {
    os << "Matrix contains no data" << std::endl;
    return 1;
  }
  kavr::normalise_notation(os);
  // Each row made whole and written at once, the matrix flushed once.
  const kavr::StreamedReals reals(os);
  std::string row;
  for (int i = 0; i < nrows; ++i) {
    // The indent as the stream writes text: a width it holds pads it.
    os << "   ";
    row.clear();
    for (int j = 0; j < ncols; ++j) {
      reals.append(row, (*this)(i, j));
      row += ' ';
    }
    row += '\n';
    os.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  os.flush();
  return 1;
}

double RectMat::compute_SSX() {
  if (nrows != ncols) {
    log_line("RectMat::compute_SSX() : unable to proceed on non-square matrix\n");
    return 0.0;
  }
  const int n = nrows;
  double sum = 0.0;
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j) sum += (*this)(i, j);
  mean = sum / pair_count(n);
  SSX = 0.0;
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      const double d = (*this)(i, j) - mean;
      SSX += d * d;
    }
  return SSX;
}

double RectMat::Z(const RectMat& M) {
  if (nrows != ncols) {
    log_line("RectMat::Z(const RectMat& M) : unable to proceed on non-square matrix\n");
    return 0.0;
  }
  if (!index) {
    log_line("RectMat::Z(const RectMat& M) : index matrix not available, Z value cannot be computed\n");
    return 0.0;
  }
  // Runs once per permutation of a Mantel test: the accesses of M are
  // bounds-checked, so a smaller M gives reports, never a stray read.
  const RectMat& self = *this;
  double z = 0.0;
  for (int i = 1; i < nrows; ++i) {
    const int pi = index[i];
    for (int j = 0; j < i; ++j) z += self(pi, index[j]) * M(i, j);
  }
  Z_value = z;
  return Z_value;
}

double RectMat::sum_of_products(const RectMat& M) {
  if (nrows != ncols) {
    log_line("RectMat::sum_of_products(const RectMat& M) : unable to proceed on non-square matrix\n");
    return 0.0;
  }
  if (M.nrows != nrows) {
    log_line(
        "RectMat::sum_of_products(const RectMat& M) : unable to compute correlation between matrices of "
        "different size\n");
    return 0.0;
  }
  // Without an index Z keeps its previous value, which then enters the result.
  Z(M);
  return Z_value - pair_count(nrows) * mean * M.mean;
}

int RectMat::create_index() {
  delete[] index;
  index = new (std::nothrow) int[static_cast<std::size_t>(nrows > 0 ? nrows : 0)];
  if (!index) {
    log_line("RectMat::RectMat::create_index() : not enough memory\n");
    return 0;
  }
  for (int i = 0; i < nrows; ++i) index[i] = i;
  return 1;
}

// The draws of one shuffle are made a batch at a time (see kavr::Ran3Draws), the same numbers in the same order.
int RectMat::permute_index() {
  if (!index) return 0;  // nothing to shuffle; the caller makes the index first
  if (nrows <= 0) return 1;
  int seed = nrows;  // what random_index hands ran3 at the first step
  kavr::Ran3Draws draws(&seed);
  return permute_index(draws);
}

namespace {

// The shuffle by successive random choice. The index is no part of the draws: told so, the compiler keeps their
// position in a register instead of reading it again after every exchange.
void shuffle(int* __restrict index, int n, kavr::Ran3Draws& __restrict draws) {
  for (int m = n; m > 0; --m) {
    const int k = kavr::index_of_draw(draws.next(), m);
    std::swap(index[k], index[m - 1]);
  }
}

}  // namespace

int RectMat::permute_index(kavr::Ran3Draws& draws) {
  if (!index) return 0;
  shuffle(index, nrows, draws);
  return 1;
}
