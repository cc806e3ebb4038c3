// The new file a writer makes beside others: private when asked, locked while
// its writer lives, removed only while it is still the writer's; and the
// cleaner, which removes what a killed writer left and nothing else.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/new_file.h"
#include "support/killed_process.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using kavr_test::TempFolder;

namespace {

class NewFileTest : public ::testing::Test {
 protected:
  void SetUp() override { folder = ::open(tmp.at("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }
  void TearDown() override { ::close(folder); }
  std::string at(const std::string& name) const { return tmp.at(name); }

  TempFolder tmp;
  int folder = -1;
};

TEST_F(NewFileTest, MadeOnlyWhereNoEntryWasAndPrivateWhenAsked) {
  const mode_t umask_before = ::umask(022);
  platform::NewFile file;
  ASSERT_EQ(file.create(folder, ".a.new", 0600), 0);
  struct stat st {};
  ASSERT_EQ(::stat(at(".a.new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  platform::NewFile second;
  EXPECT_EQ(second.create(folder, ".a.new", 0600), EEXIST);
  fs::create_symlink(at("elsewhere"), at(".link.new"));
  EXPECT_EQ(second.create(folder, ".link.new", 0600), EEXIST);
  EXPECT_FALSE(fs::exists(at("elsewhere"))) << "no link is followed";
  platform::NewFile open_one;
  ASSERT_EQ(open_one.create(folder, ".b.new", 0666), 0);
  ASSERT_EQ(::stat(at(".b.new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "through the umask";
  ::umask(umask_before);
}

TEST_F(NewFileTest, WrittenFinishedAndKeptOrRemovedByIdentity) {
  {
    platform::NewFile file;
    ASSERT_EQ(file.create(folder, "kept", 0600), 0);
    ASSERT_EQ(file.write("whole\n", 6), 0);
    ASSERT_EQ(file.finish(), 0);
    EXPECT_TRUE(file.still_named());
    file.keep();
  }
  EXPECT_EQ(TempFolder::read(at("kept")), "whole\n");
  {
    platform::NewFile file;
    ASSERT_EQ(file.create(folder, "dropped", 0600), 0);
    ASSERT_EQ(file.write("part", 4), 0);
  }
  EXPECT_FALSE(fs::exists(at("dropped"))) << "a file not kept goes with its writer";
  {
    platform::NewFile file;
    ASSERT_EQ(file.create(folder, "swapped", 0600), 0);
    fs::remove(at("swapped"));
    TempFolder::write(at("swapped"), "another's\n");
    EXPECT_FALSE(file.still_named());
  }
  EXPECT_EQ(TempFolder::read(at("swapped")), "another's\n") << "another file of the name stays";
}

TEST_F(NewFileTest, TheCleanerPassesOverALiveWriterAndWhatIsNotALeftover) {
  platform::NewFile live;
  ASSERT_EQ(live.create(folder, "live", 0600), 0);
  TempFolder::write(at("leftover"), "left by a kill\n");
  TempFolder::write(at("target"), "the user's\n");
  fs::create_symlink(at("target"), at("link"));
  fs::create_directory(at("folder"));
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  struct Case {
    const char* name;
    bool removed;
  } cases[] = {{"live", false}, {"leftover", true}, {"link", false}, {"folder", false}, {"pipe", false},
               {"missing", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::clear_leftover(folder, c.name), c.removed);
    EXPECT_EQ(fs::exists(fs::symlink_status(at(c.name))), !c.removed && std::string(c.name) != "missing");
  }
  EXPECT_EQ(TempFolder::read(at("target")), "the user's\n");
  EXPECT_TRUE(live.still_named());
  if (::geteuid() == 0) {
    TempFolder::write(at("others"), "another user's\n");
    ASSERT_EQ(::chown(at("others").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(platform::clear_leftover(folder, "others")) << "only the user's own files";
    EXPECT_TRUE(fs::exists(at("others")));
  }
}

// A pipe at a leftover's name, this user's or another's, with a reader
// waiting on it: the cleaner judges it without opening it, so the reader
// never sees a writer come and go (a hang-up).
TEST_F(NewFileTest, TheCleanerNeverOpensAPipe) {
  ASSERT_EQ(::mkfifo(at("dum_kav.kzp").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(at("dum_kav.kzp").c_str(), 0666), 0);
  const bool root = ::geteuid() == 0;
  const uid_t owner = root ? 4250 : ::geteuid();
  if (root) {
    ASSERT_EQ(::chown(at("dum_kav.kzp").c_str(), owner, owner), 0);
  }
  const int reader = ::open(at("dum_kav.kzp").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(platform::clear_leftover(folder, "dum_kav.kzp"));
  EXPECT_FALSE(platform::clear_leftover(folder, "dum_kav.kzp", owner)) << "not even when it shows the owner told";
  pollfd waiting{reader, POLLIN, 0};
  EXPECT_EQ(::poll(&waiting, 1, 0), 0) << "a writer opened it (events " << waiting.revents << ")";
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(at("dum_kav.kzp")));
}

// On a mount that shows one owner for every file the cleaner is told that
// owner, as the user's own new file shows it: files showing it are cleared,
// others are not, and this user's are not unless it is that owner.
TEST_F(NewFileTest, TheCleanerTakesTheOwnerItIsTold) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of another owner need the superuser";
  constexpr uid_t kShown = 65534;
  platform::NewFile own;
  ASSERT_EQ(own.create(folder, "own", 0600), 0);
  EXPECT_EQ(own.owner(), ::geteuid());
  ASSERT_EQ(::fchown(own.descriptor(), kShown, kShown), 0);
  for (const char* name : {"shown", "mine"}) TempFolder::write(at(name), "left by a kill\n");
  ASSERT_EQ(::chown(at("shown").c_str(), kShown, kShown), 0);
  EXPECT_FALSE(platform::clear_leftover(folder, "shown")) << "not this user's";
  EXPECT_TRUE(platform::clear_leftover(folder, "shown", kShown));
  EXPECT_FALSE(platform::clear_leftover(folder, "mine", kShown));
  EXPECT_TRUE(fs::exists(at("mine")));
  EXPECT_FALSE(platform::clear_leftover(folder, "own", kShown)) << "its writer lives";
}

// Where every probe name is taken, an empty, unlocked regular file at one is
// what a kill in a probe's instant left, whoever it shows as its owner: it
// goes and the owner is learnt there. A live probe, a file with content, a
// folder or a link stays, and are named to be removed where none went.
TEST_F(NewFileTest, ProbeNamesAllTakenAreJudgedByTheLeftoversTest) {
  const std::vector<std::string> names = platform::probe_names("p-0", ".kzp");
  ASSERT_EQ(names, (std::vector<std::string>{"p-0.kzp", "p-0-2.kzp", "p-0-3.kzp", "p-0-4.kzp"}));
  platform::NewFile live;
  ASSERT_EQ(live.create(folder, "p-0.kzp", 0600), 0);
  TempFolder::write(at("p-0-2.kzp"), "content\n");
  fs::create_directory(at("p-0-3.kzp"));
  fs::create_symlink(at("elsewhere"), at("p-0-4.kzp"));
  uid_t owner = 0;
  std::vector<std::string> staying;
  EXPECT_FALSE(platform::owner_shown_at_first_free(folder, names, owner, staying));
  EXPECT_EQ(staying, names);
  EXPECT_EQ(platform::probes_to_remove("f/", {"a", "b"}),
            "; what killed conversions left under them cannot be told from another user's files, as the names of the "
            "file that tells the owner the file system shows are taken too: remove \"f/a\", \"f/b\", which no "
            "conversion is writing");
  fs::remove(at("p-0-4.kzp"));
  TempFolder::write(at("p-0-4.kzp"), "");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(at("p-0-4.kzp").c_str(), 65534, 65534), 0);
  }
  EXPECT_TRUE(platform::owner_shown_at_first_free(folder, names, owner, staying));
  EXPECT_EQ(owner, ::geteuid());
  EXPECT_FALSE(fs::exists(at("p-0-4.kzp"))) << "the probe's leftover and the probe made there";
  EXPECT_TRUE(live.still_named());
  EXPECT_EQ(TempFolder::read(at("p-0-2.kzp")), "content\n");
  EXPECT_TRUE(fs::is_directory(at("p-0-3.kzp")));
}

// A folder a writer made and held locked while it lived goes the same way,
// only when empty: a live writer's, one holding anything, a link, a file or
// another user's stays.
TEST_F(NewFileTest, TheCleanerOfFoldersPassesOverWhatIsNoEmptyLeftover) {
  for (const char* name : {"live", "leftover", "full", "others"}) fs::create_directory(at(name));
  TempFolder::write(at("full/kept.txt"), "the user's\n");
  TempFolder::write(at("file"), "the user's\n");
  fs::create_symlink(at("leftover"), at("link"));
  const int live = ::open(at("live").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(platform::lock_descriptor(live, LOCK_EX | LOCK_NB), platform::Lock::taken);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(at("others").c_str(), 65534, 65534), 0);
  }
  const struct {
    const char* name;
    bool removed;
  } cases[] = {{"live", false}, {"full", false}, {"link", false},   {"file", false},
               {"others", !root}, {"missing", false}, {"leftover", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::clear_leftover_folder(folder, c.name, ::geteuid()), c.removed);
    EXPECT_EQ(fs::exists(fs::symlink_status(at(c.name))), !c.removed && std::string(c.name) != "missing");
  }
  EXPECT_EQ(TempFolder::read(at("full/kept.txt")), "the user's\n");
  ::close(live);
  EXPECT_TRUE(platform::clear_leftover_folder(folder, "live", ::geteuid())) << "once its writer is gone";
}

TEST_F(NewFileTest, AKilledWritersFileIsClearedOnceItIsDead) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::NewFile file;
    const bool made = file.create(folder, ".t.kavr-new", 0600) == 0 && file.write("half", 4) == 0;
    const char sign = made ? 'y' : 'n';
    if (::write(ready[1], &sign, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char sign = 0;
  const bool told = ::read(ready[0], &sign, 1) == 1;
  ::close(ready[0]);
  const bool cleared_while_alive = told && platform::clear_leftover(folder, ".t.kavr-new");
  EXPECT_TRUE(kavr_test::kill_and_wait(child));
  ASSERT_EQ(sign, 'y');
  EXPECT_FALSE(cleared_while_alive) << "its writer still lived";
  EXPECT_TRUE(fs::exists(at(".t.kavr-new")));
  EXPECT_TRUE(platform::clear_leftover(folder, ".t.kavr-new"));
  EXPECT_FALSE(fs::exists(at(".t.kavr-new")));
}

}  // namespace
