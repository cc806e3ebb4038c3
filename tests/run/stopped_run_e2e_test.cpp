// End-to-end test of a stopped run's page: after a stop the page carries the
// same warning as the log beside its END OF RUN block, so that what it shows
// of the analyses cut short is not read as results; a run that ends normally
// carries none.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "support/kavrcore_folder.h"

using kavr_test::ProgramFolder;

namespace {

const char* const kWarning = " WARNING !!! Process stopped by user. The results may be incorrect\n";

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The lines around every END OF RUN block of a page: the four before it, the
// block itself and what follows up to the page's end.
std::string run_ends(const std::string& page) {
  std::vector<std::string> lines;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::string ends;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("END OF RUN NUMBER", 0) != 0) continue;
    for (std::size_t k = i < 4 ? 0 : i - 4; k < lines.size() && k <= i + 6; ++k) ends += lines[k] + "\n";
    ends += "...\n";
  }
  return ends;
}

class StoppedRuns : public ::testing::Test, public ProgramFolder {};

// Two runs of one project appended to one page, the second stopped: only its
// end carries the warning; the log keeps its own lines as they were.
TEST_F(StoppedRuns, TheStoppedRunsPageSaysSo) {
  // Pairwise FST gives the run a work estimate, under which a stop is taken over.
  write_settings(dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1 | 1024; });
  const std::string path = project("dna_coasts");
  write_run_file({dir, "use_interf_settings", path, "0", "0", path, "1", "0", "end"});
  EXPECT_EQ(run("KAVR_STOP_AFTER=2"), 1);
  const std::string page = page_of("dna_coasts");
  EXPECT_EQ(count_of(page, "\nEND OF RUN NUMBER "), 2);
  EXPECT_EQ(count_of(page, kWarning), 1);
  expect_golden(run_ends(page), "stopped_run_ends.txt");

  const std::string log = log_of("dna_coasts");
  EXPECT_EQ(count_of(log, kWarning), 1);
  EXPECT_NE(log.find(std::string(kWarning) + "\n" + std::string(68, '/') + "\nEND OF RUN NUMBER 2 "),
            std::string::npos)
      << log;
  EXPECT_TRUE(log.ends_with("Successful run of " + path + "\n")) << log;
}

}  // namespace
