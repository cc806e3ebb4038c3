// kavrcore on every processor the process may use and under a process limit that refuses every thread
// (`prlimit --nproc=1` as a user to whom the limit applies): the same page, log and null-distribution file, and
// a normal end. The project is unphased microsatellite genotypes with the likelihood-ratio test of linkage
// disequilibrium, whose permutations run side by side. Under limits of the address space a run with threads
// needs little more room than one on a single thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// Ten samples of 40 distinct haplotypes of 300 sites in one group.
std::string haplotypes_project()
{
    int seed = -5858;
    std::string text = "[Profile]\n  Title = \"limits\"\n  NbSamples = 10\n  DataType = DNA\n  GenotypicData = 0\n"
                       "  LocusSeparator = NONE\n  MissingData = '?'\n\n[Data]\n  [[Samples]]\n";
    std::string group;
    for (int p = 0; p < 10; ++p) {
        const std::string name = "s" + std::to_string(p);
        group += " \"" + name + "\"";
        text += "    SampleName = \"" + name + "\"\n    SampleSize = 40\n    SampleData = {\n";
        for (int h = 0; h < 40; ++h) {
            text += "      h" + std::to_string(p) + "_" + std::to_string(h) + " 1 ";
            for (int site = 0; site < 300; ++site) text += "ACGT"[static_cast<int>(ran3(&seed) * 4)];
            text += "\n";
        }
        text += "    }\n";
    }
    return text + "  [[Structure]]\n    StructureName = \"all\"\n    NbGroups = 1\n    Group = {" + group + " }\n";
}

struct LimitedRun : ProgramFolder {
    std::string path;
    explicit LimitedRun(const std::string& project)
    {
        path = dir + "projects/limits.kzp";
        TempFolder::write(path, project);
        write_settings(dir + "kav_run.kzs", [](settings& s) {
            s.TaskNumber = STANDARD_INDICES_TASK | AMOVA_TASK;
            s.HaplAMOVA = 1;
            s.NumPermutationsAMOVA = 20;
        });
        write_run_file({dir, "use_interf_settings", path, "0", "0", "end"});
    }
    // The run on one thread (no thread can be made) under `mb` MB of address space.
    bool one_thread_passes(long mb) const
    {
        return run_unprivileged("prlimit --nproc=1 --as=" + std::to_string(mb << 20)) == 0;
    }
    std::string page() const { return kavr_test::masked(read_whole_file(result_folder("limits") + "limits.htm"), dir); }
};

// A thread takes little of a memory limit: from the smallest limit (in whole MB) at which the run passes on one
// thread, plus 16 MB, every limit in steps of 1 MB over the next 16 MB lets the run pass on the threads the
// process may use, with the page of the run on one thread. The pool once gave each thread a stack of 8 MB, so that
// it took the room a later step of the run needed at some of these limits.
TEST(Threads, AMemoryLimitOnlyMeansFewerThreads)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit allows";
#endif
    const std::string project = haplotypes_project();
    LimitedRun one(project);
    long fails = 4, passes = 4 + 128;
    ASSERT_FALSE(one.one_thread_passes(fails)) << one.err();
    ASSERT_TRUE(one.one_thread_passes(passes)) << one.err();
    while (passes - fails > 1) {
        const long mid = (fails + passes) / 2;
        (one.one_thread_passes(mid) ? passes : fails) = mid;
    }
    ASSERT_TRUE(one.one_thread_passes(passes)) << one.err();
    const std::string page = one.page();
    ASSERT_NE(page.find("AMOVA"), std::string::npos);

    constexpr int steps = 16, side_by_side = 4;
    std::vector<std::unique_ptr<LimitedRun>> runs;
    for (int k = 0; k < side_by_side; ++k) runs.push_back(std::make_unique<LimitedRun>(project));
    std::vector<int> status(steps, -1);
    for (int first = 0; first < steps; first += side_by_side) {
        std::vector<std::thread> threads;
        for (int k = 0; k < side_by_side && first + k < steps; ++k)
            threads.emplace_back([&, k] {
                status[first + k] = runs[k]->run_limited(RLIMIT_AS, static_cast<rlim_t>(passes + 16 + first + k) << 20);
            });
        for (std::thread& t : threads) t.join();
        for (int k = 0; k < side_by_side && first + k < steps; ++k) {
            SCOPED_TRACE(std::to_string(passes + 16 + first + k) + " MB, one thread from " + std::to_string(passes) +
                         " MB");
            EXPECT_EQ(status[first + k], 0) << runs[k]->err();
            if (status[first + k] == 0) {
                EXPECT_EQ(runs[k]->page(), page);
            }
        }
    }
}

}  // namespace
