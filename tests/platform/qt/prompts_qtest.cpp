// The real file dialogs start in the folder the window names, not in the
// process's current folder; the save dialog proposes the file name given and
// asks before it chooses a file that exists, unless its caller asks instead.
// A message box shows its text as it is, also where it looks like markup.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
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
};

// What the next message box shows once it is up; it is then answered.
void answer_next_box(SeenBox& seen, QMessageBox::StandardButton answer) {
  QTimer::singleShot(0, [&seen, answer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return answer_next_box(seen, answer);
    seen.text = box->text();
    seen.format = box->textFormat();
    box->button(answer)->click();
  });
}

}  // namespace

class PromptsTest : public QObject {
  Q_OBJECT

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
};

QTEST_MAIN(PromptsTest)
#include "prompts_qtest.moc"
