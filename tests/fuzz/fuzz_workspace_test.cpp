// The fuzz targets' folder copy under libFuzzer's signals: libFuzzer sets its handlers (the -timeout alarm among
// them) without SA_RESTART, so a signal that lands while a folder is copied makes the copy fail with EINTR. A
// fork-mode run of the settings and run-file target once ended in an abort that way, its run folder holding one
// empty file. The copy that the targets use is tried again until it gets through.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <system_error>

#include "../../fuzz/fuzz_workspace.h"

namespace {

namespace fs = std::filesystem;

void on_alarm(int, siginfo_t*, void*) {}

// An alarm every 100 microseconds, handled as libFuzzer handles its own, for the life of the object.
class AlarmStorm {
public:
    AlarmStorm()
    {
        struct sigaction action {};
        action.sa_sigaction = on_alarm;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigaction(SIGALRM, &action, &previous_);
        const itimerval every{{0, 100}, {0, 100}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~AlarmStorm()
    {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &previous_, nullptr);
    }
    AlarmStorm(const AlarmStorm&) = delete;
    AlarmStorm& operator=(const AlarmStorm&) = delete;

private:
    struct sigaction previous_ {};
};

TEST(FuzzWorkspace, AFolderCopyOutlastsLibFuzzersSignals)
{
    const kavr_fuzz::Workspace workspace("kavr_workspace_test");
    const fs::path from = fs::path(KAVR_TEST_DATA) / "run";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(from))
        if (entry.is_regular_file()) ++files;
    ASSERT_GT(files, 10);
    const fs::path to = workspace.at("run");
    int interrupted = 0;
    {
        const AlarmStorm storm;
        for (int round = 0; round < 300; ++round) {
            std::error_code ec;
            kavr_fuzz::copy_afresh(from, to, ec);
            ASSERT_FALSE(ec) << ec.message() << " in round " << round;
            // A plain copy beside it, to show that the signals do interrupt copies here.
            fs::remove_all(workspace.at("plain"), ec);
            fs::copy(from, workspace.at("plain"), ec);
            if (ec == std::errc::interrupted) ++interrupted;
        }
    }
    int copied = 0;
    for (const auto& entry : fs::directory_iterator(to)) {
        ASSERT_EQ(fs::file_size(entry.path()), fs::file_size(from / entry.path().filename())) << entry.path();
        ++copied;
    }
    EXPECT_EQ(copied, files);
    if (interrupted == 0) GTEST_SKIP() << "no signal interrupted a plain copy here: the storm shows nothing";
}

}  // namespace
