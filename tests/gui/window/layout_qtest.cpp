// What a user sees: every page, every settings panel (with each data type's
// distance list in front) and both dialogs, with the window at 1024 x 768, at
// its default size and maximised on a large screen. No label, check box, radio
// button, group title or header is narrower or shorter than its text needs, no
// edit is shorter than its text, no combo box is narrower than its items or
// taller than its natural height, a settings row's control stands beside its
// label, the batch tree takes at least half of its page, a disabled tool
// button's picture is greyed, and the progress caption is drawn in one colour
// over the fill and beside it at every percentage. A path label cuts a path
// too long for it in its middle, the title label a long title at its end:
// paths of 189 characters and a title of 300 leave the window within a
// screen 1024 pixels wide, also after the project is closed, and texts that
// look like markup are shown as they are, in the labels and their tooltips.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "gui/window/elided_label.h"
#include "support/window_fixture.h"

using kavr_test::SteppedCore;
using kavr_test::TempFolder;
using kavr_test::WindowFixture;

namespace {

// Room a combo box may take beyond its natural height.
constexpr int kComboSlack = 4;
// Room between the end of a row's label and the control beside it.
constexpr int kRowGap = 24;

// A small screen, the default size, and a window maximised on a large screen.
const QSize kSizes[] = {QSize(1024, 768), TMainFormKavrelin::kDefaultSize, QSize(1920, 1080)};

// One sample of genotypes of unknown phase: its opening offers the unphased-data dialog.
const char* const kUnphased =
    "[Profile]\n  Title=\"unphased\"\n  NbSamples=1\n  DataType=STANDARD\n  GenotypicData=1\n  GameticPhase=0\n"
    "  LocusSeparator=WHITESPACE\n  MissingData='?'\n[Data]\n  [[Samples]]\n    SampleName=\"s1\"\n"
    "    SampleSize=2\n    SampleData={\n      i1 1 A B\n           B A\n      i2 1 A A\n           B B\n    }\n";

QString name_of(const QWidget* w) {
  for (const QWidget* up = w; up; up = up->parentWidget())
    if (!up->objectName().isEmpty()) return up->objectName() + (up == w ? "" : "/" + QString(w->metaObject()->className()));
  return w->metaObject()->className();
}

// What is wrong with the shown widgets under `root`, one line each.
QStringList faults_under(QWidget* root, const QString& where) {
  QStringList faults;
  const auto fault = [&](const QWidget* w, const QString& text, const QString& what) {
    faults << QString("%1: %2 \"%3\": %4").arg(where, name_of(w), text, what);
  };
  const auto size_text = [](QSize is, QSize needs) {
    return QString("%1 x %2, needs %3 x %4").arg(is.width()).arg(is.height()).arg(needs.width()).arg(needs.height());
  };
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(root->window()) || !w->isVisible()) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->text().isEmpty()) continue;
      if (label->property(kRowLabelProperty).toBool()) {
        // The control of a settings row stands beside its label at any width.
        QLayout* row = label->parentWidget()->layout();
        const int at = row ? row->indexOf(label) : -1;
        QWidget* control = at >= 0 && at + 1 < row->count() ? row->itemAt(at + 1)->widget() : nullptr;
        const int gap = control ? control->x() - (label->x() + label->sizeHint().width()) : 0;
        if (gap > kRowGap) fault(w, label->text(), QString("%1 pixels left of its control").arg(gap));
      }
      if (label->wordWrap()) {
        const int needs = label->heightForWidth(label->width());
        if (label->height() < needs) fault(w, label->text(), QString("height %1, needs %2").arg(label->height()).arg(needs));
      } else if (dynamic_cast<ElidedLabel*>(label)) {
        // A path or title too long for its label is cut (longPathsFit).
        if (label->height() < label->sizeHint().height())
          fault(w, label->text(), QString("height %1, needs %2").arg(label->height()).arg(label->sizeHint().height()));
      } else if (label->width() < label->sizeHint().width() || label->height() < label->sizeHint().height()) {
        fault(w, label->text(), size_text(label->size(), label->sizeHint()));
      }
    } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
      auto* button = static_cast<QAbstractButton*>(w);
      if (button->width() < button->sizeHint().width() || button->height() < button->sizeHint().height())
        fault(w, button->text(), size_text(button->size(), button->sizeHint()));
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      const int needs = group->fontMetrics().horizontalAdvance(group->title());
      if (group->width() < needs) fault(w, group->title(), QString("width %1, needs %2").arg(group->width()).arg(needs));
    } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
      for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section)) continue;
        const QString text = header->model()->headerData(section, header->orientation()).toString();
        if (header->sectionSize(section) < header->sectionSizeHint(section))
          fault(w, text, QString("width %1, needs %2").arg(header->sectionSize(section)).arg(header->sectionSizeHint(section)));
      }
    } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
      if (spin->height() < spin->sizeHint().height())
        fault(w, spin->text(), QString("height %1, needs %2").arg(spin->height()).arg(spin->sizeHint().height()));
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      if (qobject_cast<QAbstractSpinBox*>(edit->parentWidget())) continue;  // its box is checked
      if (edit->height() < edit->sizeHint().height())
        fault(w, edit->text(), QString("height %1, needs %2").arg(edit->height()).arg(edit->sizeHint().height()));
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      if (combo->height() > combo->sizeHint().height() + kComboSlack || combo->width() < combo->sizeHint().width() ||
          combo->height() < combo->sizeHint().height())
        fault(w, combo->currentText(), size_text(combo->size(), combo->sizeHint()));
    }
  }
  return faults;
}

// The window at `size`, the given page in front, laid out.
QStringList page_faults(WindowFixture& f, QWidget* page, QSize size) {
  auto* pages = f.find<QTabWidget>("PageControlKavrelin");
  pages->setTabVisible(pages->indexOf(page), true);
  pages->setCurrentWidget(page);
  f.window->resize(size);
  QApplication::processEvents();
  QStringList faults;
  const QString where = QString("%1 at %2 x %3").arg(page->objectName()).arg(size.width()).arg(size.height());
  if (f.window->size() != size)
    faults << QString("%1: the window cannot take that size, it keeps %2 x %3")
                  .arg(where)
                  .arg(f.window->width())
                  .arg(f.window->height());
  return faults + faults_under(page, where);
}

// Every pane of every stack under the page in turn, the stacks nested in a
// pane with each of their pages in front.
QStringList all_panel_faults(WindowFixture& f, QWidget* page, QSize size) {
  QStringList faults = page_faults(f, page, size);
  const auto nested = [page](QWidget* stack) {
    for (QWidget* up = stack->parentWidget(); up && up != page; up = up->parentWidget())
      if (qobject_cast<QStackedWidget*>(up)) return true;
    return false;
  };
  for (QStackedWidget* panes : page->findChildren<QStackedWidget*>()) {
    if (nested(panes)) continue;
    const int shown = panes->currentIndex();
    for (int pane = 0; pane < panes->count(); ++pane) {
      panes->setCurrentIndex(pane);
      const QList<QStackedWidget*> lists = panes->widget(pane)->findChildren<QStackedWidget*>();
      if (lists.isEmpty()) faults += page_faults(f, page, size);
      for (QStackedWidget* list : lists) {
        const int front = list->currentIndex();
        for (int k = 0; k < list->count(); ++k) {
          list->setCurrentIndex(k);
          faults += page_faults(f, page, size);
        }
        list->setCurrentIndex(front);
      }
    }
    panes->setCurrentIndex(shown);
  }
  faults.removeDuplicates();
  return faults;
}

QStringList dialog_faults(QDialog* dialog, const QString& where) {
  dialog->show();
  QApplication::processEvents();
  QStringList faults = faults_under(dialog, where);
  dialog->hide();
  return faults;
}

// Every page of the window.
const char* const kPages[] = {"TabSheetAbout",    "TabSheetProject",        "TabSheetGroupMaker",
                              "TabSheetBatch",    "TabSheetSettings",       "TabSheetConfigKavrelin",
                              "TabSheeProjectWizard", "TabSheetImportData", "TabSheetSumStats"};

// The length of the long paths: enough to push a window of labels as wide as
// their texts off a screen 1024 pixels wide.
constexpr std::size_t kLongPath = 189;

// A path of kLongPath characters in `folder`, through folders of the kind
// users make, to the file `name`.
std::string long_path(const std::string& folder, const std::string& name) {
  std::string path = folder;
  while (path.size() + name.size() + 24 < kLongPath) path += "population_survey_2024/";
  path += std::string(kLongPath - path.size() - name.size() - 1, 'd') + "/" + name;
  return path;
}

// A title of 300 characters that looks like markup.
QString long_title() {
  QString title = "<h1>Big</h1> villages & <i>fragments</i>";
  while (title.size() < 300) title += " of the coast";
  title.truncate(300);
  if (title.endsWith(' ')) title.back() = 's';
  return title;
}

// Every page at 1024 x 768 with the paths and the title shown: the window
// takes that size and asks for no more width, and each label on a page that
// shows one (`paths`, by label) keeps it whole as its plain text and in its
// tooltip, as the user reads them, while it is too narrow to show it all.
QStringList long_path_faults(WindowFixture& f, const std::map<QString, QString>& paths) {
  QStringList faults;
  for (const char* name : kPages) {
    QWidget* page = f.find(name);
    faults += page_faults(f, page, QSize(1024, 768));
    if (f.window->minimumSizeHint().width() > 1024)
      faults << QString("%1: the window needs %2 pixels").arg(name).arg(f.window->minimumSizeHint().width());
    for (QLabel* label : page->findChildren<QLabel*>()) {
      const auto path = paths.find(label->objectName());
      if (path == paths.end() || !label->isVisible()) continue;
      const QString where = QString("%1/%2").arg(name, label->objectName());
      if (!dynamic_cast<ElidedLabel*>(label)) faults << where + ": no label that cuts its text";
      if (label->text() != path->second) faults << where + ": text " + label->text();
      if (label->textFormat() != Qt::PlainText) faults << where + ": not plain text";
      if (label->width() >= label->fontMetrics().horizontalAdvance(path->second))
        faults << where + QString(": %1 pixels wide, room for the whole text").arg(label->width());
      if (kavr_test::tooltip_shown(label) != path->second) faults << where + ": tooltip " + QToolTip::text();
    }
  }
  return faults;
}

// Relative luminance of a colour, as contrast ratios are reckoned.
double luminance(const QColor& c) {
  const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// The label Qt shows a tooltip in, while it shows one.
QLabel* tooltip_label() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "qtooltip_label" && w->isVisible()) return qobject_cast<QLabel*>(w);
  return nullptr;
}

// Where Qt placed the tooltip's label: its size at the position of its
// window's frame. Tooltips have no frame, but the offscreen platform gives
// every window one of 2 pixels, which Qt's placement does not count.
QRect tooltip_placed(const QLabel* tip) { return QRect(tip->frameGeometry().topLeft(), tip->size()); }

// What is wrong with the tooltip that `widget` shows at `at` for `text`.
QStringList tooltip_faults(QWidget* widget, QPoint at, const QString& text, const QString& where) {
  QStringList faults;
  const QString read = kavr_test::tooltip_shown(widget, at);
  QLabel* tip = tooltip_label();
  if (read != text || !tip) return faults << where + ": reads " + read;
  const QScreen* screen = QGuiApplication::screenAt(widget->mapToGlobal(at));
  if (!screen) return faults << where + ": not on a screen";
  const QRect area = screen->availableGeometry();
  const QRect shown = tooltip_placed(tip);
  if (!area.contains(shown))
    faults << QString("%1: %2 pixels wide at x = %3 of the screen").arg(where).arg(shown.width()).arg(shown.left() - area.left());
  const QFontMetrics metrics(tip->font());
  const QStringList lines = kavr_test::tooltip_shown_lines(tip->text()).split(QChar::LineSeparator);
  const int whole = metrics.horizontalAdvance(text);
  if (lines.size() == 1 && shown.width() < whole)
    faults << QString("%1: %2 pixels wide, its text %3").arg(where).arg(shown.width()).arg(whole);
  if (lines.size() > 1 && whole < area.width() / 2)
    faults << QString("%1: broken into %2 lines, its text %3 pixels wide").arg(where).arg(lines.size()).arg(whole);
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
  for (qsizetype k = 0; k + 1 < lines.size(); ++k) {
    if (lines[k].endsWith(' ')) continue;  // between words
    const QString word = lines[k].section(' ', -1) + lines[k + 1].section(' ', 0, 0);
    if (metrics.horizontalAdvance(word) <= widest) faults << QString("%1: broken inside \"%2\"").arg(where, word);
  }
  return faults;
}

// Each fault on a line of its own: the test's failure message would cut them.
void expect_none(const QStringList& faults) {
  for (const QString& fault : faults) qWarning().noquote() << fault;
  QVERIFY2(faults.isEmpty(), qPrintable(QString("%1 faults").arg(faults.size())));
}

}  // namespace

class LayoutTest : public QObject {
  Q_OBJECT

 public:
  // Offscreen, three screens apart from each other: Qt's own offscreen
  // screen of 800 x 800 first, then 1024 x 768 and 1920 x 1080.
  static void initMain() {
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
      qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" KAVR_TEST_DATA "/gui/three_screens.json");
  }

 private Q_SLOTS:
  void pagesWithAProjectOpen() {
    WindowFixture f;
    f.window->open_file_by_name(f.copy_project(KAVR_EXAMPLES "/two_regions.kzp", "coasts.kzp"));
    QStringList faults;
    for (const QSize size : kSizes)
      for (const char* page : {"TabSheetProject", "TabSheetGroupMaker", "TabSheetSettings", "TabSheetConfigKavrelin",
                               "TabSheeProjectWizard", "TabSheetImportData", "TabSheetSumStats"})
        faults += all_panel_faults(f, f.find(page), size);
    expect_none(faults);
  }

  void pagesWithNothingOpen() {
    WindowFixture f;
    QStringList faults;
    for (const QSize size : kSizes) faults += page_faults(f, f.find("TabSheetAbout"), size);
    expect_none(faults);
  }

  // A batch of many entries: its tree fills the height of its side of the page.
  void batchPage() {
    WindowFixture f;
    f.copy_project(KAVR_EXAMPLES "/two_regions.kzp", "coasts.kzp");
    std::string entries;
    for (int k = 0; k < 200; ++k) entries += "coasts.kzp\n";
    f.window->open_file_by_name(f.write_data("villages.kzb", entries));
    QStringList faults;
    for (const QSize size : kSizes) {
      faults += page_faults(f, f.find("TabSheetBatch"), size);
      auto* tree = f.find<QTreeWidget>("TreeViewBatch");
      const int page_height = f.find("TabSheetBatch")->height();
      if (tree->height() * 2 < page_height)
        faults << QString("the batch tree is %1 high on a page %2 high").arg(tree->height()).arg(page_height);
    }
    expect_none(faults);
  }

  // Paths of 189 characters in every label that shows one: the project, its
  // page, the batch's project being run, the helper programs, the new
  // project's name and the conversion's files; all in a folder whose name
  // looks like markup, beside a project whose title of 300 characters does
  // too. The window keeps to a screen 1024 pixels wide at every page; each
  // label draws its path cut in the middle, the title cut at its end, and
  // keeps it whole, as its text, in its tooltip and in what the window does
  // with it: the conversion's run file and the editor it starts on the new
  // project.
  void longPathsFit() {
    SteppedCore core;
    WindowFixture f(core.entry());
    const kavr_test::FinishAtEnd finish(core);
    const auto made = [](const std::string& path, const std::string& text) {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      TempFolder::write(path, text);
      return QString::fromStdString(path);
    };
    const std::string folder = f.data + "<b>bold folder/";
    std::string text = TempFolder::read(KAVR_EXAMPLES "/two_regions.kzp");
    const std::string example_title = "\"Coastal villages: control-region fragments\"";
    const QString title = long_title();
    text.replace(text.find(example_title), example_title.size(), "\"" + title.toStdString() + "\"");
    const QString project = made(long_path(folder, "coasts.kzp"), text);
    const QString editor = made(long_path(folder, "editor"), ""), browser = made(long_path(folder, "browser"), "");
    const QString skeleton = QString::fromStdString(long_path(folder, "skeleton.kzp"));
    std::filesystem::create_directories(QFileInfo(skeleton).path().toStdString());
    const QString source = made(long_path(folder, "lakes.grp"), ""), target = QString(source).replace(".grp", ".kzp");
    const QString distances = made(long_path(folder, "lakes.dis"), "");
    for (const QString& path : {project, editor, skeleton, source, distances})
      QCOMPARE(path.size(), static_cast<qsizetype>(kLongPath));

    f.window->open_file_by_name(project.toStdString());
    f.prompts.chosen_files = {editor, browser, source, distances};
    f.click("ButtonBrowseTextEditor");
    f.window->ButtonBrowseWebBrowserClick();  // its row is hidden
    f.prompts.saved_files = {skeleton};
    f.click("ButtonBrowseProjectOutlineName");
    f.find<QComboBox>("ComboBoxFormatSourceFile")->setCurrentIndex(5);  // Quenzal: its distance file too
    f.click("ButtonBrowseSourceFileName");
    f.click("ButtonBrowseAMOVADistMatrix");
    QCOMPARE(title.size(), 300);
    std::map<QString, QString> paths = {
        {"LabelProjectTitleOutput", title},
        {"LabelProjectFileNameInfo", project},
        {"LabelProjectFileOutput", project},
        {"LabelResultFileOutput", QString(project).replace("coasts.kzp", "coasts.res/coasts_main.htm")},
        {"LabelTextEditorLocation", editor},
        {"LabelWebBrowserLocation", browser},
        {"LabelNewOutlineProjectName", skeleton},
        {"LabelSourceInputFile", source},
        {"LabelQuenzalDistanceMatrix", distances},
        {"LabelTargetFileName", target}};
    expect_none(long_path_faults(f, paths));

    // A batch beside the project, being run: the batch page shows the project
    // being run, the project page the batch's first project.
    const QString batch = made(QFileInfo(project).path().toStdString() + "/villages.kzb", "coasts.kzp\n");
    f.window->open_file_by_name(batch.toStdString());
    f.click("ToolButtonStart");
    KAVR_TRY_COMPARE(f.label("LabelCurProjInBatch"), project);
    paths["LabelCurProjInBatch"] = project;
    expect_none(long_path_faults(f, paths));
    core.finish(1);
    KAVR_TRY_VERIFY(!f.window->has_worker());

    // The core that ran the batch runs the conversion at once.
    f.click("BitBtnTranslate");
    KAVR_TRY_VERIFY(!f.window->has_worker());
    for (const QString& path : {source, target, distances})
      QVERIFY2(core.run_file.find("\n" + path.toStdString() + "\n") != std::string::npos, core.run_file.c_str());
    f.click("ButtonCreateNewProject");
    QVERIFY(std::filesystem::exists(skeleton.toStdString()));
    f.click("ButtonEditProject");
    QCOMPARE(f.launcher.programs, (std::vector<QStringList>{{editor, skeleton}}));
  }

  // A title of 300 characters that looks like markup, cut at the end of its
  // label: at 1024 x 768, at the default size and maximised, the window
  // keeps its size while the project is open and after it is closed, asking
  // for no more width than with nothing open. The title and a sample's name
  // read as they are, in the label, the project tree and their tooltips.
  void aLongTitleLeavesTheWindowAsItWas() {
    WindowFixture f;
    const QString title = long_title();
    // Shown as a run names it, its two blanks one.
    const QString sample = "<i>north</i> & co";
    const std::string project =
        f.write_data("long.kzp", kavr_test::small_project(title.toStdString(), {"<i>north</i> &  co"}));
    auto* label = f.find<QLabel>("LabelProjectTitleOutput");
    auto* tree = f.find<QTreeWidget>("TreeViewProject");
    QStringList faults;
    for (const QSize size : kSizes) {
      const QString where = QString("at %1 x %2").arg(size.width()).arg(size.height());
      f.window->resize(size);
      QApplication::processEvents();
      const int least = f.window->minimumSizeHint().width();
      f.window->open_file_by_name(project);
      QApplication::processEvents();
      if (f.window->size() != size || f.window->minimumSizeHint().width() > std::min(1024, size.width()))
        faults << QString("%1 with the project open: %2 pixels wide, needs %3")
                      .arg(where).arg(f.window->width()).arg(f.window->minimumSizeHint().width());
      if (label->text() != title || label->textFormat() != Qt::PlainText) faults << where + ": title " + label->text();
      if (size.width() <= 1024 && label->width() >= label->fontMetrics().horizontalAdvance(title))
        faults << where + ": the title is not cut";
      if (kavr_test::tooltip_shown(label) != title) faults << where + ": title's tooltip " + QToolTip::text();
      QTreeWidgetItem* node = tree->topLevelItem(0)->child(0);
      if (node->text(0) != sample) faults << where + ": sample " + node->text(0);
      if (kavr_test::tooltip_read(node->toolTip(0)) != sample) faults << where + ": sample's tooltip " + node->toolTip(0);
      f.click("ToolButtonClose");
      QApplication::processEvents();
      if (f.window->size() != size || f.window->minimumSizeHint().width() != least)
        faults << QString("%1 after closing: %2 pixels wide, needs %3, %4 before")
                      .arg(where).arg(f.window->width()).arg(f.window->minimumSizeHint().width()).arg(least);
    }
    expect_none(faults);
  }

  // File > Recent projects with six paths of 189 characters that differ only
  // in their file names, one holding "&", and one whose file name alone is
  // 150 characters long, opened from the File menu with the window at x = 0,
  // 120 and 800 on screens 800, 1024 and 1920 pixels wide: the submenu stands
  // beside the File menu, within the screen. Each entry is whole where it
  // fits, else cut in its middle, its file name kept whole where the room
  // allows and cut in its middle too where it does not; the entries differ,
  // show "&" as it is (no mnemonic) and hold their whole paths in their
  // tooltips, which fit the screen; an entry opens its whole path.
  void recentMenuCutsLongPathsInTheMiddle() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 3) QSKIP("needs the three offscreen screens");
    WindowFixture f({}, false);
    const std::string folder = f.data + "<b>bold folder/";
    std::vector<std::string> paths;
    for (const char* name : {"coasts_1.kzp", "coasts_2.kzp", "coasts_3.kzp", "north & south.kzp", "lakes.kzb", "hills.kzp"})
      paths.push_back(long_path(folder, name));
    std::string long_name = "coasts";
    while (long_name.size() < 146) long_name += "_north_and_south";
    paths.push_back(folder + long_name.substr(0, 146) + ".kzp");
    std::string list = std::to_string(paths.size()) + "\n";
    for (const std::string& path : paths) {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      TempFolder::write(path, kavr_test::small_project("pop", {"s"}));
      list += path + "\n";
    }
    TempFolder::write(f.program + "recent_pro.txt", list);
    f.make_window();
    auto* file = f.find<QMenu>("MenuFile");
    auto* menu = f.find<QMenu>("MenuRecentProjects");
    QVERIFY(menu->toolTipsVisible());
    QStringList faults;
    for (QScreen* screen : screens) {
      const QRect area = screen->availableGeometry();
      for (const int x : {0, 120, 800}) {
        const QString at = QString("screen %1 wide, window at x = %2").arg(area.width()).arg(x);
        f.window->move(area.left() + x, area.top() + 40);
        QApplication::processEvents();
        f.window->menuBar()->setActiveAction(file->menuAction());
        KAVR_TRY_VERIFY(file->isVisible());
        file->setActiveAction(menu->menuAction());
        KAVR_TRY_VERIFY(menu->isVisible());
        const QRect shown = menu->geometry();
        const auto rect = [](const QRect& r) { return QString("%1..%2").arg(r.left()).arg(r.right()); };
        if (!area.contains(shown)) faults << QString("%1: the submenu at %2 leaves the screen").arg(at, rect(shown));
        if (shown.intersects(file->geometry()))
          faults << QString("%1: the submenu at %2 covers the File menu at %3").arg(at, rect(shown), rect(file->geometry()));
        QStringList captions;
        int widest = 0;  // the room an entry has, at least
        for (std::size_t k = 0; k < paths.size(); ++k) {
          captions << f.action(qPrintable(QString("Project%1").arg(k + 1)))->text().replace("&&", "&");
          widest = std::max(widest, menu->fontMetrics().horizontalAdvance(captions.back()));
        }
        for (std::size_t k = 0; k < paths.size(); ++k) {
          const QString path = QString::fromStdString(paths[k]);
          const QString name = "/" + QFileInfo(path).fileName();
          QAction* entry = f.action(qPrintable(QString("Project%1").arg(k + 1)));
          const QString caption = captions[static_cast<qsizetype>(k)];
          const QString where = QString("%1: entry %2 \"%3\"").arg(at).arg(k + 1).arg(entry->text());
          if (!QKeySequence::mnemonic(entry->text()).isEmpty()) faults << where + ": a mnemonic";
          if (caption != path && (caption.size() >= path.size() || !caption.startsWith(path.left(8))))
            faults << where + ": not cut in its middle";
          if (caption != path && !caption.endsWith(name) &&
              (!caption.endsWith(name.right(8)) || menu->fontMetrics().horizontalAdvance("\u2026" + name) <= widest))
            faults << where + ": its file name cut where it fits";
          if (kavr_test::tooltip_shown(menu, menu->actionGeometry(entry).center()) != path)
            faults << where + ": tooltip " + QToolTip::text();
          else if (!tooltip_label() || !area.contains(tooltip_placed(tooltip_label())))
            faults << where + ": its tooltip leaves the screen";
        }
        captions.removeDuplicates();
        if (captions.size() != static_cast<qsizetype>(paths.size()))
          faults << at + ": entries that look the same: " + captions.join(", ");
        QToolTip::hideText();
        menu->hide();
        file->hide();
        KAVR_TRY_VERIFY(!file->isVisible());
      }
    }
    expect_none(faults);
    f.trigger("Project4");
    QCOMPARE(f.window->project_path(), paths[3]);
  }

  // Tooltips of the user's texts on screens 800, 1024 and 1920 pixels wide:
  // a title of 278 characters without a blank (its label), the path of a
  // project in a folder whose name looks like markup and of its twin with
  // "&" (the path label), a sample's name of 300 characters with blanks that
  // looks like markup (the project tree) and a status line as long (the
  // status bar). Each reads as its text and stands within the screen; a
  // text that fits the screen is on one line as wide as the text, markup or
  // not; a longer one is broken between words, inside a word only where the
  // word alone is wider than a line.
  void tooltipsFitTheScreen() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 3) QSKIP("needs the three offscreen screens");
    WindowFixture f;
    QString title;
    while (title.size() < 278) title += "Coastal_villages_control_region_fragments_";
    title.truncate(278);
    QString sample = "<b>north</b> & co";
    while (sample.size() < 300) sample += " of the coast";
    sample.truncate(300);
    const QString status = QString(sample).replace("<b>north</b> & co", "Computations ended with errors");
    QStringList faults;
    for (const char* folder : {"mk/<b>bold folder/", "mk/&bold folder/"}) {
      const std::string project = f.write_data(std::string(folder) + "two_regions.kzp",
                                               kavr_test::small_project(title.toStdString(), {sample.toStdString()}));
      f.window->open_file_by_name(project);
      f.find<QStatusBar>("StatusBarKavrelin")->showMessage(status);
      auto* tree = f.find<QTreeWidget>("TreeViewProject");
      for (QScreen* screen : screens) {
        // The window at its default size, within the screen.
        const QRect area = screen->availableGeometry();
        f.window->resize(TMainFormKavrelin::kDefaultSize.boundedTo(area.size() - QSize(4, 32)));
        f.window->move(area.topLeft());
        QApplication::processEvents();
        const QRect node = tree->visualItemRect(tree->topLevelItem(0)->child(0));
        const struct {
          QWidget* widget;
          QPoint at;
          QString text;
        } tips[] = {{f.find("LabelProjectTitleOutput"), QPoint(2, 2), title},
                    {f.find("LabelProjectFileNameInfo"), QPoint(2, 2), QString::fromStdString(project)},
                    {tree->viewport(), node.center(), sample},
                    {f.find("StatusBarKavrelin"), QPoint(2, 2), status}};
        for (const auto& tip : tips) {
          const QString where = QString("%1 on a screen %2 wide").arg(name_of(tip.widget)).arg(screen->size().width());
          faults += tooltip_faults(tip.widget, tip.at, tip.text, where);
        }
      }
    }
    expect_none(faults);
  }

  // A batch whose entries are paths of 162 characters: on the batch page and
  // on the project page, at 1024 x 768, each entry is cut in its middle (its
  // file name in sight), not scrolled to, and its tooltip holds it whole.
  void batchEntriesCutInTheMiddle() {
    WindowFixture f;
    std::string entries;
    QStringList captions;
    for (int k = 1; k <= 3; ++k) {
      const std::string name = "/coasts_" + std::to_string(k) + ".kzp";
      std::string entry = "<b>bold folder/";
      while (entry.size() + 2 * name.size() + 23 < 162) entry += "population_survey_2024/";
      entry += std::string(162 - entry.size() - name.size(), 'd') + name;
      f.write_data(entry, kavr_test::small_project("pop", {"s"}));
      entries += entry + "\n";
      captions << QString("%1 : ").arg(k) + QString::fromStdString(entry);
    }
    f.window->open_file_by_name(f.write_data("villages.kzb", entries));
    QStringList faults;
    for (const auto& [page, name] : {std::pair{"TabSheetBatch", "TreeViewBatch"}, {"TabSheetProject", "TreeViewProject"}}) {
      faults += page_faults(f, f.find(page), QSize(1024, 768));
      auto* tree = f.find<QTreeWidget>(name);
      if (tree->textElideMode() != Qt::ElideMiddle) faults << QString("%1: not cut in the middle").arg(name);
      if (tree->horizontalScrollBar()->maximum() > 0) faults << QString("%1: scrolls sideways").arg(name);
      QTreeWidgetItem* top = tree->topLevelItem(0);
      for (int k = 0; k < top->childCount(); ++k) {
        QTreeWidgetItem* entry = top->child(k);
        const QRect shown = tree->visualItemRect(entry);
        const QString where = QString("%1: \"%2\"").arg(name, entry->text(0));
        if (entry->text(0) != captions.value(k)) faults << where + ": not the entry";
        if (shown.width() >= tree->fontMetrics().horizontalAdvance(entry->text(0))) faults << where + ": not cut";
        if (kavr_test::tooltip_shown(tree->viewport(), shown.center()) != captions.value(k))
          faults << where + ": tooltip " + QToolTip::text();
      }
    }
    expect_none(faults);
  }

  // A disabled tool button's picture is drawn in light grey only: its
  // darkest point, over the tool bar's background, is lighter than mid grey.
  void disabledToolButtonsLookGreyed() {
    WindowFixture f;
    QStringList faults;
    for (QToolButton* button : f.find("ToolBarKavrelinMain")->findChildren<QToolButton*>()) {
      if (!button->objectName().startsWith("ToolButton")) continue;  // the tool bar's own overflow button
      const QColor background = button->palette().color(QPalette::Window);
      const QImage picture = button->icon().pixmap(button->iconSize(), QIcon::Disabled).toImage();
      int darkest = 255;
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
          const QColor c = picture.pixelColor(x, y);
          const double a = c.alphaF();
          const double shown = a * qGray(c.rgb()) + (1.0 - a) * qGray(background.rgb());
          darkest = std::min(darkest, static_cast<int>(shown));
        }
      if (darkest < 128) faults << QString("%1: darkest grey %2 when disabled").arg(button->objectName()).arg(darkest);
    }
    expect_none(faults);
  }

  // The bar as a paused run leaves it, at every percentage: each pixel of
  // the caption is darker than what lies under it, the fill or the empty
  // part (no digit drawn light on the fill and dark beside it), and its
  // darkest pixels stand out by a contrast of 4.5 at least.
  void progressCaptionLegible() {
    WindowFixture f;
    QProgressBar* bar = f.progress();
    bar->setTextVisible(true);
    QStringList faults;
    for (int percent = 0; percent <= 100; ++percent) {
      bar->setValue(percent);
      bar->setFormat("");
      const QImage under = bar->grab().toImage();
      bar->setFormat(QString("%1 % done").arg(percent));
      const QImage drawn = bar->grab().toImage();
      int lighter = 0;
      double contrast = 1.0;
      for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
          const double text = luminance(drawn.pixelColor(x, y)), behind = luminance(under.pixelColor(x, y));
          if (text > behind) ++lighter;
          contrast = std::max(contrast, (behind + 0.05) / (text + 0.05));
        }
      if (lighter > 0) faults << QString("%1 %: %2 pixels of the caption lighter than behind them").arg(percent).arg(lighter);
      if (contrast < 4.5) faults << QString("%1 %: contrast %2 at most").arg(percent).arg(contrast);
    }
    expect_none(faults);
  }

  void dialogs() {
    WindowFixture f;
    QStringList faults;
    f.prompts.on_modal = [&faults](QDialog* dialog) { faults += dialog_faults(dialog, dialog->objectName()); };
    f.trigger("MenuAboutKavrelin");
    f.find<QCheckBox>("CheckBoxHandlingUnknownGamPhase")->setChecked(true);
    f.prompts.on_modal = [&faults](QDialog* dialog) {
      faults += dialog_faults(dialog, "unphased-data dialog");
      QTest::mouseClick(dialog->findChild<QAbstractButton*>("RadioButtonGeneratePhasedKavrelinFiles"), Qt::LeftButton);
      QVERIFY(dialog->findChild<QGroupBox*>("GroupBoxGSPOptions")->isVisibleTo(dialog));
      faults += dialog_faults(dialog, "unphased-data dialog with the GSP options");
      QTest::mouseClick(dialog->findChild<QAbstractButton*>("RadioButtonNormalHandlingOfUnphasedData"), Qt::LeftButton);
    };
    f.window->open_file_by_name(f.write_data("unphased.kzp", kUnphased));
    QCOMPARE(f.prompts.modal_forms, (std::vector<QString>{"AboutBox", "FormHandlingUnphasedData"}));
    expect_none(faults);
  }
};

QTEST_MAIN(LayoutTest)
#include "layout_qtest.moc"
