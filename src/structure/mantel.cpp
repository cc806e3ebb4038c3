// The Mantel record's life cycle and the line reader of the project file's
// Mantel section.
#include "structure/mantel.h"

#include <new>

#include "foundation/errors.h"

namespace {

constexpr int kTypeCount = 6;
// The array's length is kTypeCount, so a new name needs the count raised. A count larger than the
// list would leave null pointers for init_ymatrix_types to assign from.
const char* const kTypeNames[kTypeCount] = {"fst", "log_fst", "slatkinlinearfst", "log_slatkinlinearfst", "nm",
                                            "custom"};

}  // namespace

// The two array pointers start as null because reset and init_ymatrix_types, called in the body,
// delete them before anything is allocated.
Mantel::Mantel()
    : MatrixNumber(0),
      matrices_read(0),
      permutations_done(0),
      X1(0),
      X2(0),
      CustomY(0),
      UsedLabels(10, 10),
      YMatrixType("fst"),
      ymatrix_types(nullptr),
      ymatrix_type_count(kTypeCount),
      MatrixSize(0),
      YMatrixLabels(nullptr) {
  reset();
  init_ymatrix_types();
}

Mantel::~Mantel() {
  delete[] ymatrix_types;
  delete[] YMatrixLabels;
}

void Mantel::init_ymatrix_types() {
  // Deleting first lets the method be called again without losing the earlier array; on the first
  // call the pointer is null and nothing happens.
  delete[] ymatrix_types;
  ymatrix_types = new (std::nothrow) my_string[kTypeCount];
  if (!ymatrix_types) message_log.print_message(MEMORY, "Mantel::Mantel()", 0);
  for (int k = 0; k < kTypeCount; ++k) ymatrix_types[k] = kTypeNames[k];
  ymatrix_type_count = kTypeCount;
}

// Brings a used record back to its starting values. The list of type names is left alone, since it
// does not depend on the data read.
void Mantel::reset() {
  ZY1 = ZY2 = Z12 = 0.0;
  SPY1 = SPY2 = SP12 = 0.0;
  bY1 = bY2 = b12 = b21 = bY1_2 = bY2_1 = 0.0;
  rY1 = rY2 = r12 = rY1_2 = rY2_1 = 0.0;
  PrY1 = PrY2 = PrY1_2 = PrY2_1 = 0.0;
  beta1 = beta2 = R2 = one_minus_R2 = 0.0;
  meanY = SSY = meanX1 = SSX1 = meanX2 = SSX2 = 0.0;
  for (int k = 0; k < 3; ++k) ZY1_counts[k] = ZY2_counts[k] = rY1_2_counts[k] = rY2_1_counts[k] = 0;
  MatrixNumber = 0;
  matrices_read = 0;
  permutations_done = 0;
  X1.resize(0);
  X2.resize(0);
  CustomY.resize(0);
  UsedLabels.Flush();
  profile.set_defaults();
  YMatrixType = "fst";
  MatrixSize = 0;
  delete[] YMatrixLabels;
  // Without the null, the next reset or the destructor would delete the same array twice.
  YMatrixLabels = nullptr;
}
