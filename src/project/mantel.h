// Mantel: a project's Mantel section (the type of the response matrix Y, the
// number and size of the matrices, their row labels, the matrices X1, X2 and a
// custom Y, the labels used by the test) and the statistics of the Mantel
// test run on it. Holds the line reader of the section, which the project
// reader calls for every run; the test itself and the older keyword reader
// live in files of their own.
#pragma once

#include <functional>
#include <istream>
#include <ostream>

#include "foundation/array_vector.h"
#include "foundation/my_string.h"
#include "foundation/rect_mat.h"
#include "foundation/tri_mat.h"
#include "project/profile.h"
#include "project/read_scope.h"

class Population;
class Project;

class Mantel {
 public:
  // Statistics of the last test.
  double ZY1, ZY2, Z12;
  double SPY1, SPY2, SP12;   // sums of products SP(Y,X1), SP(Y,X2), SP(X1,X2)
  double bY1, bY2, b12, b21;
  double bY1_2, bY2_1;       // partial regression coefficients
  double rY1, rY2, r12;
  double rY1_2, rY2_1;       // partial correlation coefficients
  double PrY1, PrY2, PrY1_2, PrY2_1;
  double beta1, beta2;       // standardized partial regression coefficients
  double R2, one_minus_R2;
  double meanY, SSY, meanX1, SSX1, meanX2, SSX2;
  // Random values equal to, larger than and smaller than the observed value,
  // for ZY1, ZY2, rY1_2 and rY2_1.
  int ZY1_counts[3];
  int ZY2_counts[3];
  int rY1_2_counts[3];
  int rY2_1_counts[3];

  int MatrixNumber;          // matrices of the test including Y: 2 or 3; 0 until read
  int matrices_read;         // DistMatMantel matrices, counted from 1 when Y comes from FST
  int permutations_done;
  // Each has MatrixSize rows once the section has filled it; a matrix the
  // section did not give is empty.
  TriMat X1;
  TriMat X2;
  TriMat CustomY;
  MY_TArrayAsVector<my_string> UsedLabels;  // the labels of UsedYMatrixLabels, in order
  ProfileSettings profile;   // the project's, copied when the section has been read
  my_string YMatrixType;     // lower case, one of ymatrix_types
  my_string* ymatrix_types;  // owned, ymatrix_type_count names
  int ymatrix_type_count;
  int MatrixSize;            // rows of every matrix of the section
  my_string* YMatrixLabels;  // owned, MatrixSize labels, or null until a complete list is read
  // 1 when a YMatrix line of a type other than "custom" turned the run's
  // ComputeDistanceMatrixAMOVA from 0 to 1, so that the log can say why.
  int computed_matrix_asked;

  Mantel();
  Mantel(const Mantel&) = delete;
  Mantel& operator=(const Mantel&) = delete;
  ~Mantel();

  // Fills the six type names.
  void init_ymatrix_types();
  // Back to the state the constructor gives; the project does this between
  // two projects, so that each section is read into a fresh record.
  void reset();

  // Line reader of the section, `in` positioned after the "[MANTEL]" line; it
  // reads to the end of the input. The project gives the profile (and through
  // it the run's settings); `line_number` counts the lines read; `line` is the
  // caller's line buffer. The six flags are raised when a line with their
  // keyword is met. ReadScope::OUTLINE opens no external matrix (its name is
  // judged as a run judges it) and logs no progress line. 1 when the section
  // was read, 0 after the reports.
  int NewReadMantel(std::istream& in, Project& project, int& line_number, my_string& line, bool& matrix_size_found,
                    bool& ymatrix_found, bool& matrix_number_found, bool& ymatrix_labels_found,
                    bool& dist_mat_mantel_found, bool& used_ymatrix_labels_found, ReadScope scope = ReadScope::RUN);
  // The section's numeric keywords, and their names as written.
  enum class NumberKeyword { MatrixSize, MatrixNumber };
  static const char* keyword_name(NumberKeyword keyword);
  // The value of the `keyword` line `line` (line `line_number`), read as the
  // line reader reads it: the number after its "=", truncated toward zero, at
  // least 3 for "MatrixSize", 2 or 3 for "MatrixNumber". A line without "=",
  // a value that is no number or out of range gives the reader's sentence
  // naming the line and its ERROR report from `function`. Both readers of the
  // section call it, so that they read one value or refuse it in one way.
  // 1 with `value`, or 0.
  static int read_number_line(const my_string& line, int line_number, NumberKeyword keyword, const char* function,
                              int& value);
  // Reads MatrixSize rows of a lower triangle (diagonal included) and makes
  // the target of them; a failed read leaves the target as it was.
  // `external`: the stream is an external file, which needs no "}"; `file`,
  // its name as the user wrote it, which the sentences name with its lines
  // (null: the caller names the file).
  // The labels of a "YMatrixLabels" list as the line reader reads them:
  // `line` holds the keyword's line (without its comment), the list opens at
  // its "{" and goes on over the lines after it up to its "}", each label
  // read by get_qstring (quoted, or a word). They become YMatrixLabels: 1, or
  // 0 after the refusal at its line (`line_number` counts the lines read).
  int read_ymatrix_labels(std::istream& in, my_string& line, int& line_number);
  // `copy`: the run's copy being read, which knows the lines it emptied of a
  // comment; null when the stream holds the lines as written.
  int newReadmatrixData(std::istream& in, TriMat& target, int external, int& line_number,
                        const char* file = nullptr, const char* copy = nullptr);

  // Older keyword reader of the section (mantel_token.cpp), `in` positioned
  // after the section's header: the keywords up to the next "[" or the end,
  // one keyword's value, and the lower triangle of one matrix into `target`
  // by newReadmatrixData, from the file `file` (null: the project), which
  // its sentences name. Each returns 1, or 0 after its reports.
  int get_settings(std::istream& in);
  int read_id_content(std::istream& in, const my_string& keyword);
  int read_MatrixData(std::istream& in, TriMat& target, const char* file = nullptr);
  // The path of an external matrix named `name`: inside the result folder of
  // the profile's run settings; 0 after a sentence when it would leave it.
  int build_extern_path(const my_string& name, my_string& path);

  // The Mantel test (amova/mantel_test.cpp): Y, derived from the pairwise FST matrix `fst` of the `n` samples of
  // `table` (by sample number) or given, against X1 (and X2) over the used labels; section to `out`, two lines
  // per permutation test to the log. 1 always.
  int do_mantel_test(const TriMat& fst, Population* const* table, int n, std::ostream& out, int permutations);
  // Cell (i, j) of Y by the Y indices of two labels.
  double y_value(int i, int j, const TriMat& fst) const;
  void compute_two_matrix_stats(RectMat& Y, RectMat& X1);
  void compute_three_matrix_stats(RectMat& Y, RectMat& X1, RectMat& X2);
  // Z(Y, X1), and with X2 Z(Y, X2), of `permutations` shuffles of Y's index, each from the order the last one
  // left, drawn in order: `take` is given them in that order, a block of `count` at a time. The permutation
  // tests count from these.
  static void permutation_z(RectMat& Y, const RectMat& X1, const RectMat* X2, int permutations,
                            const std::function<void(int count, const double* z1, const double* z2)>& take);
  // Y's index is shuffled in place, each permutation from the last; X1 and X2 never move.
  void permutation_test_two(RectMat& Y, RectMat& X1, int permutations);
  void permutation_test_three(RectMat& Y, RectMat& X1, RectMat& X2, int permutations);
  void print_statistics(std::ostream& os);
  void print_significance(std::ostream& os);
};

namespace kavr_test_hooks {
// Sums the Mantel permutations from now on with the kernel of the build's own instruction set (true), or with the
// widest this processor runs (false, the one a run uses), so that the tests run every copy.
void use_plain_mantel_kernel(bool plain);
}  // namespace kavr_test_hooks
