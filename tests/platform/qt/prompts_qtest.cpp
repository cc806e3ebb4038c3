// The real file dialogs start in the folder the window names, not in the
// process's current folder; the save dialog proposes the file name given and
// asks before it chooses a file that exists, unless its caller asks instead.
// A message box shows its text as it is, also where it looks like markup, and
// breaks a word too wide for its lines instead of cutting it, a path that fits
// a line never; a text taller than its screen allows scrolls inside the box,
// which stays on the screen with its buttons.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "platform/qt/prompts.h"
#include "support/temp_folder.h"

namespace {

struct Seen {
  QString folder;
  QStringList selected;
  bool asks_before_replacing = false;
};

// What the next file dialog shows once it is up; it is then cancelled.
void cancel_next_dialog(Seen& seen) {
  QTimer::singleShot(0, [&seen] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return cancel_next_dialog(seen);
    seen.folder = dialog->directory().absolutePath();
    seen.selected = dialog->selectedFiles();
    seen.asks_before_replacing = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    dialog->reject();
  });
}

struct SeenBox {
  QString text;
  Qt::TextFormat format = Qt::AutoText;
  QFont font;            // of the label that shows the text
  int label_width = 0;   // the room for the text's lines there
  bool label_wraps = false;  // Qt breaks the text's lines where it sees fit
  int box_width = 0;
  int screen_width = 0;  // the room its screen has
  QRect box_frame;       // on the screen, frame included
  QRect screen_room;     // the screen's available geometry
  QRect answer_button;   // on the screen
  QRect text_shown;      // the part of the text's label in view, on the screen
  QRect text_whole;      // the whole label, on the screen
};

// What the next message box shows once it is up; it is then answered.
void answer_next_box(SeenBox& seen, QMessageBox::StandardButton answer) {
  QTimer::singleShot(0, [&seen, answer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return answer_next_box(seen, answer);
    seen.text = box->text();
    seen.format = box->textFormat();
    if (const auto* label = box->findChild<QLabel*>("qt_msgbox_label")) {
      seen.font = label->font();
      seen.label_width = label->contentsRect().width();
      seen.label_wraps = label->wordWrap();
    }
    seen.box_width = box->frameGeometry().width();
    seen.screen_width = box->screen()->availableGeometry().width();
    seen.box_frame = box->frameGeometry();
    seen.screen_room = box->screen()->availableGeometry();
    QAbstractButton* button = box->button(answer);
    seen.answer_button = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    if (const auto* label = box->findChild<QLabel*>("qt_msgbox_label")) {
      seen.text_whole = QRect(label->mapToGlobal(QPoint(0, 0)), label->size());
      const QRect visible = label->visibleRegion().boundingRect();
      seen.text_shown = QRect(label->mapToGlobal(visible.topLeft()), visible.size());
    }
    button->click();
  });
}

}  // namespace

class PromptsTest : public QObject {
  Q_OBJECT

 public:
  // Offscreen, three screens apart from each other: Qt's own offscreen
  // screen of 800 x 800 first, then 1024 x 768 and 1920 x 1080.
  static void initMain() {
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
      qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" KAVR_TEST_DATA "/gui/three_screens.json");
  }

 private Q_SLOTS:
  void dialogsStartInTheFolderGiven() {
    kavr_test::TempFolder tmp;
    const QString elsewhere = QString::fromStdString(tmp.at("elsewhere"));
    const QString data = QString::fromStdString(tmp.at("data"));
    QDir().mkpath(elsewhere);
    QDir().mkpath(data);
    QDir::setCurrent(elsewhere);
    platform_qt::DesktopPrompts prompts;

    Seen open;
    cancel_next_dialog(open);
    QCOMPARE(prompts.open_file_name(nullptr, "Open", "Kavrelin settings file (*.kzs)", data), QString());
    QCOMPARE(open.folder, data);

    for (const bool caller_asks : {false, true}) {
      Seen save;
      cancel_next_dialog(save);
      QCOMPARE(prompts.save_file_name(nullptr, "Save", "Kavrelin setting files (*.kzs)", "kzs", data + "/run1.kzs",
                                      data, caller_asks),
               QString());
      QCOMPARE(save.folder, data);
      QCOMPARE(save.selected, QStringList{data + "/run1.kzs"});
      QCOMPARE(save.asks_before_replacing, !caller_asks);
    }
  }

  void boxesShowTheirTextAsItIs() {
    platform_qt::DesktopPrompts prompts;
    const QString text = "<b>bold folder/x.kzp already exists.\nDo you want to replace it?";
    SeenBox informed, asked;
    answer_next_box(informed, QMessageBox::Ok);
    prompts.inform(nullptr, "Kavrelin", text);
    answer_next_box(asked, QMessageBox::Yes);
    QVERIFY(prompts.ask(nullptr, "Kavrelin", text));
    for (const SeenBox& seen : {informed, asked}) {
      QCOMPARE(seen.text, text);
      QCOMPARE(seen.format, Qt::PlainText);
    }
  }

  // A word wider than a line of the box (a path with a long folder name) is
  // broken as a tooltip breaks it, after its last "/" that fits, else where
  // the line is full: no part of it is cut, and the box fits its screen. The
  // rest of the text wraps at its blanks.
  void aLongPathSegmentIsBrokenNotCut() {
    platform_qt::DesktopPrompts prompts;
    const QString path = "/home/me/" + QString(300, 'x') + "/" + QString(20, 'y') + "/p.kzp";
    const QString text = "Cannot update the project \"" + path + "\": its folder cannot be opened.\nShort words stay.";
    SeenBox seen;
    answer_next_box(seen, QMessageBox::Ok);
    prompts.inform(nullptr, "Kavrelin", text);
    QCOMPARE(QString(seen.text).remove(QChar::LineSeparator), text);
    QVERIFY(seen.text.contains(QString(20, 'y') + "/p.kzp\": its"));
    QVERIFY(seen.text.contains(QString("/") + QChar::LineSeparator + QString(20, 'y')));
    const QFontMetrics metrics(seen.font);
    for (const QString& word : QString(seen.text).replace(QChar::LineSeparator, ' ').split(QRegularExpression("\\s")))
      QVERIFY2(metrics.horizontalAdvance(word) <= seen.label_width, qPrintable(word));
    QVERIFY(seen.box_width <= seen.screen_width);
  }

  // A path that fits a line of the box stays whole on it, on screens 800,
  // 1024 and 1920 pixels wide: the box's lines are those its text was broken
  // into, between words, and Qt breaks none of them again, as it would after
  // any "/" of a path ("/home/me/" on one line, "population_survey/" on the
  // next).
  void aPathThatFitsALineStaysWhole() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 3) QSKIP("needs the three offscreen screens");
    platform_qt::DesktopPrompts prompts;
    const QString folder = "/home/me/population_survey/north_coast/gone/";
    const QString text = "The settings were not saved into \"" + folder + "p.kzs\": its folder \"" + folder +
                         "\" cannot be opened (No such file or directory).\n\nUntick \"Use associated settings\" "
                         "(Options menu) to run what the panels show with the interface settings, or put the folder \"" +
                         folder + "\" back, and press Start again.";
    for (QScreen* screen : screens) {
      const QByteArray where = "on a screen " + QByteArray::number(screen->size().width()) + " wide";
      QWidget parent;
      parent.setGeometry(QRect(screen->geometry().topLeft() + QPoint(20, 40), QSize(300, 200)));
      parent.show();
      SeenBox seen;
      answer_next_box(seen, QMessageBox::Ok);
      prompts.inform(&parent, "Kavrelin", text);
      QCOMPARE(seen.screen_width, screen->availableGeometry().width());
      QCOMPARE(QString(seen.text).remove(QChar::LineSeparator), text);
      QVERIFY2(!seen.label_wraps, where);
      const QStringList lines = seen.text.split(QRegularExpression("[\n\u2028]"));
      QVERIFY2(lines.size() > 3, where);
      qsizetype whole = 0;
      const QFontMetrics metrics(seen.font);
      for (const QString& line : lines) {
        whole += line.count(folder);
        QVERIFY2(metrics.horizontalAdvance(line.trimmed()) <= seen.label_width, where + ": " + line.toUtf8());
      }
      QVERIFY2(whole == 3, where);
    }
  }

  // Three sentences about paths of 390 bytes on a screen of 1024 x 768: the
  // box stands on the screen with its button, whatever the length of its
  // text; a text taller than the screen allows scrolls in the box, whole.
  void aLongTextKeepsTheBoxOnTheScreen() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 3) QSKIP("needs the three offscreen screens");
    QScreen* screen = screens[1];
    QCOMPARE(screen->size(), QSize(1024, 768));
    QString path = "/home/me";
    while (path.size() < 384) path += "/survey_" + QString::number(path.size()) + "_north_coast";
    path = path.left(384) + "/p.kzp";
    QCOMPARE(path.size(), 390);
    const QString text = "The settings were not saved into \"" + path + "\": this user may not write it (Permission "
                         "denied). The file is left unchanged.\n\nThe project \"" + path + "\" names a settings file \"" +
                         path + "\" that cannot be read.\n\nPut the folder \"" + path + "\" back, or open the project \"" +
                         path + "\" again.";
    platform_qt::DesktopPrompts prompts;
    for (const bool asked : {false, true}) {
      QWidget parent;
      parent.setGeometry(QRect(screen->geometry().topLeft() + QPoint(20, 40), QSize(300, 200)));
      parent.show();
      SeenBox seen;
      answer_next_box(seen, asked ? QMessageBox::Yes : QMessageBox::Ok);
      if (asked)
        QVERIFY(prompts.ask(&parent, "Kavrelin", text));
      else
        prompts.inform(&parent, "Kavrelin", text);
      const QByteArray sizes = QByteArray::number(seen.box_frame.width()) + " x " +
                               QByteArray::number(seen.box_frame.height());
      QCOMPARE(seen.screen_room, screen->availableGeometry());
      QVERIFY2(seen.screen_room.contains(seen.box_frame), sizes);
      QVERIFY2(seen.box_frame.contains(seen.answer_button), sizes);
      QCOMPARE(QString(seen.text).remove(QChar::LineSeparator), text);
      const QFontMetrics metrics(seen.font);
      for (const QString& line : seen.text.split(QRegularExpression("[\n\u2028]")))
        QVERIFY2(metrics.horizontalAdvance(line.trimmed()) <= seen.label_width, line.toUtf8());
      // The label holds the whole text; the box shows what fits and scrolls.
      QVERIFY2(seen.box_frame.contains(seen.text_shown), sizes);
      QVERIFY2(seen.text_whole.height() > seen.text_shown.height(), sizes);
      QCOMPARE(seen.text_whole.width(), seen.text_shown.width());
      QVERIFY(seen.text_shown.height() > seen.screen_room.height() / 3);
      // As the window measures it.
      const QSize measured = platform_qt::informed_box_size(&parent, "Kavrelin", text);
      QVERIFY2(measured.height() <= 768 && measured.width() <= 1024, sizes);
    }
  }
};

QTEST_MAIN(PromptsTest)
#include "prompts_qtest.moc"
