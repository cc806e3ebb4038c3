// The programs the window starts get the default action of SIGXFSZ back:
// the window makes a file-size limit a write error for itself (see
// platform/core/file_size_limit.h), and a text editor or a browser it starts
// must still be ended by its own limit as usual. Each program started here
// reports the signals it ignores (the line "SigIgn:" of /proc/self/status)
// through the launch path the window uses: QProcess for an editor, the
// desktop's opener (xdg-open, found on PATH) for a page. SIGUSR2 is ignored
// here on purpose: the programs keep it ignored, which shows that the report
// tells an inherited SIG_IGN.
#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <string>

#include "platform/core/file_size_limit.h"
#include "platform/qt/launcher.h"
#include "support/temp_folder.h"

namespace {

constexpr unsigned long long kFileSizeSignal = 1ULL << (SIGXFSZ - 1);
constexpr unsigned long long kUserSignal2 = 1ULL << (SIGUSR2 - 1);

// The shell command (its file as $0) that writes the SigIgn line of the
// program it becomes.
const char* const kReport = "exec grep ^SigIgn: /proc/self/status >\"$0\"";

// The signals ignored by the program that wrote its SigIgn line into `path`;
// -1 until the line is there whole.
long long ignored_signals(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray line = file.readAll();
  if (!line.startsWith("SigIgn:") || !line.endsWith('\n')) return -1;
  bool ok = false;
  const unsigned long long mask = line.mid(7).trimmed().toULongLong(&ok, 16);
  return ok ? static_cast<long long>(mask) : -1;
}

}  // namespace

class LauncherTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    platform::make_file_size_limit_a_write_error();  // as the window does first
    std::signal(SIGUSR2, SIG_IGN);
  }

  // A text editor, as open_in_text_editor starts it.
  void aProgramStartedGetsTheDefaultBack() {
    kavr_test::TempFolder tmp;
    const QString report = QString::fromStdString(tmp.at("status"));
    platform_qt::DesktopLauncher launcher;
    QVERIFY(launcher.start_program("/bin/sh", {"-c", kReport, report}));
    QTRY_VERIFY_WITH_TIMEOUT(ignored_signals(report) >= 0, KAVR_STATE_WAIT_MS);
    const auto ignored = static_cast<unsigned long long>(ignored_signals(report));
    QVERIFY2(ignored & kUserSignal2, "the report does not tell an inherited SIG_IGN");
    QVERIFY2(!(ignored & kFileSizeSignal), "SIGXFSZ is ignored in the program started");
  }

  // A page or a document, through the desktop. The offscreen platform of the
  // ctest runs opens nothing; CI runs this test on X too.
  void aPageOpenedGetsTheDefaultBack() {
    kavr_test::TempFolder tmp;
    const QString report = QString::fromStdString(tmp.at("status"));
    const QString opener = QString::fromStdString(tmp.at("bin/xdg-open"));
    QVERIFY(QDir().mkpath(QString::fromStdString(tmp.at("bin"))));
    kavr_test::TempFolder::write(opener.toStdString(),
                                 "#!/bin/sh\nexec grep ^SigIgn: /proc/self/status >'" + report.toStdString() + "'\n");
    QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    kavr_test::TempFolder::write(tmp.at("page.htm"), "<html></html>\n");
    // The platform looks for its opener once, at the first page it opens.
    qputenv("PATH", QString::fromStdString(tmp.at("bin")).toLocal8Bit() + ":" + qgetenv("PATH"));
    platform_qt::DesktopLauncher launcher;
    if (!launcher.open_url(QUrl::fromLocalFile(QString::fromStdString(tmp.at("page.htm")))))
      QSKIP("this platform opens no pages (offscreen); CI runs this test on X");
    QTRY_VERIFY_WITH_TIMEOUT(ignored_signals(report) >= 0, KAVR_STATE_WAIT_MS);
    const auto ignored = static_cast<unsigned long long>(ignored_signals(report));
    QVERIFY2(ignored & kUserSignal2, "the report does not tell an inherited SIG_IGN");
    QVERIFY2(!(ignored & kFileSizeSignal), "SIGXFSZ is ignored in the program the desktop started");
  }
};

QTEST_MAIN(LauncherTest)
#include "launcher_qtest.moc"
