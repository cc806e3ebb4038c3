// The structure editor clicked through: group labels edited in place (moved,
// emptied group, no group, a new label, a cleared caption, a sample named like
// a group), the list sorted as text, "Update Project" writing the file with its
// backup and reopening it; refused while a batch is open; a failed rewrite.
#include <QLineEdit>

#include "support/window_fixture.h"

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
    std::filesystem::create_directory(path + ".tmp");
    f.click("ButtonUpdateProject");
    QCOMPARE(f.prompts.boxes.size(), 1u);
    QVERIFY(f.prompts.boxes[0].text.contains("the project is left as it is"));
    QCOMPARE(TempFolder::read(path), small_project("q", {"x", "y"}));
    QVERIFY(!std::filesystem::exists(path + ".bak"));
  }
};

QTEST_MAIN(StructureEditorTest)
#include "structure_editor_qtest.moc"
