// The captions of menu entries that name files and the tooltips of the
// user's texts, measured with the real fonts on Qt's offscreen screen (800
// pixels wide).
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QToolTip>

#include "gui/window/plain_text.h"
#include "support/window_fixture.h"

namespace {

QString repeated(const QString& part, qsizetype size) {
  QString text;
  while (text.size() < size) text += part;
  text.truncate(size);
  return text;
}

}  // namespace

class PlainTextTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // A path is whole where it fits, else cut in its middle to the width: its
  // file name whole where it fits beside the start of the path and the
  // ellipsis, else cut in its middle too; every "&" is doubled.
  void fileMenuCaptions() {
    const QFontMetrics metrics(QGuiApplication::font());
    const QString folder = "/home/me/" + repeated("population_survey_2024/", 120);
    const QString long_name = repeated("north_and_south_", 90) + ".kzp";
    const struct {
      QString path;
      int width;
      bool name_whole;  // the file name fits beside the ellipsis
    } cases[] = {
        {"/home/me/coasts.kzp", 400, true},
        {folder + "coasts_1.kzp", 300, true},
        {folder + "north & south.kzp", 300, true},
        {"/home/me/" + long_name, 200, false},
        {"/d/" + repeated("survey/", 70) + repeated("coasts_", 42) + ".kzp", 400, true},  // a middle cut falls in the name
        {"C:\\data\\" + repeated("survey\\", 40) + "lakes.kzb", 250, true},
        {repeated("coasts_", 60) + ".kzp", 200, false},  // no folder
    };
    for (const auto& c : cases) {
      const QString caption = file_menu_caption(c.path, metrics, c.width);
      const QString shown = QString(caption).replace("&&", "&");
      const QString name = c.path.mid(std::max(c.path.lastIndexOf('/'), c.path.lastIndexOf('\\')));
      const QByteArray where = (c.path.left(30) + "... at " + QString::number(c.width)).toUtf8();
      QVERIFY2(metrics.horizontalAdvance(shown) <= c.width, where);
      QCOMPARE(caption.count("&&"), c.path.count('&'));
      if (metrics.horizontalAdvance(c.path) <= c.width) {
        QCOMPARE(shown, c.path);
        continue;
      }
      QVERIFY2(shown.size() < c.path.size() && shown.startsWith(c.path.left(2)), where);
      QVERIFY2(shown.endsWith(c.name_whole ? name : c.path.right(4)), where);
      if (!c.name_whole) QVERIFY2(!shown.endsWith(name), where);
    }
  }

  // A text that fits the screen is kept as it is, shown as it is; one too
  // wide is broken into lines that fit, between words where it has blanks
  // (a path that fits a line kept whole), anywhere in a word without; its
  // own lines stay. Each reads back as the text.
  void fittedTooltips() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QFontMetrics metrics(QToolTip::font());
    const int room = screen->availableGeometry().width();
    const struct {
      QString text;
      qsizetype lines;  // at least
      bool between_words;
    } cases[] = {
        {"/home/me/coasts.kzp", 1, true},
        {"/home/mk/<b>bold folder/two_regions.kzp", 1, true},
        {repeated("Coastal_villages_control_region_fragments_", 278), 2, false},
        {"<i>Big</i> & small" + repeated(" of the coast", 300), 2, true},
        // Paths that fit a line are kept whole: never broken after a "/".
        {repeated("see the log file /home/me/population_survey/north_coast/Kavrelin_log.txt; ", 2000), 2, true},
        {repeated("first line ", 200) + "\n" + repeated("second ", 200), 4, true},
        {repeated("\u05e9\u05dc\u05d5\u05dd \U0001F600 ", 300), 2, true},
    };
    for (const auto& c : cases) {
      const QString tooltip = fitted_tooltip(c.text, screen);
      const QByteArray where = c.text.left(40).toUtf8();
      QCOMPARE(tooltip_text(tooltip), c.text);
      QCOMPARE(kavr_test::tooltip_read(tooltip), c.text);
      const QStringList own = kavr_test::tooltip_shown_lines(tooltip).split('\n');
      QCOMPARE(own.size(), c.text.count('\n') + 1);
      qsizetype count = 0;
      for (const QString& paragraph : own) {
        const QStringList broken = paragraph.split(QChar::LineSeparator);
        count += broken.size();
        for (const QString& line : broken) QVERIFY2(metrics.horizontalAdvance(line) < room, where);
        if (c.between_words)
          for (qsizetype k = 0; k + 1 < broken.size(); ++k) QVERIFY2(broken[k].endsWith(' '), where);
      }
      QVERIFY2(count >= c.lines, where);
      if (count == 1 && !Qt::mightBeRichText(c.text)) QCOMPARE(tooltip, c.text);
    }
  }
};

QTEST_MAIN(PlainTextTest)
#include "plain_text_qtest.moc"
