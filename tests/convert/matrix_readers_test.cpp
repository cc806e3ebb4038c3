// Both readers of a distance matrix on the same rows: the run's line reader of
// a project's block (and of an EXTERN matrix file) and the converter's reader
// of a Quenzal distance file, whose project the run's reader then reads. Each
// takes the rows with or without their diagonal for the whole matrix and its
// numbers by the run's rule: every case gives the matrix it means, or is
// refused at the right line; the words of every refusal are a golden text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "convert/imp_exp.h"
#include "project/block_test_support.h"
#include "project/dist_mat.h"
#include "support/converter.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

using namespace kavr_test;

namespace {

// The run's line reader on a block of `size` rows: the matrix, or the line
// it refuses; its log is added to `log`.
std::string run_reading(const std::string& block, int size, bool external, std::string& log) {
  LogCapture capture;
  DistMat m;
  m.set_label_count(size);
  std::istringstream in(block);
  int line = 0;
  const int read = m.ReadDistanceMatrix(in, external ? 1 : 0, line);
  log += capture.renumbered();
  return read ? matrix_contents(m) : "refused at line " + std::to_string(line);
}

// The Quenzal reader on the distance file `labels` + `rows`, with the set of
// quenzal/groups.grp (haplotypes h1, h2 and h3), then the run's reader on the
// matrix of the project it writes: that matrix, or the line of the distance
// file it refuses.
std::string quenzal_reading(const std::string& file, std::string& log) {
  TempFolder tmp;
  TempFolder::write(tmp.at("d.dis"), file);
  const auto result = import_source(QUENZAL_FORMAT, "quenzal/groups.grp", [&](imp_exp& q) {
    q.distance_file = tmp.at("d.dis");
    q.population_prefix = (convert_data() / "quenzal" / "Sw").string();
  });
  const std::string error = "\tError in \"" + tmp.at("d.dis") + "\", line ";
  const std::size_t at = result.log.find(error);
  if (!result.ok) {
    log += replace_all(result.log.substr(result.log.find('\n') + 1), tmp.at(""), "<TMP>/");
    if (at == std::string::npos) return "refused elsewhere";
    const std::size_t number = at + error.size();
    return "refused at line " + result.log.substr(number, result.log.find(':', number) - number);
  }
  const std::string size_key = "MatrixSize=", data_key = "MatrixData={\n";
  const std::size_t size_at = result.text.find(size_key);
  const std::size_t data_at = result.text.find(data_key);
  if (size_at == std::string::npos || data_at == std::string::npos) return "no matrix";
  const int size = std::stoi(result.text.substr(size_at + size_key.size()));
  // What the conversion and the run of the project written say shows in the golden transcript.
  for (std::size_t from = 0, end; (end = result.log.find('\n', from)) != std::string::npos; from = end + 1)
    if (result.log.find("Warning", from) < end)
      log += replace_all(result.log.substr(from, end + 1 - from), tmp.at(""), "<TMP>/");
  std::string run_log;
  const std::string matrix = run_reading(result.text.substr(data_at + data_key.size()), size, false, run_log);
  if (!run_log.empty()) log += "-- the run of the project written\n" + run_log;
  return matrix;
}

const char* const kLabels = "h1 h2 h3 h4\n";
const char* const kMatrix = "h1,h2,h3,h4,|0;2 0;1 1 0;3 3 2 0;";

struct MatrixCase {
  const char* name;
  std::string labels;  // the first line of the block or the file
  std::string rows;
  std::string run;     // the project's block (with its "}" on the line after the rows)
  std::string run_extern;
  std::string quenzal;
};

TEST(MatrixReaders, RowsAndNumbersReadAsAWhole) {
  const std::string L = kLabels, M = kMatrix;
  const MatrixCase cases[] = {
      {"as it is", L, "0\n2 0\n1 1 0\n3 3 2 0\n", M, M, M},
      // A blank line is a row for the run: the rows are read one line out of
      // place and the last one stands after them.
      {"an empty line after the labels", L, "\n0\n2 0\n1 1 0\n3 3 2 0\n", "refused at line 6", "refused at line 6", M},
      {"a row one value short", L, "0\n2 0\n1 0\n3 3 2 0\n", "refused at line 4", "refused at line 4",
       "refused at line 4"},
      {"a row short of its diagonal", L, "0\n2 0\n1 1\n3 3 2 0\n", "refused at line 4", "refused at line 4",
       "refused at line 4"},
      {"rows without diagonals, the empty first row", L, "\n2\n1 1\n3 3 2\n", M, M, M},
      // Its first row's lone value is the distance of h1 to itself, which is 0.
      {"rows without diagonals, no first row", L, "2\n1 1\n3 3 2\n", "refused at line 2", "refused at line 2", M},
      {"a lone 0, then rows without diagonals", L, "0\n2\n1 1\n3 3 2\n", M, M, M},
      {"the diagonal in some rows", L, "0\n2\n1 1 0\n3 3 2\n", "refused at line 4", "refused at line 4",
       "refused at line 4"},
      {"a whole row missing", L, "0\n2 0\n1 1 0\n", "refused at line 5", "refused at line 4", "refused at line 4"},
      {"a row too many", L, "0\n2 0\n1 1 0\n3 3 2 0\n4 4 4 4 0\n", "refused at line 6", "refused at line 6",
       "refused at line 6"},
      {"double-spaced rows", L, "0\n\n2 0\n\n1 1 0\n\n3 3 2 0\n", "refused at line 3", "refused at line 3", M},
      {"more labels than the size", "h1 h2 h3 h4 h5\n", "0\n2 0\n1 1 0\n3 3 2 0\n4 4 4 4 0\n", M, M,
       "h1,h2,h3,h4,h5,|0;2 0;1 1 0;3 3 2 0;4 4 4 4 0;"},
      {"distances of any notation", L, "0\n.5 0\n+1 1e0 0.\n3 3E0 2 +0\n", "h1,h2,h3,h4,|0;0.5 0;1 1 0;3 3 2 0;",
       "h1,h2,h3,h4,|0;0.5 0;1 1 0;3 3 2 0;", "h1,h2,h3,h4,|0;0.5 0;1 1 0;3 3 2 0;"},
      {"a hexadecimal number", L, "0\n2 0\n0x1 1 0\n3 3 2 0\n", "refused at line 4", "refused at line 4",
       "refused at line 4"},
      // The run's number rule reads a sign: a negative distance is read as written, with a warning.
      {"a negative distance", L, "0\n-2 0\n1 1 0\n3 3 2 0\n", "h1,h2,h3,h4,|0;-2 0;1 1 0;3 3 2 0;",
       "h1,h2,h3,h4,|0;-2 0;1 1 0;3 3 2 0;", "h1,h2,h3,h4,|0;-2 0;1 1 0;3 3 2 0;"},
      // Said of the distances read: those above the diagonal of a full square are not.
      // R writes NA where a matrix holds no value: above the diagonal of a full square, never read.
      {"R's NA above the diagonal", L, "0 NA NA NA\n2 0 NA NA\n1 1 0 NA\n3 3 2 0\n", M, M, M},
      {"R's NA below the diagonal", L, "0 NA NA NA\nNA 0 NA NA\n1 1 0 NA\n3 3 2 0\n", "refused at line 3",
       "refused at line 3", "refused at line 3"},
      {"a full square with a negative distance", L, "0 -2 1 3\n-2 0 1 3\n1 1 0 2\n3 3 2 0\n",
       "h1,h2,h3,h4,|0;-2 0;1 1 0;3 3 2 0;", "h1,h2,h3,h4,|0;-2 0;1 1 0;3 3 2 0;",
       "h1,h2,h3,h4,|0;-2 0;1 1 0;3 3 2 0;"},
  };
  std::string transcript;
  for (const MatrixCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string run_log, extern_log, quenzal_log;
    EXPECT_EQ(run_reading(c.labels + c.rows + "}\n", 4, false, run_log), c.run);
    EXPECT_EQ(run_reading(c.labels + c.rows, 4, true, extern_log), c.run_extern);
    EXPECT_EQ(quenzal_reading(c.labels + c.rows, quenzal_log), c.quenzal);
    transcript += std::string("== ") + c.name + "\n-- run\n" + run_log + "-- run, EXTERN file\n" + extern_log +
                  "-- Quenzal\n" + quenzal_log;
  }
  expect_golden_text(masked_paths(transcript), "matrix_readers.log");
}

}  // namespace
