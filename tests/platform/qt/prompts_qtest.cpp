// The real file dialogs start in the folder the window names, not in the
// process's current folder; the save dialog proposes the file name given and
// asks before it chooses a file that exists, unless its caller asks instead.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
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
};

QTEST_MAIN(PromptsTest)
#include "prompts_qtest.moc"
