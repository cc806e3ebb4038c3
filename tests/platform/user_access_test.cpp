// What another user may do with a file as user_may judges it, held against
// what the kernel lets a process of that user do (a child that becomes
// them): permission bits, the owning group and the user's groups, ACL
// entries under their mask, the folders above, and a folder to make a file
// in. A user the user database names is judged for sure; of a raw id it
// does not name, whose groups nobody knows, the verdict is "cannot tell"
// exactly where being of the file's groups or of none would decide it
// otherwise.
#include "platform/core/user_access.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/held_folder.h"
#include "platform/core/link_owner.h"
#include "support/acl.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using kavr_test::TempFolder;

namespace {

constexpr uid_t kOwner = 4243;
constexpr uid_t kRaw = 4245;
constexpr gid_t kRunnersGroup = 65534;

// A user the user database names (not the superuser, not 65534) whose own
// group is, or is not, 65534; -1 where there is none.
uid_t named_user(bool of_group) {
  uid_t found = static_cast<uid_t>(-1);
  ::setpwent();
  while (const passwd* entry = ::getpwent())
    if (entry->pw_uid != 0 && entry->pw_uid != 65534 && (entry->pw_gid == kRunnersGroup) == of_group) {
      found = entry->pw_uid;
      break;
    }
  ::endpwent();
  return found;
}

// Whether a process of `user`, of the group `group` and the groups
// `groups`, passes access(`path`, `mode`).
bool kernel_lets(uid_t user, gid_t group, const std::vector<gid_t>& groups, const std::string& path, int mode) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) ::_exit(2);
    ::_exit(::access(path.c_str(), mode) == 0 ? 1 : 0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 2) << "the child could not become " << user;
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// The groups the user database gives `user`.
std::vector<gid_t> groups_of(uid_t user, gid_t& own) {
  const passwd* entry = ::getpwuid(user);
  own = entry->pw_gid;
  int count = 64;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  ::getgrouplist(entry->pw_name, entry->pw_gid, groups.data(), &count);
  groups.resize(static_cast<std::size_t>(std::max(count, 0)));
  return groups;
}

TEST(UserAccess, AsTheKernelJudgesAProcessOfThatUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "other users need the superuser";
  if (::getpwuid(kRaw) != nullptr || ::getpwuid(kOwner) != nullptr) GTEST_SKIP() << "the raw ids are named here";
  const uid_t in_group = named_user(true), outside = named_user(false);
  if (in_group == static_cast<uid_t>(-1) || outside == static_cast<uid_t>(-1))
    GTEST_SKIP() << "no user of the group 65534, or of another, is named here";
  namespace acl = kavr_test::acl;
  const struct {
    const char* what;
    mode_t mode;
    gid_t group;
    std::string acl;  // empty: none
    mode_t folder_mode;
    bool folder_itself;  // the folder is judged, for a file to be made in it
    platform::Access access;
  } cases[] = {
      {"0600", 0600, kOwner, "", 0755, false, platform::Access::read},
      {"0644", 0644, kOwner, "", 0755, false, platform::Access::read},
      {"0640 of the group 65534", 0640, kRunnersGroup, "", 0755, false, platform::Access::read},
      {"0604 of the group 65534", 0604, kRunnersGroup, "", 0755, false, platform::Access::read},
      {"an entry reading for the raw id", 0640, kOwner,
       kavr_test::raw_acl({{acl::kUserObject, 6, acl::kNoId}, {acl::kUser, 4, kRaw}, {acl::kGroupObject, 0, acl::kNoId},
                           {acl::kMask, 4, acl::kNoId}, {acl::kOthers, 0, acl::kNoId}}),
       0755, false, platform::Access::read},
      {"an entry for the raw id under a mask of nothing", 0600, kOwner,
       kavr_test::raw_acl({{acl::kUserObject, 6, acl::kNoId}, {acl::kUser, 6, kRaw}, {acl::kGroupObject, 0, acl::kNoId},
                           {acl::kMask, 0, acl::kNoId}, {acl::kOthers, 0, acl::kNoId}}),
       0755, false, platform::Access::read},
      {"an entry reading for the group 65534", 0640, kOwner,
       kavr_test::raw_acl({{acl::kUserObject, 6, acl::kNoId},
                           {acl::kGroupObject, 0, acl::kNoId},
                           {acl::kGroup, 4, kRunnersGroup},
                           {acl::kMask, 4, acl::kNoId},
                           {acl::kOthers, 0, acl::kNoId}}),
       0755, false, platform::Access::read},
      {"0644 in a folder of mode 0700", 0644, kOwner, "", 0700, false, platform::Access::read},
      {"0644 in a folder of mode 0711", 0644, kOwner, "", 0711, false, platform::Access::read},
      {"0664 of the group 65534, written", 0664, kRunnersGroup, "", 0755, false, platform::Access::write},
      {"0644, written", 0644, kOwner, "", 0755, false, platform::Access::write},
      {"a folder of mode 0777 to make a file in", 0644, kOwner, "", 0777, true, platform::Access::write},
      {"a folder of mode 0755 to make a file in", 0644, kOwner, "", 0755, true, platform::Access::write},
  };
  int verdicts[3] = {};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tmp;
    ASSERT_EQ(::chmod(tmp.at("").c_str(), 0755), 0);
    const std::string folder = tmp.at("f"), file = tmp.at("f/x");
    fs::create_directory(folder);
    TempFolder::write(file, "x\n");
    ASSERT_EQ(::chown(file.c_str(), kOwner, c.group), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    if (!c.acl.empty()) {
      ASSERT_EQ(::setxattr(file.c_str(), "system.posix_acl_access", c.acl.data(), c.acl.size(), 0), 0) << "ACLs here";
    }
    ASSERT_EQ(::chown(folder.c_str(), kOwner, kOwner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    const platform::Descriptor held(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::string judged = c.folder_itself ? folder : file;
    const int mode = c.access == platform::Access::read ? R_OK : c.folder_itself ? W_OK | X_OK : W_OK;
    const auto verdict = [&](uid_t user) {
      return platform::user_may(user, held.fd, c.folder_itself ? "" : "x", c.access).verdict;
    };
    EXPECT_EQ(verdict(0), platform::UserAccess::may);
    for (const uid_t user : {kOwner, in_group, outside}) {
      SCOPED_TRACE("the user " + std::to_string(user));
      gid_t own = kOwner;
      const std::vector<gid_t> groups = user == kOwner ? std::vector<gid_t>{} : groups_of(user, own);
      const platform::UserAccess::Verdict found = verdict(user);
      EXPECT_NE(found, platform::UserAccess::cannot_tell);
      EXPECT_EQ(found == platform::UserAccess::may, kernel_lets(user, own, groups, judged, mode));
      ++verdicts[found];
    }
    // The raw id, of no group or of one of those the file and its folder
    // name: "cannot tell" where they answer otherwise.
    std::vector<bool> answers = {kernel_lets(kRaw, kRaw, {}, judged, mode)};
    for (const gid_t group : {kOwner, kRunnersGroup}) answers.push_back(kernel_lets(kRaw, kRaw, {group}, judged, mode));
    const bool all = std::find(answers.begin(), answers.end(), false) == answers.end();
    const bool none = std::find(answers.begin(), answers.end(), true) == answers.end();
    const platform::UserAccess::Verdict raw = verdict(kRaw);
    EXPECT_EQ(raw, all ? platform::UserAccess::may : none ? platform::UserAccess::may_not
                                                          : platform::UserAccess::cannot_tell);
    ++verdicts[raw];
  }
  // Every verdict was met.
  for (const int met : verdicts) EXPECT_GT(met, 0);
}

// What cannot be told is said: the raw id and the file it is judged at.
TEST(UserAccess, SaysWhyItCannotTell) {
  if (::geteuid() != 0) GTEST_SKIP() << "other users' files need the superuser";
  if (::getpwuid(kRaw) != nullptr) GTEST_SKIP() << "the raw id is named here";
  TempFolder tmp;
  const std::string file = tmp.at("x");
  TempFolder::write(file, "x\n");
  ASSERT_EQ(::chown(file.c_str(), kOwner, kOwner), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  const platform::Descriptor held(::open(tmp.at("").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  const platform::UserAccess judged = platform::user_may(kRaw, held.fd, "x", platform::Access::read);
  EXPECT_EQ(judged.verdict, platform::UserAccess::cannot_tell);
  EXPECT_EQ(judged.why, "the user database names no user 4245, whose groups would tell it at \"" + file + "\"");
}

// The maker of a link is judged on the very entry the walk found, and the
// file read is that entry: a swap of what the link leads to (renameat2 with
// RENAME_EXCHANGE, as its maker could do in a loop) between the walk and the
// judgement, and back after it, never leads to a file the rule refused.
// Where the entry judged is no longer at its name after the judgement, the
// read is refused with words that say so.
TEST(UserAccess, TheEntryJudgedIsTheEntryRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "other users' files need the superuser";
  TempFolder tmp;
  ASSERT_EQ(::chmod(tmp.at("").c_str(), 0755), 0);
  const std::string folder = tmp.at("s/"), link = tmp.at("l");
  fs::create_directory(folder);
  // The runner's private file, and a file of the link's maker.
  const auto lay = [&](const std::string& name, const std::string& text, uid_t owner, mode_t mode) {
    TempFolder::write(folder + name, text);
    ASSERT_EQ(::chown((folder + name).c_str(), owner, owner), 0);
    ASSERT_EQ(::chmod((folder + name).c_str(), mode), 0);
  };
  fs::create_symlink(folder + "x", link);
  ASSERT_EQ(::lchown(link.c_str(), kOwner, kOwner), 0);
  static int swaps_left = 0;
  static std::vector<platform::JudgementStep> swap_at;
  const struct {
    const char* what;
    bool private_first;  // what the walk finds at "x"
    std::vector<platform::JudgementStep> swaps;
    const char* read;    // what is read; null where refused
    bool changed;        // refused as changed rather than by the maker's access
  } cases[] = {
      {"the private file walked, swapped before the judgement", true, {platform::JudgementStep::walked}, nullptr,
       false},
      {"the private file walked, swapped before the judgement and back after it", true,
       {platform::JudgementStep::walked, platform::JudgementStep::judged}, nullptr, false},
      {"the maker's file walked, swapped before the judgement", false, {platform::JudgementStep::walked}, nullptr,
       true},
      {"the maker's file walked, swapped before the judgement and back after it", false,
       {platform::JudgementStep::walked, platform::JudgementStep::judged}, "theirs\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lay(c.private_first ? "x" : "y", "private\n", 65534, 0600);
    lay(c.private_first ? "y" : "x", "theirs\n", kOwner, 0644);
    swap_at = c.swaps;
    swaps_left = static_cast<int>(c.swaps.size());
    platform::judgement_step = [](platform::JudgementStep step, int at, const std::string& name) {
      if (swaps_left == 0 || std::find(swap_at.begin(), swap_at.end(), step) == swap_at.end()) return;
      --swaps_left;
      EXPECT_EQ(::renameat2(at, "y", at, name.c_str(), RENAME_EXCHANGE), 0);
    };
    std::string refusal;
    const platform::Descriptor pinned(platform::pin_named_for_reading(tmp.at(""), "l", refusal));
    platform::judgement_step = nullptr;
    EXPECT_EQ(swaps_left, 0);
    if (c.read) {
      ASSERT_GE(pinned.fd, 0) << refusal;
      EXPECT_EQ(TempFolder::read(platform::descriptor_path(pinned.fd)), c.read);
    } else {
      EXPECT_LT(pinned.fd, 0);
      EXPECT_EQ(refusal, c.changed ? "\"" + folder + "x\" changed while the makers of the links on its way were "
                                     "judged (another entry took its name, or it was removed), and is not taken"
                                   : "\"" + link + "\" is a link of the user 4243, who may not read \"" + folder +
                                         "x\", and a link on the way to a file read for a project is followed only "
                                         "where the user who runs it made it or its owner may read the file it leads "
                                         "to");
    }
  }
}

// A link at a folder of a name whose maker's verdict cannot be told (a raw
// id the user database does not name, where the file's group would decide)
// is followed, as such a folder always was, and noted for the log once; the
// same maker's link at the name itself is refused.
TEST(UserAccess, ALinkAtAFolderWhoseMakerCannotBeToldIsFollowedAndNoted) {
  if (::geteuid() != 0) GTEST_SKIP() << "other users' files need the superuser";
  if (::getpwuid(kRaw) != nullptr) GTEST_SKIP() << "the raw id is named here";
  TempFolder tmp;
  ASSERT_EQ(::chmod(tmp.at("").c_str(), 0755), 0);
  const std::string folder = tmp.at("data/"), file = folder + "x";
  fs::create_directory(folder);
  TempFolder::write(file, "x\n");
  ASSERT_EQ(::chown(file.c_str(), kOwner, kOwner), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  for (const std::string& at : {tmp.at("d"), tmp.at("l")}) {
    fs::create_symlink(at == tmp.at("d") ? folder : file, at);
    ASSERT_EQ(::lchown(at.c_str(), kRaw, kRaw), 0);
  }
  platform::forget_untold_links();
  std::string refusal;
  for (int time = 0; time < 2; ++time) {
    const platform::Descriptor pinned(platform::pin_named_for_reading(tmp.at("d/"), "x", refusal));
    EXPECT_GE(pinned.fd, 0) << refusal;
  }
  EXPECT_EQ(platform::take_untold_links(),
            std::vector<std::string>{"the link \"" + tmp.at("d") + "\" at a folder of the way to \"" + tmp.at("d/x") +
                                     "\" is followed, though whether its maker, the user 4245, may read \"" + file +
                                     "\" cannot be told: the user database names no user 4245, whose groups would "
                                     "tell it at \"" + file + "\""});
  const platform::Descriptor pinned(platform::pin_named_for_reading(tmp.at(""), "l", refusal));
  EXPECT_LT(pinned.fd, 0);
  EXPECT_EQ(refusal, "\"" + tmp.at("l") + "\" is a link of the user 4245, and whether they may read \"" + file +
                         "\" cannot be told: the user database names no user 4245, whose groups would tell it at \"" +
                         file + "\", and a link on the way to a file read for a project is followed only where the "
                         "user who runs it made it or its owner may read the file it leads to");
  EXPECT_EQ(platform::take_untold_links(), std::vector<std::string>{});
}

}  // namespace
