// kavrcore on every thread the machine gives and under a process limit that refuses every thread
// (`prlimit --nproc=1` as a user to whom the limit applies): the same page, log and null-distribution file, and
// a normal end. The project is unphased microsatellite genotypes with the likelihood-ratio test of linkage
// disequilibrium, whose permutations run side by side.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/random.h"
#include "settings/settings.h"
#include "support/kavrcore_folder.h"

namespace {

using kavr_test::ProgramFolder;
using kavr_test::read_whole_file;
using kavr_test::TempFolder;

// Two samples of `individuals` unphased genotypes at 4 loci of 6 alleles.
std::string unphased_project(int individuals)
{
    int seed = -4049;
    std::string text =
        "[Profile]\n  Title = \"threads\"\n  NbSamples = 2\n  DataType = MICROSAT\n  GenotypicData = 1\n"
        "  GameticPhase = 0\n  LocusSeparator = WHITESPACE\n  MissingData = '?'\n\n[Data]\n  [[Samples]]\n";
    for (int p = 0; p < 2; ++p) {
        text += "    SampleName = \"s" + std::to_string(p) + "\"\n    SampleSize = " + std::to_string(individuals) +
                "\n    SampleData = {\n";
        for (int i = 0; i < individuals; ++i)
            for (int copy = 0; copy < 2; ++copy) {
                text += copy == 0 ? "      i" + std::to_string(p) + "_" + std::to_string(i) + " 1" : "        ";
                for (int l = 0; l < 4; ++l) text += " " + std::to_string(100 + 2 * static_cast<int>(ran3(&seed) * 6));
                text += "\n";
            }
        text += "    }\n";
    }
    return text;
}

struct ThreadsRun : ProgramFolder {
    std::string path;
    ThreadsRun()
    {
        path = dir + "projects/threads.kzp";
        TempFolder::write(path, unphased_project(40));
        write_settings(dir + "kav_run.kzs", [](settings& s) {
            s.TaskNumber = LD_TASK;
            s.MakeExactTestLD = 1;
            s.MarkovChainStepsLD = 300;
            s.PrintFlagHistogramLD = 1;
        });
        write_run_file({dir, "use_interf_settings", path, "0", "0", "end"});
    }
    // What the run wrote, its folder masked.
    std::string written(const std::string& file) const
    {
        return kavr_test::masked(read_whole_file(result_folder("threads") + file), dir);
    }
};

TEST(Threads, ARunWithoutThreadsWritesWhatARunWithThemWrites)
{
    ThreadsRun free_run;
    ASSERT_EQ(free_run.run_unprivileged(), 0) << free_run.err();
    ThreadsRun limited;
    // The leak check of a sanitized build needs a thread of its own at exit, which the limit refuses.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string no_leak_check =
        "ASAN_OPTIONS='" + std::string(sanitizer ? sanitizer : "") + (sanitizer && *sanitizer ? ":" : "") +
        "detect_leaks=0'";
    ASSERT_EQ(limited.run_unprivileged(no_leak_check + " prlimit --nproc=1"), 0) << limited.err();
    EXPECT_EQ(limited.err(), free_run.err());
    const std::string page = free_run.written("threads.htm");
    ASSERT_NE(page.find("Exact P="), std::string::npos) << page;
    EXPECT_EQ(limited.written("threads.htm"), page);
    EXPECT_EQ(limited.written("Kavrelin_log.txt"), free_run.written("Kavrelin_log.txt"));
    for (const auto& entry : std::filesystem::directory_iterator(free_run.result_folder("threads"))) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.find(".htm") != std::string::npos || name.find("_log") != std::string::npos)
            continue;
        SCOPED_TRACE(name);
        EXPECT_EQ(limited.written(name), free_run.written(name));
    }
}

}  // namespace
