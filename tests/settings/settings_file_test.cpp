// Tests of settings files: the written layout byte for byte, reading back
// every key (LF and CR LF), the defaults of a missing file or section, the
// reading rules of missing and special keys, and a file that cannot be written.
#include "settings/settings.h"
#include "settings/settings_file.h"

#include "settings/run_globals.h"
#include "platform/core/file_size_limit.h"
#include "platform/core/files.h"
#include "platform/core/kept_file.h"
#include "support/kavrcore_folder.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/test_mounts.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using kavr_test::TempFolder;

namespace {
// The errno every fallocate of this program answers with; 0: fallocate as it is.
int fallocate_answer = 0;
}  // namespace

// Takes the place of the C library's fallocate in this test program: a file
// system that reserves no room (NTFS and exFAT through FUSE) answers EOPNOTSUPP.
extern "C" int fallocate(int fd, int mode, off_t offset, off_t length) {
    if (fallocate_answer != 0) {
        errno = fallocate_answer;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fallocate, fd, mode, offset, length));
}

namespace {

const std::string DATA = std::string(KAVR_TEST_DATA) + "/settings/";

std::string written(const settings& s, const TempFolder& tmp) {
    const std::string path = tmp.at("written.kzs");
    EXPECT_EQ(s.write_settings_file(my_string(path.c_str())), 1);
    return TempFolder::read(path);
}

void read(settings& s, const std::string& path) { s.read_settings_file(my_string(path.c_str())); }

// A record whose every field differs from the defaults, as a stale record
// from an earlier project would.
void scramble(settings& s) {
    settings other;
    read(other, DATA + "every_key.kzs");
    s = other;
    s.GibbsBurnIn = 4;
    s.EMWinSize = 9;
    s.Divergencetime = 1;
    s.HaplotypeEstimation = 0;
}

TEST(SettingsFile, DefaultsAreWrittenInTheFixedLayout) {
    TempFolder tmp;
    const settings s;
    EXPECT_EQ(written(s, tmp), TempFolder::read(DATA + "default.kzs"));
    EXPECT_EQ(settings_file_text(s), TempFolder::read(DATA + "default.kzs"));
}

TEST(SettingsFile, EveryWrittenKeyIsReadBack) {
    TempFolder tmp;
    const std::string lf = DATA + "every_key.kzs";
    const std::string crlf = tmp.at("every_key_crlf.kzs");
    kavr_test::write_crlf_copy(lf, crlf);
    for (const std::string& path : {lf, crlf}) {
        settings s;
        s.GameticPhase = 1;  // the project's phase is what gets written
        read(s, path);
        EXPECT_EQ(s.GameticPhaseIsKnown, 1);
        EXPECT_EQ(s.HaplotypeEstimation, 1);
        // Each key holds a value of its own, so a key read into the wrong
        // field, or not read, changes the text written back.
        EXPECT_EQ(written(s, tmp), TempFolder::read(lf)) << path;
    }
}

TEST(SettingsFile, MissingFileOrSectionGivesTheDefaults) {
    TempFolder tmp;
    const std::string no_section = tmp.at("no_section.kzs");
    TempFolder::write(no_section, "[Other]\nTaskNumber=3\n");
    const std::string empty_section = tmp.at("empty_section.kzs");
    TempFolder::write(empty_section, "[Setting for Calculations]\n\n[Other]\nTaskNumber=3\n");
    for (const std::string& path : {tmp.at("absent.kzs"), no_section, empty_section}) {
        settings s;
        scramble(s);
        settings expected = s;  // the kept fields stay as they were
        expected.set_defaults();
        const std::string defaults = written(expected, tmp);
        std::strcpy(CurrentProjectPath, "/p/x.kzp");
        read(s, path);
        EXPECT_EQ(written(s, tmp), defaults) << path;
        EXPECT_EQ(s.HaplotypeEstimation, 1) << path;
        EXPECT_EQ(s.GibbsBurnIn, 100000) << path;
        EXPECT_EQ(s.EMWinSize, 1) << path;
        EXPECT_EQ(s.Divergencetime, 0) << path;
        EXPECT_STREQ(CurrentProjectPath, "") << path;
    }
}

TEST(SettingsFile, MissingKeysReadAsZeroOrKeepTheirValue) {
    TempFolder tmp;
    const std::string path = tmp.at("task_only.kzs");
    TempFolder::write(path, "[Setting for Calculations]\r\nTaskNumber=3\r\n");
    for (int gibbs : {0, 1}) {
        settings s;
        s.GibbsBurnIn = 4;
        s.EMWinSize = 9;
        s.EMCheckPhenRedundancy = 1;
        s.GibbsAlphaInitValue = 0.5;
        s.GibbsInferGamPhase = gibbs;
        read(s, path);
        EXPECT_EQ(s.TaskNumber, 3);
        EXPECT_EQ(s.NumPermutationsAMOVA, 0);
        EXPECT_EQ(s.MarkovChainStepsHW, 0);
        EXPECT_EQ(s.DeletionWeight, 0.0);
        EXPECT_EQ(s.PrintHistoPopDiff, 0);
        EXPECT_EQ(s.NumOfGroups, 0);
        EXPECT_EQ(s.KeepNullDistrib, 0);
        EXPECT_EQ(s.GibbsBurnIn, 4);
        EXPECT_EQ(s.EMWinSize, 9);
        EXPECT_EQ(s.EMCheckPhenRedundancy, 1);
        EXPECT_EQ(s.GibbsAlphaInitValue, 0.5);
        EXPECT_EQ(s.GibbsInferGamPhase, gibbs);
        EXPECT_EQ(s.HaplotypeEstimation, gibbs);
    }
}

TEST(SettingsFile, SpecialKeys) {
    struct Case {
        const char* lines;  // inside the section
        void (*check)(const settings&);
    };
    const Case cases[] = {
        {"PrintHaplDistMat=0\nPrintPopDistMat=1\n",
         [](const settings& s) {
             EXPECT_EQ(s.PrintHaplDistMat, 1);
             EXPECT_EQ(s.PrintPopDistMat, 1);
         }},
        {"PrintHaplDistMat=1\nPrintPopDistMat=\n",
         [](const settings& s) {
             EXPECT_EQ(s.PrintHaplDistMat, 1);
             EXPECT_EQ(s.PrintPopDistMat, 0);
         }},
        {"ComputeAllHaplotypesEM=0\nEMEstimHaplFreqs=1\n",
         [](const settings& s) {
             EXPECT_EQ(s.ComputeAllHaplotypesEM, 1);
             EXPECT_EQ(s.HaplotypeEstimation, 1);
         }},
        {"ComputeAllAllelesEM=2\n", [](const settings& s) { EXPECT_EQ(s.HaplotypeEstimation, 1); }},
        {"ComputeAllAlleleFreqs=7\nMismatchDemogExp=-3\nMismatchSpatialExp=0\n",
         [](const settings& s) {
             EXPECT_EQ(s.ComputeAllAlleleFreqs, 1);
             EXPECT_EQ(s.MismatchDemogExp, 1);
             EXPECT_EQ(s.MismatchSpatialExp, 0);
         }},
        {"PrecProbPopDiff=0.010000\nEpsilonValue=1.000000e-07\nSignificanceLevelLD=0.050000\n",
         [](const settings& s) {
             EXPECT_NEAR(s.PrecProbPopDiff, 0.01, 1e-15);
             EXPECT_NEAR(s.EpsilonValue, 1e-7, 1e-20);
             EXPECT_NEAR(s.SignificanceLevelLD, 0.05, 1e-15);
         }},
        {"GameticPhaseIsKnown=1\n",
         [](const settings& s) {
             EXPECT_EQ(s.GameticPhaseIsKnown, 1);
             EXPECT_EQ(s.GameticPhase, 0);
         }},
        // Values as the number conversions take them.
        {"NumPermutationsFST=1.5\nNumPermMantel=abc\nGibbsBurnIn=-20\n",
         [](const settings& s) {
             EXPECT_EQ(s.NumPermutationsFST, 15);
             EXPECT_EQ(s.NumPermMantel, 0);
             EXPECT_EQ(s.GibbsBurnIn, -20);
         }},
        // Values are cut to 99 characters: the last digit falls off.
        {"NumSimulFuTest=000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000012\n",
         [](const settings& s) { EXPECT_EQ(s.NumSimulFuTest, 1); }},
        {"  tasknumber =  17 \n", [](const settings& s) { EXPECT_EQ(s.TaskNumber, 17); }},
    };
    TempFolder tmp;
    const std::string path = tmp.at("special.kzs");
    for (const Case& c : cases) {
        TempFolder::write(path, std::string("[Setting for Calculations]\n") + c.lines);
        settings s;
        read(s, path);
        SCOPED_TRACE(c.lines);
        c.check(s);
    }
}

TEST(SettingsFile, WrittenValuesFollowTheirRules) {
    TempFolder tmp;
    settings s;
    s.ComputeAllAlleleFreqs = 7;  // a flag byte is written as 0 or 1
    s.GameticPhase = 1;
    s.GameticPhaseIsKnown = 0;
    s.PrintHaplDistMat = 1;
    s.PrintPopDistMat = 0;
    s.GibbsPercentageOfRecSteps = 0.0000004;
    s.GammaAValue = -0.5;
    s.GibbsAlphaInitValue = 0.1234567;
    s.EpsilonValue = 1.23456789e-5;
    const std::string text = written(s, tmp);
    // A real of more digits than the layout's keeps them all: a run reads it as it was.
    for (const char* line : {"\nComputeAllAlleleFreqs=1\n", "\nGameticPhaseIsKnown=1\n",
                             "\nPrintPopDistMat=1\n", "\nGibbsPercentageOfRecSteps=0.0000004\n",
                             "\nGammaAValue=-0.500000\n", "\nGibbsAlphaInitValue=0.1234567\n",
                             "\nEpsilonValue=1.23456789e-05\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    settings back;
    read(back, tmp.at("written.kzs"));
    EXPECT_EQ(back.ComputeAllAlleleFreqs, 1);
    EXPECT_EQ(back.GameticPhaseIsKnown, 1);
    EXPECT_EQ(back.PrintPopDistMat, 1);
    EXPECT_EQ(back.GibbsPercentageOfRecSteps, 0.0000004);
    EXPECT_EQ(back.GibbsAlphaInitValue, 0.1234567);
    EXPECT_EQ(back.EpsilonValue, 1.23456789e-5);
    EXPECT_NEAR(back.GammaAValue, -0.5, 1e-15);
}

// A value the conversions do not read as written gets a warning naming the
// key and the value used; the value stays as converted. Values written by
// the program, and every whole number of 32 bits, pass in silence.
TEST(SettingsFile, ValuesThatCannotBeMeantAreWarnedAbout) {
    struct Case {
        const char* line;   // inside the section
        const char* told;   // the warning's detail after the key and value, or null for none
    };
    const Case cases[] = {
        {"NumPermutationsAMOVA=1000000000000", "does not fit in 32 bits; the value used is -727379968"},
        {"NumPermutationsAMOVA=2147483648", "does not fit in 32 bits; the value used is -2147483648"},
        {"NumPermutationsAMOVA=2147483647", nullptr},
        {"NumPermutationsAMOVA=-2147483648", nullptr},
        {"NumPermutationsAMOVA=-1", nullptr},
        {"NumPermutationsAMOVA=+12", nullptr},
        {"NumPermutationsAMOVA=abc", "is not a whole number; the value used is 0"},
        {"NumPermutationsFST=1.5", "is not a whole number; the value used is 15"},
        {"NumPermutationsFST=1 000", "is not a whole number; the value used is 1000"},
        {"ComputeAllAlleleFreqs=yes", "is not a whole number; the value used is 0"},
        {"ComputeAllAlleleFreqs=99999999999", "does not fit in 32 bits; the value used is 1"},
        {"EpsilonValue=1.000000e-07", nullptr},
        {"EpsilonValue=2.5d-3", nullptr},
        {"GammaAValue=-0.500000", nullptr},
        {"GammaAValue=.5", nullptr},
        {"GammaAValue=7", nullptr},
        {"EpsilonValue=1e-7", "is not a number; the value used is 3"},
        {"EpsilonValue=1.0E-5", "is not a number; the value used is 0.9995"},
        {"SignificanceLevelLD=0.05%", "is not a number; the value used is 0.005"},
        // A real's parts are read whole, however many digits they hold.
        {"SignificanceLevelLD=1.2345678901", nullptr},
        {"GammaAValue=0.241222605536395", nullptr},
        {"GammaAValue=12345678901.5", nullptr},
        {"GibbsBurnIn=many", "is not a whole number; the value used is 0"},
        // An empty value is a missing key: 0, or the value kept, in silence.
        {"NumPermMantel=", nullptr},
    };
    TempFolder tmp;
    const std::string path = tmp.at("odd.kzs");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempFolder::write(path, std::string("[Setting for Calculations]\n") + c.line + "\n");
        kavr_test::LogCapture log;
        settings s;
        read(s, path);
        if (!c.told) {
            EXPECT_EQ(log.text(), "");
            continue;
        }
        const std::string line(c.line);
        EXPECT_EQ(log.renumbered(),
                  "   1 #[WARNING # 1] from function \"settings::read_settings_file()\" : invalid value assigned to "
                  "keyword\n\tSettings file \"" + path + "\", line 2: the value of " + line + " " + c.told + "\n");
    }
    // A real of many digits is the value they give.
    TempFolder::write(path,
                      "[Setting for Calculations]\nGammaAValue=12345678901.5\nSignificanceLevelLD=0.241222605536395\n");
    settings wide;
    read(wide, path);
    EXPECT_EQ(wide.GammaAValue, 12345678901.5);
    EXPECT_EQ(wide.SignificanceLevelLD, 0.241222605536395);

    // Every value the program writes reads back without a warning.
    settings defaults;
    kavr_test::LogCapture log;
    const std::string text = written(defaults, tmp);
    read(defaults, tmp.at("written.kzs"));
    EXPECT_EQ(log.text(), "");
}

TEST(SettingsFile, KeyValueLine) {
    std::ostringstream out;
    write_key_value("NumPermMantel", "1000", out);
    EXPECT_EQ(out.str(), "NumPermMantel=1000\n");
}

// A settings file that cannot be written must not pass for written, or a run
// would start on the stale file left from before.
TEST(SettingsFile, UnwritableFileIsReported) {
    TempFolder tmp;
    const settings s;
    {
        kavr_test::LogCapture log;
        EXPECT_EQ(s.write_settings_file(my_string(tmp.at("no/such/folder/a.kzs").c_str())), 0);
        EXPECT_NE(log.renumbered().find("unable to open Kavrelin ini file"), std::string::npos)
            << log.renumbered();
    }
    // A device that takes no data: the write fails part way.
    if (std::filesystem::exists("/dev/full")) {
        kavr_test::LogCapture log;
        EXPECT_EQ(s.write_settings_file(my_string("/dev/full")), 0);
        EXPECT_NE(log.text().find("unable to open Kavrelin ini file"), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists("/dev/full"));
    }
}

// How a child process that wrote a settings file ended, and the failure it
// gave.
struct ChildWrite {
    int status = 0;
    std::string failure;
};

// Writes the defaults into `path` in a child process, after `prepare` (run in
// the child: a user, a limit; false: exit 126).
ChildWrite write_in_child(const std::string& path, const std::function<bool()>& prepare) {
    int ends[2];
    if (::pipe(ends) != 0) return {-1, "no pipe"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        if (!prepare()) ::_exit(126);
        std::string failure;
        const int written = settings().write_settings_file(my_string(path.c_str()), &failure);
        platform::write_all(ends[1], failure.data(), failure.size());
        ::_exit(written == 1 ? 0 : 1);
    }
    ::close(ends[1]);
    ChildWrite result;
    char block[512];
    for (ssize_t got; (got = ::read(ends[0], block, sizeof block)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        result.failure.append(block, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    while (::waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

// A save that fails, on a full disk, killed at its first write, or onto a
// file its owner made read-only, leaves the file the user had byte for byte
// and says why; the next save, once the cause is gone, clears what the kill
// left and replaces the file whole, with its permissions. So does a save into
// another member's file itself (theirs, in the group's folder, where no new
// file of this user's can be theirs) on a full disk or past a file-size
// limit: its room is looked for before a byte changes. Acted as the user
// 65534 where the test runs as the superuser.
TEST(SettingsFile, AFailedSaveLeavesTheFileAsItWas) {
    const std::string old_text = "[Setting for Calculations]\r\nNumPermutationsAMOVA=2345\r\nTaskNumber=512\r\n";
    const uid_t nobody = 65534;
    const bool root = ::geteuid() == 0;
    const std::string length = std::to_string(settings_file_text(settings()).size());
    const std::string in_place_why =
        ", and no new file can take its place, as it belongs to another user, \"root\" (0), to whom only the "
        "superuser can give a new file";
    enum Fault { full_disk, killed, read_only, in_place_full_disk, in_place_limit };
    for (const Fault fault : {full_disk, killed, read_only, in_place_full_disk, in_place_limit}) {
        const bool in_place = fault == in_place_full_disk || fault == in_place_limit;
        SCOPED_TRACE(fault == full_disk        ? "full disk"
                     : fault == killed         ? "killed at its first write"
                     : fault == read_only      ? "0444"
                     : fault == in_place_limit ? "in place, a file-size limit"
                                               : "in place, full disk");
        if (in_place && !root) {
            std::cout << "[  SKIPPED ] in place: another user's file needs the superuser to make it\n";
            continue;
        }
        TempFolder tmp;
        std::unique_ptr<kavr_test::TestMount> disk;
        std::string dir = tmp.at("");
        if (fault == full_disk || fault == in_place_full_disk) {
            disk = std::make_unique<kavr_test::TestMount>(dir, "tmpfs", "disk");
            if (!disk->why_not().empty()) {
                std::cout << "[  SKIPPED ] full disk: " << disk->why_not() << "\n";
                continue;
            }
            dir = disk->point();
        }
        if (in_place) {
            // The group's folder, which every member may write.
            ASSERT_EQ(::chmod(tmp.at("").c_str(), 0755), 0);
            dir += "group/";
            std::filesystem::create_directory(dir);
            ASSERT_EQ(::chown(dir.c_str(), 0, nobody), 0);
            ASSERT_EQ(::chmod(dir.c_str(), 02775), 0);
        }
        const std::string path = dir + "s.kzs";
        TempFolder::write(path, old_text);
        const mode_t mode = in_place ? 0666 : 0640;
        ASSERT_EQ(::chmod(path.c_str(), fault == read_only ? 0444 : mode), 0);
        std::function<bool()> prepare = [] { return true; };
        const auto as_nobody = [] {
            return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
        };
        std::string expected = "The settings were not saved into \"" + path + "\": ";
        std::vector<std::string> left = {"s.kzs"};
        if (fault == full_disk) {
            ASSERT_TRUE(kavr_test::fill_up(dir));
            expected += "the new file \"" + dir + ".s.kzs.kavr-new\" cannot be written (No space left on device)";
            left = {"filler", "s.kzs"};
        } else if (fault == in_place_full_disk) {
            ASSERT_TRUE(kavr_test::fill_up(dir));
            prepare = as_nobody;
            expected += "no room for its new length of " + length +
                        " bytes can be reserved on its disk (No space left on device)" + in_place_why;
            left = {"filler", "s.kzs"};
        } else if (fault == in_place_limit) {
            // The limit binds this child alone; a write past it would end it.
            prepare = [as_nobody] {
                std::signal(SIGXFSZ, SIG_DFL);
                const rlimit no_core{0, 0}, bounds{4096, 4096};
                return as_nobody() && ::setrlimit(RLIMIT_CORE, &no_core) == 0 &&
                       ::setrlimit(RLIMIT_FSIZE, &bounds) == 0;
            };
            expected += "its new length of " + length +
                        " bytes passes the file-size limit of this process, 4096 bytes (File too large)" + in_place_why;
        } else if (fault == killed) {
            // Past a file-size limit of 0 the first write ends the process.
            prepare = [] {
                std::signal(SIGXFSZ, SIG_DFL);
                const rlimit no_core{0, 0}, none{0, 0};
                return ::setrlimit(RLIMIT_CORE, &no_core) == 0 && ::setrlimit(RLIMIT_FSIZE, &none) == 0;
            };
            left = {".s.kzs.kavr-new", "s.kzs"};
        } else {
            // The user's own file, where the superuser runs the test: 65534's.
            if (root) {
                ASSERT_EQ(::chown(dir.c_str(), nobody, nobody), 0);
                ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
                prepare = as_nobody;
            }
            expected += "this user may not write it (Permission denied)";
        }
        expected += ". The file is left unchanged.";
        struct stat was {};
        ASSERT_EQ(::stat(path.c_str(), &was), 0);

        const ChildWrite child = write_in_child(path, prepare);
        if (fault == killed) {
            ASSERT_TRUE(WIFSIGNALED(child.status)) << "exit " << WEXITSTATUS(child.status) << ": " << child.failure;
            EXPECT_EQ(WTERMSIG(child.status), SIGXFSZ);
        } else {
            ASSERT_TRUE(WIFEXITED(child.status)) << "ended by signal " << WTERMSIG(child.status);
            EXPECT_EQ(WEXITSTATUS(child.status), 1) << "126: no user 65534; 0: written";
            EXPECT_EQ(child.failure, expected);
        }
        EXPECT_EQ(TempFolder::read(path), old_text);
        EXPECT_EQ(kavr_test::files_in(dir), left);
        struct stat now {};
        ASSERT_EQ(::stat(path.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino);

        if (fault == full_disk || fault == in_place_full_disk) std::filesystem::remove(dir + "filler");
        if (fault == read_only) {
            ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        }
        std::string failure = "not called";
        EXPECT_EQ(settings().write_settings_file(my_string(path.c_str()), &failure), 1);
        EXPECT_EQ(failure, "");
        EXPECT_EQ(TempFolder::read(path), TempFolder::read(DATA + "default.kzs"));
        EXPECT_EQ(kavr_test::files_in(dir), std::vector<std::string>{"s.kzs"});
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
}

// Another member's file in the group's folder, written into itself (theirs,
// root's here, saved by the user 65534): the room reserved first stays the
// save's until its last byte, so that another process taking the disk's free
// room after any step (the room reserved, the old bytes blanked, the first
// block written) leaves the file holding the settings whole; a kill after a
// byte changed leaves a file the next read says is cut short, never the old
// lines after new ones. Under a file-size limit that falls inside the old
// file's last block (`ulimit -f 21` for 24 KB, `18` for 20 KB), which the
// new text does not pass, the save ends whole too, with a filler or a kill
// as before; a write past the limit would end the process. A file whose
// first line is the member's comment, or a byte-order mark, killed so, is
// said to be cut short too, and the next save writes it whole. A write that
// fails before or after the first new block is in leaves the old bytes
// whole, said: never an emptied file, nor a part of the new text; a kill
// while they go back leaves a file said to be cut short. Where the file
// system reserves no room, a disk full before the save refuses it before a
// byte changes, and a disk filled after the first block (as another process
// fills it) gets the old bytes back. An empty file takes the settings; a
// file of other data renamed to the settings file's name (NUL bytes in it
// too) is no settings file and stays byte for byte, said.
TEST(SettingsFile, AnotherMembersFileWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's file needs the superuser to make it";
    constexpr uid_t kNobody = 65534;
    // A settings file a save cut short: shorter than the new text, longer
    // than a block, so that every step has something to do.
    settings earlier;
    earlier.NumPermutationsAMOVA = 2345;
    const std::string cut = settings_file_text(earlier).substr(0, 5000);
    // Longer than the new text, as comments a member added make it.
    const auto padded = [&](std::size_t size) {
        std::string text = settings_file_text(earlier);
        while (text.size() < size) text += "# the member's note on these settings\n";
        return text.substr(0, size - 1) + "\n";
    };
    const std::string kb24 = padded(24 * 1024), kb20 = padded(20 * 1024);
    // Longer than the new text, its first line not the writer's.
    const std::string commented = "# tuned for the lake samples, ask before changing\n" + settings_file_text(earlier);
    const std::string marked = "\xEF\xBB\xBF" + settings_file_text(earlier);
    // Shorter than a block, as a member's own short file is.
    std::string small = "[Setting for Calculations]\nNumPermutationsAMOVA=2345\n";
    while (small.size() < 2900) small += "# the member's note on these settings\n";
    const std::string data = "id;lake;count\n1;north;12\n2;south;7\n";
    const std::string binary = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(64, '\0');
    const std::string whole = TempFolder::read(DATA + "default.kzs");
    ASSERT_GT(whole.size(), cut.size());
    ASSERT_LT(whole.size(), 18u * 1024);
    const std::string why =
        "it belongs to another user, \"root\" (0), to whom only the superuser can give a new file";
    const std::string unchanged = ". The file is left unchanged.";
    enum Then { saved, killed, refused, failed };
    const struct {
        const char* name;
        std::string old_text;
        const char* step;  // where the free room is taken, the save killed, or the next write fails
        Then then;
        rlim_t limit = 0;          // `ulimit -f` in bytes; 0: none
        std::string said = {};     // failed: after "The settings were not saved "
        std::string left = {};     // failed: what the file holds then
        bool unreserved = false;   // the file system reserves no room
        bool filled = false;       // failed: the free room is taken at the step ("": before the save), no limit met
        const char* killed_at = nullptr;  // failed: the save killed at this later step
    } cases[] = {
        {"room taken once reserved", cut, "reserved", saved},
        {"room taken once the old bytes are blanked", cut, "blanked", saved},
        {"room taken after the first block", cut, "begun", saved},
        {"killed once the old bytes are blanked", cut, "blanked", killed},
        {"killed after the first block", cut, "begun", killed},
        {"24 KB, limit 21 KB", kb24, "", saved, 21 * 1024},
        {"20 KB, limit 18 KB", kb20, "", saved, 18 * 1024},
        {"24 KB, limit 21 KB, room taken once the old bytes are blanked", kb24, "blanked", saved, 21 * 1024},
        {"24 KB, limit 21 KB, killed once the old bytes are blanked", kb24, "blanked", killed, 21 * 1024},
        {"24 KB, limit 21 KB, killed after the first block", kb24, "begun", killed, 21 * 1024},
        {"a comment first, killed once the old bytes are blanked", commented, "blanked", killed},
        {"a byte-order mark first, killed once the old bytes are blanked", marked, "blanked", killed},
        {"24 KB, a write fails before the first block is in", kb24, "blanked", failed, 0,
         "into \"<F>\": it cannot be written (File too large), and no new file can take its place, as " + why +
             unchanged,
         kb24},
        {"24 KB, a write fails after the first block", kb24, "begun", failed, 0,
         "into \"<F>\": it cannot be written (File too large), and no new file can take its place, as " + why +
             unchanged,
         kb24},
        {.name = "24 KB, a write fails after the first block, killed while the old bytes go back",
         .old_text = kb24, .step = "begun", .then = failed, .killed_at = "restoring"},
        {.name = "no reservation, the disk full before the save", .old_text = small, .step = "", .then = failed,
         .said = "into \"<F>\": no room for its new length of " + std::to_string(whole.size()) +
                 " bytes is free on its disk (No space left on device), and no new file can take its place, as " +
                 why + unchanged,
         .left = small, .unreserved = true, .filled = true},
        {.name = "no reservation, room taken after the first block", .old_text = small, .step = "begun",
         .then = failed,
         .said = "into \"<F>\": it cannot be written (No space left on device), and no new file can take its "
                 "place, as " + why + unchanged,
         .left = small, .unreserved = true, .filled = true},
        {.name = "no reservation, room taken once blanked", .old_text = commented, .step = "blanked", .then = saved,
         .unreserved = true},
        {"empty", "", "", saved},
        {"a file of other data renamed there", data, "", refused},
        {"a file of other data with NUL bytes renamed there", binary, "", refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        ASSERT_EQ(::chmod(tmp.at("").c_str(), 0755), 0);
        kavr_test::TestMount disk(tmp.at(""), "tmpfs", "disk");
        if (!disk.why_not().empty()) GTEST_SKIP() << disk.why_not();
        const std::string dir = disk.point() + "group/";
        std::filesystem::create_directory(dir);
        ASSERT_EQ(::chown(dir.c_str(), 0, kNobody), 0);
        ASSERT_EQ(::chmod(dir.c_str(), 02775), 0);
        const std::string path = dir + "p.kzs";
        TempFolder::write(path, c.old_text);
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        struct stat was {};
        ASSERT_EQ(::stat(path.c_str(), &was), 0);
        static std::string step, room, killed_at;
        static Then then;
        static rlim_t limit;
        static bool filled;
        step = c.step;
        room = dir;
        then = c.then;
        limit = c.limit;
        filled = c.filled;
        killed_at = c.killed_at ? c.killed_at : "";
        fallocate_answer = c.unreserved ? EOPNOTSUPP : 0;
        const ChildWrite child = write_in_child(path, [] {
            platform::between_in_place_steps = [](int, const char* done) {
                // The write that fails meets a limit it cannot pass, which
                // is gone by the time the old bytes go back.
                if (then == failed && std::string(done) == "failed") {
                    const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
                    if (::setrlimit(RLIMIT_FSIZE, &none) != 0) ::_exit(124);
                }
                if (killed_at == done) ::raise(SIGKILL);
                if (step != done) return;
                if (then == killed) ::raise(SIGKILL);
                if (then == failed && !filled) {
                    const rlimit tight{2048, RLIM_INFINITY};
                    if (::setrlimit(RLIMIT_FSIZE, &tight) != 0) ::_exit(124);
                    return;
                }
                // Filled as another process would, which the limit does not bind.
                const rlimit none{RLIM_INFINITY, RLIM_INFINITY}, bounds{limit == 0 ? RLIM_INFINITY : limit, RLIM_INFINITY};
                if (::setrlimit(RLIMIT_FSIZE, &none) != 0 || !kavr_test::fill_up(room) ||
                    ::setrlimit(RLIMIT_FSIZE, &bounds) != 0)
                    ::_exit(125);
            };
            // A write past a limit ends the process, as in a user's shell;
            // the failing write is made a write error, as the programs make it.
            if (then == failed)
                platform::make_file_size_limit_a_write_error();
            else
                std::signal(SIGXFSZ, SIG_DFL);
            const rlimit no_core{0, 0}, bounds{limit, RLIM_INFINITY};
            return (!filled || !step.empty() || kavr_test::fill_up(room)) && ::setrlimit(RLIMIT_CORE, &no_core) == 0 &&
                   (limit == 0 || ::setrlimit(RLIMIT_FSIZE, &bounds) == 0) && ::setgroups(0, nullptr) == 0 &&
                   ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
        });
        fallocate_answer = 0;
        std::filesystem::remove(dir + "filler");
        struct stat now {};
        ASSERT_EQ(::stat(path.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, was.st_ino);
        EXPECT_EQ(now.st_uid, 0u);
        if (c.then == killed || c.killed_at) {
            ASSERT_TRUE(WIFSIGNALED(child.status)) << "exit " << WEXITSTATUS(child.status) << ": " << child.failure;
            EXPECT_EQ(WTERMSIG(child.status), SIGKILL);
            const std::string said = settings_file_cut_short(path);
            EXPECT_NE(said, "") << TempFolder::read(path).size() << " bytes";
            // Still the member's settings file, which the next save writes whole.
            const ChildWrite again = write_in_child(path, [] {
                platform::between_in_place_steps = nullptr;
                return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
            });
            EXPECT_EQ(again.status, 0) << again.failure;
            EXPECT_EQ(TempFolder::read(path), whole);
            continue;
        }
        ASSERT_TRUE(WIFEXITED(child.status)) << "ended by signal " << WTERMSIG(child.status);
        if (c.then == saved) {
            EXPECT_EQ(WEXITSTATUS(child.status), 0) << "125: the room not taken; " << child.failure;
            EXPECT_EQ(TempFolder::read(path), whole);
        } else if (c.then == failed) {
            EXPECT_EQ(WEXITSTATUS(child.status), 1);
            std::string said = c.said;
            said.replace(said.find("<F>"), 3, path);
            EXPECT_EQ(child.failure, "The settings were not saved " + said);
            EXPECT_EQ(TempFolder::read(path), c.left);
        } else {
            EXPECT_EQ(WEXITSTATUS(child.status), 1);
            EXPECT_EQ(child.failure, "The settings were not saved into \"" + path +
                                         "\": it is a file of the user \"root\" (0) that is no settings file (no "
                                         "line \"[Setting for Calculations]\" in it), and another user's file is "
                                         "written into only where it is one, or empty. The file is left unchanged.");
            EXPECT_EQ(TempFolder::read(path), c.old_text);
        }
        EXPECT_EQ(kavr_test::files_in(dir), std::vector<std::string>{"p.kzs"});
    }
}

// The file is replaced by a rename: a settings file hard-linked to two
// projects is two files after a save, the other name keeping the old text.
TEST(SettingsFile, ASaveSplitsAHardLink) {
    TempFolder tmp;
    const std::string a = tmp.at("a.kzs"), b = tmp.at("b.kzs");
    TempFolder::write(a, "[Setting for Calculations]\nTaskNumber=3\n");
    std::filesystem::create_hard_link(a, b);
    EXPECT_EQ(settings().write_settings_file(my_string(a.c_str())), 1);
    EXPECT_EQ(TempFolder::read(a), TempFolder::read(DATA + "default.kzs"));
    EXPECT_EQ(TempFolder::read(b), "[Setting for Calculations]\nTaskNumber=3\n");
}

// The warnings of a file edited by hand, as the log holds them: a value that
// is not a number names its line, an unknown key has a report of its own.
TEST(SettingsFile, WarningsNameTheirLines) {
    TempFolder tmp;
    const std::string path = tmp.at("edited.kzs");
    std::filesystem::copy_file(DATA + "edited.kzs", path);
    kavr_test::LogCapture log;
    settings s;
    read(s, path);
    EXPECT_EQ(s.NumPermutationsFST, 1);
    EXPECT_EQ(s.NumPermutationsAMOVA, 2345);
    kavr_test::expect_golden_file(kavr_test::masked(log.renumbered(), tmp.at("")), DATA + "edited_warnings.txt");
}

// Writes `text` as "<name>.kzs" and reads it into `s`, the log cleared before; the file's path.
std::string read_case(const TempFolder& tmp, kavr_test::LogCapture& log, const char* name, const std::string& text,
                      settings& s) {
    const std::string path = tmp.at(std::string(name) + ".kzs");
    TempFolder::write(path, text);
    log.clear();
    read(s, path);
    return path;
}

// A file a save cut short, its first 8 KB or nothing, or its first 4 KB and
// NUL bytes where a save into it was killed, also where its first line is a
// user's comment or a byte-order mark, is read as it stands after a warning
// that names it, the sentence the window is given too; a whole file as an
// editor saves it (CR LF, a comment, no line end after its last key), a file
// the writer did not begin and one in UTF-16 (its NULs are text) are not.
TEST(SettingsFile, AFileCutShortIsSaid) {
    TempFolder tmp;
    const std::string whole = TempFolder::read(DATA + "every_key.kzs");
    const std::size_t section = whole.find("[Setting for Calculations]\n");
    ASSERT_NE(section, std::string::npos);
    std::string commented = whole;
    commented.insert(section + 28, "# saved by hand\n");
    const std::string edited = kavr_test::crlf_lines(commented);
    ASSERT_GT(whole.size(), 8192u);
    // As Notepad saves it in "Unicode": its NULs are text, its keys not read.
    std::string in_utf16 = "\xFF\xFE";
    for (const char c : whole) in_utf16 += std::string{c, '\0'};
    // What a kill leaves once the old bytes past the first block are blanked.
    const auto blanked = [](const std::string& text) {
        return text.substr(0, 4096) + std::string(text.size() - 4096, '\0');
    };
    const struct {
        const char* name;
        std::string text;
        bool cut;
    } cases[] = {
        {"first_8_kb", whole.substr(0, 8192), true},
        {"empty", "", true},
        {"blanked_after_a_comment", blanked("# tuned for the lake samples\n" + whole), true},
        {"blanked_after_a_byte_order_mark", blanked("\xEF\xBB\xBF" + whole), true},
        {"utf_16", in_utf16, false},
        {"whole", whole, false},
        {"edited", edited.substr(0, edited.size() - 2), false},
        {"not_the_writers", TempFolder::read(DATA + "edited.kzs"), false},
    };
    kavr_test::LogCapture log;
    std::string warnings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings s;
        const std::string path = read_case(tmp, log, c.name, c.text, s);
        const std::string said = settings_file_cut_short(path);
        EXPECT_EQ(!said.empty(), c.cut) << said;
        EXPECT_EQ(kavr_test::contains(log.text(), "\t" + said + "\n"), c.cut) << log.text();
        EXPECT_EQ(kavr_test::contains(log.text(), "settings file is empty or cut short"), c.cut) << log.text();
        if (c.cut) warnings += log.renumbered();
        // Read as it stands: what it holds as written, the rest as a missing key reads.
        if (std::string(c.name) == "first_8_kb" || std::string(c.name).starts_with("blanked")) {
            settings from_whole;
            read(from_whole, DATA + "every_key.kzs");
            EXPECT_EQ(s.TaskNumber, from_whole.TaskNumber);
            EXPECT_EQ(s.NumPermMantel, 0);
        }
    }
    kavr_test::expect_golden_file(kavr_test::masked(warnings, tmp.at("")), DATA + "cut_short_warnings.txt");
}

// A file that holds something but no key a run reads (its section line deleted or misspelt, bare key lines, its
// keys under another section line) reads as the defaults after a warning that names the file and the line looked
// for and counts the key lines not read, the sentence the window is given too; a long key quoted there is cut. One
// whose lines end with a carriage return alone is said in the words of every reader that refuses such lines. A file
// with its section (in any letter case), an empty one and one cut short say nothing of the kind.
TEST(SettingsFile, AFileWhoseKeysAreNotReadIsSaid) {
    TempFolder tmp;
    const std::string whole = TempFolder::read(DATA + "every_key.kzs");
    const std::string line = "[Setting for Calculations]\n";
    const std::size_t section = whole.find(line);
    ASSERT_NE(section, std::string::npos);
    const auto cr_only = [](std::string text) {
        std::replace(text.begin(), text.end(), '\n', '\r');
        return text;
    };
    const auto section_line_as = [&](const std::string& replacement) {
        std::string text = whole;
        text.replace(section, line.size(), replacement);
        return text;
    };
    const struct {
        const char* name;
        std::string text;
        bool unread;
    } cases[] = {
        {"section_line_deleted", section_line_as(""), true},
        {"section_misspelt", section_line_as("[Settings for Calculations]\n"), true},
        {"bare_keys", "TaskNumber=3\r\nNumPermutationsAMOVA=100\r\n", true},
        {"keys_under_another_section", "[Setting for Calculations]\n\n[Other]\nTaskNumber=3\nHaplAMOVA=1\n", true},
        {"one_key_line", "# by hand\nTaskNumber=3\n", true},
        {"no_key_line", "# by hand\n\n", true},
        // Read as one line, which every reader of this system refuses in one sentence.
        {"old_mac_line_ends", cr_only(whole), true},
        {"a_long_key_line", "# by hand\n" + std::string(1000, 'x') + "=1\n", true},
        {"whole", whole, false},
        {"section_in_other_capitals", "[setting FOR calculations]\nTaskNumber=3\n", false},
        {"empty", "", false},
        {"cut_before_its_section_line", whole.substr(0, section), false},
    };
    kavr_test::LogCapture log;
    std::string warnings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings s;
        s.TaskNumber = 5;
        const std::string path = read_case(tmp, log, c.name, c.text, s);
        const std::string said = settings_file_keys_unread(path);
        EXPECT_EQ(!said.empty(), c.unread) << said;
        EXPECT_EQ(kavr_test::contains(log.text(), "settings file section missing or empty"), c.unread) << log.text();
        if (c.unread) {
            EXPECT_TRUE(kavr_test::contains(log.text(), "\t" + said + "\n")) << log.text();
            EXPECT_EQ(s.TaskNumber, 0);
            warnings += log.renumbered();
        }
        settings panels;
        const SettingsFileReading reading = read_settings_file_for_panels(panels, my_string(path.c_str()));
        EXPECT_EQ(reading.keys_unread, c.unread);
        if (c.unread) {
            EXPECT_EQ(reading.said, said);
        }
    }
    kavr_test::expect_golden_file(kavr_test::masked(warnings, tmp.at("")), DATA + "keys_unread_warnings.txt");
}

}  // namespace

// A key the reader does not know gets a warning of its own, with its line; keys in other letter cases and comment
// lines pass in silence, and the known keys still read.
TEST(SettingsFile, UnknownKeysAreWarnedAbout) {
    TempFolder tmp;
    const std::string path = tmp.at("misspelled.kzs");
    TempFolder::write(path, "[Setting for Calculations]\n#PrintFstValues=1\nprintfstvals=1\nPrintFstValues=1\n"
                            "NumPermutationsFST=10\n");
    kavr_test::LogCapture log;
    settings s;
    read(s, path);
    EXPECT_EQ(s.PrintFstVals, 1);
    EXPECT_EQ(s.NumPermutationsFST, 10);
    EXPECT_EQ(log.renumbered(),
              "   1 #[WARNING # 1] from function \"settings::read_settings_file()\" : unknown keyword in settings "
              "file\n\tSettings file \"" + path + "\", line 4: the key PrintFstValues is not known; the line is "
              "ignored\n");
}

// A file holds what the panels show when a run reads the same values from it as from the file written for them,
// whatever its bytes; keys no run computes with, and with a run file's flags KeepNullDistrib, may differ.
TEST(SettingsFile, HoldsWhatARunReads) {
    TempFolder tmp;
    settings panels;
    read(panels, DATA + "every_key.kzs");  // every key a value of its own
    const auto replace = [](std::string& text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    const auto drop_line = [&replace](std::string& text, const std::string& start) {
        const std::size_t at = text.find("\n" + start);
        ASSERT_NE(at, std::string::npos) << start;
        replace(text, text.substr(at, text.find('\n', at + 1) - at), "");
    };
    const struct {
        const char* name;
        std::function<void(std::string&)> file;
        std::function<void(settings&)> edit;
        bool run_file_flags;
        std::vector<std::string> differing;
    } cases[] = {
        {"as written", {}, {}, false, {}},
        {"CR LF", [](std::string& t) { t = kavr_test::crlf_lines(t); }, {}, false, {}},
        {"an appended comment", [](std::string& t) { t += "# checked by hand, 3 May\n"; }, {}, false, {}},
        {"other spacing and case", [&](std::string& t) { replace(t, "\nNumPermutationsAMOVA=", "\n numpermutationsamova = "); },
         {}, false, {}},
        {"an unknown key", [](std::string& t) { t += "PrintFstValues=1\n"; }, {}, false, {}},
        {"keys the window sets itself", {},
         [](settings& s) {
             s.GameticPhase = 1;  // written as GameticPhaseIsKnown
             s.TestSignificanceAMOVA = 1;
             s.TestSignificancePairewiseFST = 0;
             s.HardyWeinbergTestType = 0;
             s.LinkageDisequilibriumTestType = 1;
             s.SignificanceLevelHW = 2;
             s.ComputePairwiseFST = 0;
         },
         false, {}},
        {"keys of older files",
         [](std::string& t) {
             t += "IsFontKnown=1\nNbFrontSegments=2\nSegmentLength=0.5\nNumOfGroups=1\nDiffusionMode=2\n"
                  "NbFrontPerm=3\nEMInbreedingEachLocus=1\nEMCompGamPhaseForAllInitConds=1\n";
         },
         {}, false, {}},
        {"keys of older files that count", [](std::string& t) { t += "EMWinSize=3\nDivergencetime=1\n"; }, {}, false,
         {"Divergencetime", "EMWinSize"}},
        {"a real past the layout's six decimals, written whole", {}, [](settings& s) { s.DeletionWeight += 1e-9; },
         false, {"DeletionWeight"}},
        {"the null distributions kept, for a run", {}, [](settings& s) { s.KeepNullDistrib = 0; }, true, {}},
        {"the null distributions kept", {}, [](settings& s) { s.KeepNullDistrib = 0; }, false, {"KeepNullDistrib"}},
        {"a panel edited", {}, [](settings& s) { s.NumPermutationsAMOVA = 2345; }, true, {"NumPermutationsAMOVA"}},
        {"a key missing reads as 0", [&](std::string& t) { drop_line(t, "NumPermMantel="); }, {}, true,
         {"NumPermMantel"}},
        {"a key missing keeps a run's default", [&](std::string& t) { drop_line(t, "GibbsBurnIn="); }, {}, true,
         {"GibbsBurnIn"}},
        {"a field two keys fill", [](std::string& t) { t += "EMEstimHaplFreqs=0\n"; }, {}, true,
         {"ComputeAllHaplotypesEM"}},
    };
    kavr_test::LogCapture log;
    set_current_project_path("/running/p.kzp");
    for (const auto& c : cases) {
        settings shown = panels;
        if (c.edit) c.edit(shown);
        std::string text = settings_file_text(panels);
        if (c.file) c.file(text);
        const std::string path = tmp.at("p.kzs");
        TempFolder::write(path, text);
        std::vector<std::string> differing{"stale"};
        EXPECT_EQ(settings_file_holds(path, shown, c.run_file_flags, &differing), c.differing.empty()) << c.name;
        EXPECT_EQ(differing, c.differing) << c.name;
    }
    // A file no run can read holds nothing.
    std::filesystem::create_directory(tmp.at("folder.kzs"));
    for (const std::string& path : {tmp.at("absent.kzs"), tmp.at("folder.kzs")})
        EXPECT_FALSE(settings_file_holds(path, panels, true)) << path;
    // A check, not a run's reading: no warning, and a running project keeps its path.
    EXPECT_EQ(log.renumbered(), "");
    EXPECT_STREQ(CurrentProjectPath, "/running/p.kzp");
    set_current_project_path("");
}
