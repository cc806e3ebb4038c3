// End to end: what a run writes beside the result folder. A batch summary
// is written only as a regular file of the batch folder, never through a
// link at its name (appended, rewritten or emptied alike) nor through
// another user's hard link; "randseed.txt" of
// the current folder only as a regular file with one name. A canary outside
// both folders must survive every run byte for byte.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "platform/core/carried_identity.h"
#include "settings/settings.h"
#include "support/kavrcore_folder.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using kavr_test::contains;
using kavr_test::count_of;
using kavr_test::ProgramFolder;
using kavr_test::read_whole_file;
using kavr_test::TempFolder;

namespace {

const char* const kCanaryText = "outside the batch folder: never written\n";

class BatchLinks : public ::testing::Test, public ProgramFolder {
 protected:
  void SetUp() override {
    fs::create_directories(outside());
    TempFolder::write(canary(), kCanaryText);
    write_settings(dir + "kav_run.kzs", [](settings& s) { s.TaskNumber = 1; });
    write_run_file({dir, "use_interf_settings", project("dna_coasts"), "0", "0", "end"});
  }
  void TearDown() override { EXPECT_EQ(read_whole_file(canary()), kCanaryText) << "the canary outside"; }
  std::string outside() const { return dir + "outside/"; }
  std::string canary() const { return outside() + "canary.txt"; }
  std::string batch() const { return dir + "batch/"; }
  // A fresh batch folder `folder` that glbstreams.txt names, with the
  // summaries appended to, rewritten and emptied at each opening.
  void ask_summaries(const std::string& folder) const {
    fs::remove_all(folder);
    fs::create_directories(folder);
    TempFolder::write(dir + "glbstreams.txt", folder + "\n_GENE_DIVERSITY_\n_MISMATCH_\n_LINKAGE_DISEQUILIBRIUM_\n");
  }
};

// A link, a pipe or another user's hard link at a summary's name: the
// summary is not written and the run says so, with what stands there as the
// conversion's log says it, and ends naming the summary, not a project
// (status 1); the project runs and the other summaries are written. The
// runner's own hard link in the batch folder and a batch folder that is
// itself a link are written as before.
TEST_F(BatchLinks, ASummaryIsWrittenOnlyAsARegularFileNeverThroughALink) {
  struct Case {
    const char* name;
    // "link" to the canary, "dangling" link to a missing file outside,
    // "pipe", "hard link" to the canary of a user who is neither the runner
    // nor the batch folder's owner, "owner's hard link" to the canary of the
    // batch folder's owner (anyone who may write the folder may link it)
    const char* entry;
  };
  const Case cases[] = {
      {"gen_div.sum", "link"},     {"only_mismatch_sp.txt", "link"}, {"l_d_val.sum", "link"},
      {"gen_div.sum", "dangling"}, {"l_d_val.sum", "pipe"},          {"l_d_val.sum", "hard link"},
      {"gen_div.sum", "owner's hard link"},
  };
  const std::string missing = outside() + "missing.sum";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " " + c.name);
    const std::string kind = c.entry;
    const bool hard = kind == "hard link" || kind == "owner's hard link";
    if (hard && ::geteuid() != 0) {
      std::cout << "another user's hard link needs the superuser to give the file away: not tried\n";
      continue;
    }
    ask_summaries(batch());
    const std::string entry = batch() + c.name;
    if (kind == "pipe") {
      ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0);
    } else if (hard) {
      const uid_t other = kind == "hard link" ? 4245 : 4246;
      if (other == 4246) {
        ASSERT_EQ(::chown(batch().c_str(), other, other), 0);
      }
      ASSERT_EQ(::chown(canary().c_str(), other, other), 0);
      fs::create_hard_link(canary(), entry);
    } else {
      fs::create_symlink(kind == "link" ? canary() : missing, entry);
    }
    // A pipe opened for writing would wait for a reader for ever.
    EXPECT_EQ(run("timeout 60"), 1) << err();
    const std::string why =
        kind == "pipe" ? "a pipe or a device has its name"
        : hard ? "it is a file of the user " + platform::user_called(kind == "hard link" ? 4245 : 4246) +
                     " with other names (a hard link), which is written through only where its owner is the user "
                     "who runs this"
               : "a link has its name, which is never followed there";
    const std::string told = "The batch summary file \"" + entry + "\" cannot be written: " + why + ": rows are lost";
    EXPECT_EQ(count_of(err(), told), 1) << err();
    EXPECT_TRUE(err().ends_with("\nkavrcore: not every batch summary was written: \"" + entry + "\"\n")) << err();
    EXPECT_FALSE(contains(err(), "not every project")) << err();
    EXPECT_TRUE(contains(log_of("dna_coasts"), told)) << log_of("dna_coasts");
    EXPECT_TRUE(contains(log_of("dna_coasts"), "Successful run of ")) << log_of("dna_coasts");
    EXPECT_EQ(kind == "pipe", fs::is_fifo(fs::symlink_status(entry)));
    EXPECT_EQ(kind == "link" || kind == "dangling", fs::is_symlink(fs::symlink_status(entry)));
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(contains(read_whole_file(batch() + "mismatch.sum"), "Mismatch distribution\n"));
    if (hard) {
      EXPECT_EQ(fs::hard_link_count(entry), 2u);
      fs::remove(entry);
      ASSERT_EQ(::chown(canary().c_str(), 0, 0), 0);
    }
  }

  // The runner's own hard link in the batch folder: written through.
  ask_summaries(batch());
  TempFolder::write(batch() + "mine.sum", "mine\n");
  fs::create_hard_link(batch() + "mine.sum", batch() + "gen_div.sum");
  EXPECT_EQ(run(), 0) << err();
  EXPECT_EQ(fs::hard_link_count(batch() + "gen_div.sum"), 2u);
  const std::string mine = read_whole_file(batch() + "mine.sum");
  EXPECT_EQ(mine.rfind("mine\n", 0), 0u) << mine;
  EXPECT_TRUE(contains(mine, "Gene diversity indices:\n")) << mine;
  EXPECT_TRUE(contains(mine, "\t\"north\"\t")) << mine;

  // The batch folder itself may be a link: it is followed.
  ask_summaries(dir + "elsewhere/");
  fs::create_directory_symlink(dir + "elsewhere", dir + "linked");
  TempFolder::write(dir + "glbstreams.txt", dir + "linked/\n_GENE_DIVERSITY_\n");
  EXPECT_EQ(run(), 0) << err();
  EXPECT_TRUE(contains(read_whole_file(dir + "elsewhere/gen_div.sum"), "\t\"north\"\t"));
}

// A summary that fills the disk (a file-size limit the summary has reached
// already): named, and the run ends with status 1.
TEST_F(BatchLinks, ASummaryOnAFullDiskIsNamed) {
  constexpr rlim_t kLimit = 1 << 20;
  ask_summaries(batch());
  TempFolder::write(batch() + "gen_div.sum", std::string(kLimit, 'x'));
  EXPECT_EQ(run_limited(RLIMIT_FSIZE, kLimit), 1) << err();
  EXPECT_EQ(count_of(err(), "The batch summary file \"" + batch() +
                                "gen_div.sum\" cannot be written (File too large): rows are lost"),
            1)
      << err();
  EXPECT_TRUE(contains(log_of("dna_coasts"), "Successful run of ")) << log_of("dna_coasts");
}

// "randseed.txt" as a hard link to a file outside: left alone, in silence.
TEST_F(BatchLinks, AHardLinkAsTheSeedFileIsNotWrittenThrough) {
  fs::create_hard_link(canary(), dir + "randseed.txt");
  EXPECT_EQ(run(), 0) << err();
  EXPECT_EQ(fs::hard_link_count(dir + "randseed.txt"), 2u);
  EXPECT_FALSE(contains(err(), "randseed")) << err();
}

}  // namespace
