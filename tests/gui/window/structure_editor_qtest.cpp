// The structure editor clicked through: group labels edited in place (moved,
// emptied group, no group, a new label, a cleared caption, a sample named like
// a group), the list sorted as text, "Update Project" writing the file with its
// backup and reopening it, keeping a private project's permissions and ACL, a
// link it was opened through, and writing through no link another user put
// beside it, nor into a file that took the project's name since it was
// opened; refused while a batch is open; a failed rewrite; a new structure
// put before a Mantel section; a project a run refuses at a header line left
// as it was; the whole old structure replaced, header words and braces in its
// names; the groups a run reads, one beyond the count left out, kept by an
// update; a second structure refused, no group of the first.
#include <QLineEdit>

#include <sys/stat.h>

#include <cctype>
#include <sstream>

#include "support/acl.h"
#include "support/converter.h"
#include "support/window_fixture.h"

using kavr_test::EffectiveNobody;
using kavr_test::small_project;
using kavr_test::TempFolder;
using kavr_test::WindowFixture;

namespace {

std::string regroup_project() {
  std::string text = "[Profile]\n  Title=\"regroup\"\n  NbSamples=4\n  DataType=DNA\n  GenotypicData=0\n[Data]\n"
                     "  [[Samples]]\n";
  for (const char* sample : {"a", "Group 7", "c", "d"})
    text += std::string("    SampleName=\"") + sample + "\"\n    SampleSize=1\n    SampleData={\n      h1 1 ACGT\n    }\n";
  return text + "  [[Structure]]\n    StructureName=\"old\"\n    NbGroups=2\n    Group={ \"a\" \"Group 7\" }\n"
                "    Group={ \"c\" }\n";
}

QTreeWidgetItem* item_of(WindowFixture& f, const QString& sample) {
  auto* list = f.find<QTreeWidget>("ListViewStructureEditor");
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->text(1) == sample) return list->topLevelItem(i);
  qFatal("no sample %s", qPrintable(sample));
}

// Types `label` over the sample's group label in the list's own editor.
void edit_label(WindowFixture& f, const QString& sample, const QString& label) {
  auto* list = f.find<QTreeWidget>("ListViewStructureEditor");
  f.find<QTabWidget>("PageControlKavrelin")->setCurrentWidget(f.find("TabSheetGroupMaker"));
  list->editItem(item_of(f, sample), 0);
  auto* editor = list->viewport()->findChild<QLineEdit*>();
  QVERIFY(editor);
  editor->selectAll();
  if (label.isEmpty())
    QTest::keyClick(editor, Qt::Key_Delete);
  else
    QTest::keyClicks(editor, label);
  QTest::keyClick(editor, Qt::Key_Return);
  KAVR_TRY_VERIFY(!list->viewport()->findChild<QLineEdit*>() || !list->viewport()->findChild<QLineEdit*>()->isVisible());
}

void check(bool done, const std::string& what) {
  if (!done) qFatal("cannot %s", what.c_str());
}

// Gives `path` to the user acting where permission bits bind (see
// EffectiveNobody), with the permission bits `mode`.
void give_to_user_acting(const std::string& path, mode_t mode) {
  if (EffectiveNobody::others_files())
    check(::chown(path.c_str(), EffectiveNobody::kNobody, EffectiveNobody::kNobody) == 0, "give away " + path);
  check(::chmod(path.c_str(), mode) == 0, "change the mode of " + path);
}

// A window whose files (the program folder, the data folder) the user
// acting reaches, and the program folder writes.
void prepare_for_user_acting(WindowFixture& f) {
  for (const std::string& above : {f.tmp.at(""), f.data}) check(::chmod(above.c_str(), 0755) == 0, "open " + above);
  give_to_user_acting(f.program, 0755);
  for (const auto& entry : std::filesystem::directory_iterator(f.program)) give_to_user_acting(entry.path(), 0644);
}

// A folder made in `parent` for the user acting.
std::string users_folder(const std::string& parent, const std::string& name) {
  const std::string folder = parent + name + "/";
  std::filesystem::create_directory(folder);
  give_to_user_acting(folder, 0755);
  return folder;
}

// A small project of the user acting, with the permission bits `mode`.
std::string users_project(const std::string& path, mode_t mode) {
  TempFolder::write(path, small_project("p", {"x", "y"}));
  give_to_user_acting(path, mode);
  return path;
}

// As the user acting, opens `path`, moves "x" to a group of its own and
// presses Update Project: whether the project then holds the new structure.
bool updated(WindowFixture& f, const std::string& path) {
  {
    const EffectiveNobody acting;
    f.window->open_file_by_name(path);
    edit_label(f, "x", "3");
    f.click("ButtonUpdateProject");
  }
  return TempFolder::read(path).find("NbGroups=2") != std::string::npos;
}

// Whether a line of the run's log says `words` at line `line` of the project:
// its sentence with the place it names taken out ("Project file, Line #45 : ",
// "Error: ... on line 47 ..."), and without the run's closing "Aborting
// reading project.", which the window leaves out.
bool run_says(const std::string& log, int line, const std::string& words) {
  std::istringstream lines(log);
  const std::string number = std::to_string(line);
  for (std::string said; std::getline(lines, said);) {
    said.erase(0, said.find_first_not_of('\t'));
    for (const std::string& place : {"Project file, Line #" + number + " : ", std::string("Error: ")})
      if (said.starts_with(place)) said.erase(0, place.size());
    std::string placed = said;
    const std::string on_line = " on line " + number;
    if (const std::size_t at = placed.find(on_line);
        at != std::string::npos && !std::isdigit(static_cast<unsigned char>(placed[at + on_line.size()])))
      placed.erase(at, on_line.size());
    for (const std::string& sentence : {said, placed}) {
      if (!sentence.starts_with(words)) continue;
      const std::string rest = sentence.substr(words.size());
      if (rest.empty() || rest == " Aborting reading project." || rest == ". Aborting reading project") return true;
    }
  }
  return false;
}

QStringList box_texts(const WindowFixture& f) {
  QStringList texts;
  for (const kavr_test::ShownBox& box : f.prompts.boxes) texts << box.text;
  return texts;
}

struct Status {
  struct stat st {};
  std::string acl;
};

Status status_of(const std::string& path) {
  Status status;
  if (::lstat(path.c_str(), &status.st) != 0) status.st.st_mode = 0;
  status.acl = kavr_test::attribute_of(path, "system.posix_acl_access");
  return status;
}

QStringList rows(WindowFixture& f) {
  auto* list = f.find<QTreeWidget>("ListViewStructureEditor");
  QStringList shown;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    shown << list->topLevelItem(i)->text(0) + " " + list->topLevelItem(i)->text(1);
  return shown;
}

QStringList captions(WindowFixture& f) {
  QStringList shown;
  for (const QString& row : rows(f)) shown << row.section(' ', 0, 0);
  return shown;
}

}  // namespace

class StructureEditorTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void editLabelsThenUpdate() {
    WindowFixture f;
    const std::string original = regroup_project();
    const std::string path = f.write_data("regroup.kzp", original);
    f.window->open_file_by_name(path);
    QCOMPARE(f.tree("TreeViewResultingStructure"),
             QStringList({"Genetic Structure", "  Group 1", "    a", "    Group 7", "  Group 2", "    c"}));
    QCOMPARE(captions(f), QStringList({"0", "1", "1", "2"}));

    edit_label(f, "a", "2");
    QCOMPARE(f.tree("TreeViewResultingStructure"),
             QStringList({"Genetic Structure", "  Group 1", "    Group 7", "  Group 2", "    c", "    a"}));
    // The last member leaves: its group goes too.
    edit_label(f, "Group 7", "2");
    QCOMPARE(f.tree("TreeViewResultingStructure"),
             QStringList({"Genetic Structure", "  Group 2", "    c", "    a", "    Group 7"}));
    // A new label makes a new group at the end, never one under the sample named "Group 7".
    edit_label(f, "d", "10");
    QCOMPARE(f.tree("TreeViewResultingStructure"),
             QStringList({"Genetic Structure", "  Group 2", "    c", "    a", "    Group 7", "  Group 10", "    d"}));
    edit_label(f, "c", "0");
    const QStringList edited({"Genetic Structure", "  Group 2", "    a", "    Group 7", "  Group 10", "    d"});
    QCOMPARE(f.tree("TreeViewResultingStructure"), edited);
    // A cleared caption is given back its text.
    edit_label(f, "a", "");
    QCOMPARE(item_of(f, "a")->text(0), QString("2"));
    QCOMPARE(f.tree("TreeViewResultingStructure"), edited);
    // Sorted as text: "10" before "2".
    QCOMPARE(captions(f), QStringList({"0", "10", "2", "2"}));
    QCOMPARE(TempFolder::read(path), original);  // nothing written before Update Project

    f.click("ButtonUpdateProject");
    QVERIFY(f.prompts.boxes.empty());
    QCOMPARE(TempFolder::read(path + ".bak"), original);
    QVERIFY(!std::filesystem::exists(path + ".tmp"));
    const std::string rewritten = TempFolder::read(path);
    QVERIFY(rewritten.find("\t\tNbGroups=2\n") != std::string::npos);
    QVERIFY(rewritten.find("StructureName=\"old\"") == std::string::npos);
    QCOMPARE(f.tree("TreeViewResultingStructure"),
             QStringList({"Genetic Structure", "  Group 1", "    a", "    Group 7", "  Group 2", "    d"}));
    QCOMPARE(rows(f), QStringList({"0 c", "1 a", "1 Group 7", "2 d"}));
  }

  // Every sample in group 0: the structure section is gone from the file.
  void noGroupLeft() {
    WindowFixture f;
    const std::string path = f.write_data("p.kzp", small_project("p", {"x", "y"}));
    f.window->open_file_by_name(path);
    edit_label(f, "x", "0");
    edit_label(f, "y", "0");
    QCOMPARE(f.tree("TreeViewResultingStructure"), QStringList({"Genetic Structure"}));
    f.click("ButtonUpdateProject");
    const std::string rewritten = TempFolder::read(path);
    QVERIFY(rewritten.find("Structure") == std::string::npos);
    QCOMPARE(f.tree("TreeViewResultingStructure"), QStringList({"No genetic structure has been defined"}));
  }

  // A private project (0600 with an ACL entry for one other user) keeps its
  // owner, permissions and ACL, and so does its backup: nobody else may read
  // either.
  void updateKeepsAPrivateProjectWithItsAcl() {
    WindowFixture f;
    prepare_for_user_acting(f);
    const std::string path = users_project(users_folder(f.data, "own") + "p.kzp", 0600);
    using namespace kavr_test::acl;
    const std::string acl = kavr_test::raw_acl({{kUserObject, kReadWrite, kNoId},
                                                {kUser, kRead, 4281},
                                                {kGroupObject, 0, kNoId},
                                                {kMask, kRead, kNoId},
                                                {kOthers, 0, kNoId}});
    if (::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
      QSKIP("the file system of the test's folder keeps no ACLs");
    const Status before = status_of(path);
    const std::string old_text = TempFolder::read(path);
    QVERIFY(updated(f, path));
    QCOMPARE(box_texts(f).join("\n"), QString());
    for (const std::string& at : {path, path + ".bak"}) {
      const Status now = status_of(at);
      QVERIFY2(S_ISREG(now.st.st_mode), at.c_str());
      QCOMPARE(now.st.st_mode & 07777, before.st.st_mode & 07777);
      QCOMPARE(now.st.st_uid, before.st.st_uid);
      QCOMPARE(now.st.st_gid, before.st.st_gid);
      QCOMPARE(now.acl, acl);
    }
    QCOMPARE(TempFolder::read(path + ".bak"), old_text);
  }

  // A project opened through a link is updated where the link leads, and
  // the link stays; the backup goes beside the name opened.
  void updateThroughALink() {
    WindowFixture f;
    prepare_for_user_acting(f);
    const std::string real = users_project(users_folder(f.data, "real") + "p.kzp", 0640);
    const std::string old_text = TempFolder::read(real);
    const std::string link = users_folder(f.data, "opened") + "s.kzp";
    std::filesystem::create_symlink("../real/p.kzp", link);
    QVERIFY(updated(f, link));
    QCOMPARE(box_texts(f).join("\n"), QString());
    QVERIFY(std::filesystem::is_symlink(link));
    QCOMPARE(std::filesystem::read_symlink(link).string(), std::string("../real/p.kzp"));
    QVERIFY(TempFolder::read(real).find("NbGroups=2") != std::string::npos);
    QCOMPARE(TempFolder::read(link + ".bak"), old_text);
    QCOMPARE(status_of(real).st.st_mode & 07777, 0640u);
    QCOMPARE(std::distance(std::filesystem::directory_iterator(f.data + "real"), std::filesystem::directory_iterator()),
             std::ptrdiff_t{1});
    // The window shows the project it opened, with its new groups.
    QCOMPARE(f.tree("TreeViewResultingStructure"),
             QStringList({"Genetic Structure", "  Group 1", "    y", "  Group 2", "    x"}));
  }

  // In a group folder (02775), another member put links at
  // "<project>.tmp" and "<project>.bak" that lead to files of the user's
  // own elsewhere: neither is written through. The one at ".tmp" is left as
  // it is; the one at ".bak" is replaced by the backup, which takes the
  // project's permissions and group. Acted as the user 65534 where the test
  // runs as the superuser, whose links they are.
  void updateBesideAnotherUsersLinks() {
    WindowFixture f;
    prepare_for_user_acting(f);
    // The superuser's folder, for the group of the user acting.
    const std::string group = f.data + "group/";
    std::filesystem::create_directory(group);
    if (EffectiveNobody::others_files()) {
      QCOMPARE(::chown(group.c_str(), 0, EffectiveNobody::kNobody), 0);
    }
    QCOMPARE(::chmod(group.c_str(), 02775), 0);
    const std::string path = users_project(group + "p.kzp", 0660);
    const std::string old_text = TempFolder::read(path);
    const std::string mine = users_folder(f.data, "mine");
    std::vector<std::string> privates;
    for (const char* end : {".tmp", ".bak"}) {
      privates.push_back(users_project(mine + "private" + end, 0600));
      std::filesystem::create_symlink(privates.back(), path + end);
    }
    const Status private_before = status_of(privates[0]);
    QVERIFY(updated(f, path));
    QCOMPARE(box_texts(f).join("\n"), QString());
    for (const std::string& file : privates) {
      QCOMPARE(TempFolder::read(file), small_project("p", {"x", "y"}));
      QCOMPARE(status_of(file).st.st_mode & 07777, 0600u);
    }
    QCOMPARE(status_of(privates[0]).st.st_ino, private_before.st.st_ino);
    QVERIFY(std::filesystem::is_symlink(path + ".tmp"));
    QCOMPARE(std::filesystem::read_symlink(path + ".tmp").string(), privates[0]);
    const Status project = status_of(path);
    const Status backup = status_of(path + ".bak");
    QVERIFY(S_ISREG(project.st.st_mode) && S_ISREG(backup.st.st_mode));
    QCOMPARE(TempFolder::read(path + ".bak"), old_text);
    for (const Status& now : {project, backup}) {
      QCOMPARE(now.st.st_mode & 07777, 0660u);
      QCOMPARE(now.st.st_uid, EffectiveNobody::others_files() ? EffectiveNobody::kNobody : ::geteuid());
      QCOMPARE(now.st.st_gid, EffectiveNobody::others_files() ? EffectiveNobody::kNobody : ::getegid());
    }
  }

  // A project with a Mantel section and no structure gets its new structure
  // before the Mantel section, where a run reads it. Where the Mantel header
  // stands after the last sample's brace, which a run refuses (said at
  // opening), Update Project says the run's line and words and leaves the
  // project as it was, writing no backup.
  void updateWhereTheRunReadsTheStructure() {
    WindowFixture f;
    const std::string bays = TempFolder::read(std::string(KAVR_TEST_DATA) + "/run/dna_five_mantel.kzp");
    const std::string path = f.write_data("bays.kzp", bays);
    f.window->open_file_by_name(path);
    QVERIFY(f.prompts.boxes.empty());
    QCOMPARE(f.tree("TreeViewResultingStructure"), QStringList({"No genetic structure has been defined"}));
    edit_label(f, "north", "1");
    edit_label(f, "east", "1");
    edit_label(f, "west", "2");
    f.click("ButtonUpdateProject");
    QCOMPARE(box_texts(f).join("\n"), QString());
    const std::string rewritten = TempFolder::read(path);
    const std::size_t mantel = rewritten.find("  [[Mantel]]");
    QVERIFY(rewritten.find("\t[[Structure]]") < mantel);
    QCOMPARE(rewritten.substr(mantel), bays.substr(bays.find("  [[Mantel]]")) + "\n");
    QCOMPARE(f.tree("TreeViewResultingStructure"),
             QStringList({"Genetic Structure", "  Group 1", "    north", "    east", "  Group 2", "    west"}));

    const std::string glued = kavr_test::replace_all(bays, "    }\n\n  [[Mantel]]", "    }  [[Mantel]]");
    const std::string glued_path = f.write_data("glued.kzp", glued);
    f.window->open_file_by_name(glued_path);
    QCOMPARE(f.prompts.boxes.size(), 1u);
    QVERIFY(f.prompts.boxes[0].text.contains("line 47: "));
    edit_label(f, "north", "1");
    f.click("ButtonUpdateProject");
    QCOMPARE(f.prompts.boxes.size(), 2u);
    QCOMPARE(f.prompts.boxes[1].text,
             QString::fromStdString("Cannot update the project \"" + glued_path +
                                    "\", which a run refuses at line 47: \"[[Mantel]]\" stands after a closing brace, "
                                    "on the brace's line, where a run does not read a header: put it on a line of its "
                                    "own. The project is left as it is."));
    QCOMPARE(TempFolder::read(glued_path), glued);
    QVERIFY(!std::filesystem::exists(glued_path + ".bak"));
  }

  // Update Project writes only into the file the window read: in the group's
  // folder (02775), a third member moved the project aside and renamed the
  // folder owner's data, which this user may write, to its name: the update
  // is refused and said, the data byte for byte, no backup made.
  void updateWritesOnlyTheFileOpened() {
    WindowFixture f;
    prepare_for_user_acting(f);
    const std::string folder = f.data + "group/";
    std::filesystem::create_directory(folder);
    const std::string path = users_project(folder + "p.kzp", 0644);
    const std::string data = "id;lake;count\n1;north;12\n";
    TempFolder::write(folder + "data.csv", data);
    if (EffectiveNobody::others_files()) {
      QCOMPARE(::chown(folder.c_str(), 4242, EffectiveNobody::kNobody), 0);
      QCOMPARE(::chown((folder + "data.csv").c_str(), 4242, 4242), 0);
    }
    QCOMPARE(::chmod(folder.c_str(), 02775), 0);
    QCOMPARE(::chmod((folder + "data.csv").c_str(), 0666), 0);
    {
      const EffectiveNobody acting;
      f.window->open_file_by_name(path);
      edit_label(f, "x", "3");
    }
    std::filesystem::rename(path, folder + "moved.kzp");
    std::filesystem::rename(folder + "data.csv", path);
    {
      const EffectiveNobody acting;
      f.click("ButtonUpdateProject");
    }
    QCOMPARE(box_texts(f), QStringList{QString::fromStdString(
                               "Cannot update the project \"" + path +
                               "\": another file took its name since the project was opened (it is not the file the "
                               "window read); that file is left as it is. Open the project again to update it.")});
    QCOMPARE(TempFolder::read(path), data);
    QVERIFY(!std::filesystem::exists(path + ".bak"));
    QCOMPARE(TempFolder::read(folder + "moved.kzp"), small_project("p", {"x", "y"}));
  }

  // The old structure ends where a run's reader of it ends it: its name and
  // its groups' names go whole, whatever header word or brace they hold.
  void updateReplacesTheWholeOldStructure() {
    WindowFixture f;
    std::string bays = TempFolder::read(std::string(KAVR_TEST_DATA) + "/run/dna_five_mantel.kzp");
    bays = kavr_test::replace_all(bays, "\"south\"", "\"South {bay} }\"");
    bays = kavr_test::replace_all(bays, "\n  [[Mantel]]",
                                  "\n  [[Structure]]\n    StructureName = \"groups {2} [Profile]\"\n    NbGroups = 2\n"
                                  "    Group = {\n      \"north\" \"east\"\n    }\n    Group = { \"South {bay} }\"\n"
                                  "      \"west\" \"isle\" }\n\n  [[Mantel]]");
    const std::string path = f.write_data("bays.kzp", bays);
    f.window->open_file_by_name(path);
    QVERIFY(f.prompts.boxes.empty());
    QCOMPARE(f.tree("TreeViewResultingStructure"),
             QStringList({"Genetic Structure", "  Group 1", "    north", "    east", "  Group 2", "    South {bay} }",
                          "    west", "    isle"}));
    edit_label(f, "isle", "3");
    f.click("ButtonUpdateProject");
    QCOMPARE(box_texts(f).join("\n"), QString());
    const std::string rewritten = TempFolder::read(path);
    QCOMPARE(rewritten.find("groups {2} [Profile]"), std::string::npos);
    QCOMPARE(rewritten.find("Group = {"), std::string::npos);
    QCOMPARE(rewritten.substr(rewritten.find("  [[Mantel]]")), bays.substr(bays.find("  [[Mantel]]")) + "\n");
    QCOMPARE(TempFolder::read(path + ".bak"), bays);
    QCOMPARE(f.tree("TreeViewResultingStructure"),
             QStringList({"Genetic Structure", "  Group 1", "    north", "    east", "  Group 2", "    South {bay} }",
                          "    west", "  Group 3", "    isle"}));
  }

  // The example declaring one group, the number alone or followed by a note,
  // a blank or a tab, as a run reads it from its copy: the pages show the
  // group a run reads, the opening names the group it passes over at its
  // line, and "Update Project" without an edit keeps the one group, which a
  // run reads as before.
  void groupsAreThoseARunReads() {
    for (const char* declared : {"NbGroups = 1", "NbGroups = 1  # one group only", "NbGroups = 1 ", "NbGroups = 1\t"}) {
      WindowFixture f;
      const std::string one_group =
          kavr_test::replace_all(TempFolder::read(KAVR_EXAMPLES "/two_regions.kzp"), "NbGroups = 2", declared);
      const std::string path = f.write_data("coasts.kzp", one_group);
      f.window->open_file_by_name(path);
      QCOMPARE(box_texts(f),
               QStringList{QString::fromStdString(
                   "\"" + path +
                   "\", line 47: The group is beyond the 1 group declared by \"NbGroups\". This group and the lines "
                   "after it, up to the next section, are ignored.\n\nA run warns here and reads the project without "
                   "this group: the project page and the Structure Editor show the groups it reads, which \"Update "
                   "Project\" writes back. To keep the group, raise \"NbGroups\" on line 45. \"View project\" opens it "
                   "in the text editor; open it again once the line is mended.")});
      const QStringList one = {"Genetic Structure", "  Group 1", "    North harbour", "    North cliffs"};
      QCOMPARE(f.tree("TreeViewResultingStructure"), one);
      QCOMPARE(f.tree("TreeViewProject"), QStringList({"Samples", "  North harbour", "  North cliffs", "  South bay",
                                                       "  South point", "Groups", "  Group 1", "    North harbour",
                                                       "    North cliffs"}));
      QCOMPARE(captions(f), QStringList({"0", "0", "1", "1"}));
      f.prompts.boxes.clear();
      f.click("ButtonUpdateProject");
      QCOMPARE(box_texts(f), QStringList());
      const std::string rewritten = TempFolder::read(path);
      QVERIFY(rewritten.find("NbGroups=1\n") != std::string::npos);
      QCOMPARE(rewritten.substr(rewritten.find("Group={")),
               std::string("Group={\n\t\t\t\"North harbour\"\n\t\t\t\"North cliffs\"\n\t\t}\n\n\n"));
      QCOMPARE(TempFolder::read(path + ".bak"), one_group);
      // Opened again, it has nothing to tell.
      QCOMPARE(f.tree("TreeViewResultingStructure"), one);
    }
  }

  // The example with a line a run refuses the project at: the opening tells
  // the run's line, and "Update Project" without an edit leaves the project
  // byte for byte, saying that line, whatever groups the pages show; the
  // words are those of the run's log at that line, where Start on the project
  // as it stands stops. With an edit, it writes the groups the user chose.
  void updateLeavesAProjectTheRunRefuses() {
    const std::string example = TempFolder::read(KAVR_EXAMPLES "/two_regions.kzp");
    const struct {
      const char* what;
      const char* from;
      const char* to;
      int line;
    } cases[] = {
        {"a number of groups with a letter after it", "NbGroups = 2", "NbGroups = 2x", 45},
        {"a number of groups between quotation marks", "NbGroups = 2", "NbGroups = \"2\"", 45},
        {"a sample named with escaped quotation marks, its group spelling it so", "\"South bay\"",
         "\"South \\\"bay\\\"\"", 47},
        {"a group naming a sample with escaped quotation marks", "Group = { \"South bay\"",
         "Group = { \"South \\\"bay\\\"\"", 47},
        {"a name no sample has", "\"South point\" }", "\"Nowhere\" }", 47},
        {"a sample in two groups", "\"South point\" }", "\"South point\" \"North cliffs\" }", 47},
        {"no group, none declared",
         "NbGroups = 2\n    Group = { \"North harbour\" \"North cliffs\" }\n"
         "    Group = { \"South bay\" \"South point\" }",
         "NbGroups = 0", 43},
        {"a structure's name without quotation marks", "StructureName = \"north and south coasts\"",
         "StructureName = north", 44},
        {"a number of samples with a letter after it", "NbSamples = 4", "NbSamples = 4x", 7},
        {"a sample's size between quotation marks", "SampleSize = 8", "SampleSize = \"8\"", 16},
        {"three groups declared, a note after the number", "NbGroups = 2", "NbGroups = 3   # three", 45},
        {"a name beside a group's brace", "Group = { \"North harbour\" \"North cliffs\" }",
         "Group = \"North harbour\" { \"North cliffs\" }", 46},
        {"a group without its closing brace", "\"North cliffs\" }", "\"North cliffs\"", 47},
        {"a sample's name holding \"#\"", "SampleName = \"South bay\"", "SampleName = \"Bay #2\"", 29},
        {"a sample's name without its closing quotation mark", "SampleName = \"South bay\"",
         "SampleName = \"South bay", 29},
        {"a sample's name without quotation marks", "SampleName = \"North harbour\"",
         "SampleName = North harbour", 15},
    };
    for (const auto& c : cases) {
      WindowFixture f({}, false);
      std::filesystem::copy_file(KAVR_EXAMPLES "/two_regions.kzs", f.program + "kav_run.kzs");
      f.make_window();
      const std::string refused = kavr_test::replace_all(example, c.from, c.to);
      const std::string path = f.write_data("coasts.kzp", refused);
      f.window->open_file_by_name(path);
      const std::string at = "\"" + path + "\", line " + std::to_string(c.line) + ": ";
      QCOMPARE(f.prompts.boxes.size(), 1u);
      QVERIFY2(f.prompts.boxes[0].text.startsWith(QString::fromStdString(at)), c.what);
      QVERIFY2(f.prompts.boxes[0].text.contains("\n\nA run refuses the project at this line"), c.what);
      QVERIFY2(!f.prompts.boxes[0].text.contains("Aborting"), c.what);
      const QString words = f.prompts.boxes[0].text.mid(static_cast<int>(QString::fromStdString(at).size()))
                                .section("\n\nA run refuses", 0, 0);
      f.prompts.boxes.clear();
      f.click("ButtonUpdateProject");
      QCOMPARE(box_texts(f), QStringList{QString::fromStdString(
                                 "Cannot update the project \"" + path + "\", which a run refuses at line " +
                                 std::to_string(c.line) + ": " + words.toStdString() +
                                 " The project is left as it is.")});
      QCOMPARE(TempFolder::read(path), refused);
      QVERIFY(!std::filesystem::exists(path + ".bak"));
      f.click("ToolButtonStart");
      KAVR_TRY_VERIFY(!f.window->has_worker());
      QVERIFY2(f.status().startsWith("Computations ended with errors"), c.what);
      const std::string log = TempFolder::read(f.data + "coasts.res/Kavrelin_log.txt");
      QVERIFY2(run_says(log, c.line, words.toStdString()), (c.what + ("\n" + log)).c_str());
    }
    // An edit is the user's choice of groups: written, and a run reads them.
    WindowFixture f;
    const std::string refused = kavr_test::replace_all(example, "NbGroups = 2", "NbGroups = 3   # three");
    const std::string path = f.write_data("coasts.kzp", refused);
    f.window->open_file_by_name(path);
    edit_label(f, "South point", "3");
    f.prompts.boxes.clear();
    f.click("ButtonUpdateProject");
    QCOMPARE(box_texts(f), QStringList());
    QVERIFY(TempFolder::read(path).find("NbGroups=3\n") != std::string::npos);
    QCOMPARE(TempFolder::read(path + ".bak"), refused);
    QCOMPARE(f.tree("TreeViewResultingStructure"),
             QStringList({"Genetic Structure", "  Group 1", "    North harbour", "    North cliffs", "  Group 2",
                          "    South bay", "  Group 3", "    South point"}));
  }

  // A second structure after the structure: the opening tells the run's
  // line, the pages show the first structure only, and "Update Project"
  // leaves the project as it is.
  void aSecondStructureIsNoGroupOfTheFirst() {
    WindowFixture f;
    const std::string twice = TempFolder::read(KAVR_EXAMPLES "/two_regions.kzp") +
                              "\n  [[Structure]]\n    NbGroups = 1\n    Group = { \"South bay\" }\n";
    const std::string path = f.write_data("twice.kzp", twice);
    f.window->open_file_by_name(path);
    QCOMPARE(f.prompts.boxes.size(), 1u);
    QVERIFY(f.prompts.boxes[0].text.startsWith(QString::fromStdString(
        "\"" + path + "\", line 49: a second [[Structure]] section begins here: a run reads each section once")));
    QCOMPARE(f.tree("TreeViewResultingStructure"),
             QStringList({"Genetic Structure", "  Group 1", "    North harbour", "    North cliffs", "  Group 2",
                          "    South bay", "    South point"}));
    f.prompts.boxes.clear();
    f.click("ButtonUpdateProject");
    QCOMPARE(f.prompts.boxes.size(), 1u);
    QVERIFY(f.prompts.boxes[0].text.contains("which a run refuses at line 49: a second [[Structure]] section"));
    QCOMPARE(TempFolder::read(path), twice);
  }

  void refusedForABatchAndOnFailure() {
    WindowFixture f;
    f.write_data("p.kzp", small_project("p", {"x"}));
    const std::string batch = f.write_data("b.kzb", "p.kzp\n");
    f.window->open_file_by_name(batch);
    QVERIFY(!f.enabled("ButtonUpdateProject"));
    QCOMPARE(TempFolder::read(batch), std::string("p.kzp\n"));

    const std::string path = f.write_data("q.kzp", small_project("q", {"x", "y"}));
    f.window->open_file_by_name(path);
    QVERIFY(f.enabled("ButtonUpdateProject"));
    edit_label(f, "x", "3");
    std::filesystem::create_directory(path + ".bak");
    f.click("ButtonUpdateProject");
    QCOMPARE(f.prompts.boxes.size(), 1u);
    QVERIFY(f.prompts.boxes[0].text.contains("the project is left as it is"));
    QCOMPARE(TempFolder::read(path), small_project("q", {"x", "y"}));
    QVERIFY(std::filesystem::is_directory(path + ".bak"));
  }
};

QTEST_MAIN(StructureEditorTest)
#include "structure_editor_qtest.moc"
