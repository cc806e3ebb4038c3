// Breaking a text the window shows to fit a width (see text_breaks.h).
#include "platform/qt/text_breaks.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

namespace platform_qt {

// QChar::isSpace() also holds for U+00A0, U+2007 and U+202F, so these no-break spaces are ruled
// out by hand; a tab still counts as a blank.
bool is_blank(QChar c) { return c.isSpace() && c != QChar::Nbsp && c != QChar(0x2007) && c != QChar(0x202F); }

QStringList word_pieces(const QString& word, const QFont& font, qreal width) {
  QStringList pieces;
  QTextLayout layout(word, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width decides how many characters the line takes, so it is set before the start and
    // length are read.
    line.setLineWidth(width);
    pieces << word.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  return pieces;
}

QStringList fitted_lines(const QString& paragraph, const QFont& font, qreal width) {
  const QFontMetricsF metrics(font);
  const auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) <= width; };
  QStringList lines;
  QString line;
  for (qsizetype at = 0; at < paragraph.size();) {
    qsizetype end = at;
    while (end < paragraph.size() && !is_blank(paragraph[end])) ++end;
    const QString word = paragraph.mid(at, end - at);
    if (!word.isEmpty() && !line.isEmpty() && !fits(line + word)) {
      lines << line;
      line.clear();
    }
    if (!word.isEmpty() && line.isEmpty() && !fits(word)) {
      QStringList pieces = word_pieces(word, font, width);
      // The last piece stays open, so that the blanks and words after it can still join its line.
      line = pieces.isEmpty() ? word : pieces.takeLast();
      lines << pieces;
    } else {
      line += word;
    }
    // A blank after the line's last word hangs past its end, as Qt lets it;
    // more blanks beyond that begin the next line.
    for (at = end; at < paragraph.size() && is_blank(paragraph[at]); ++at) {
      // The line is measured without the new blank. At width 50 a line of 48 pixels takes a blank
      // of 4 and grows to 52; the next blank finds it too wide and begins a new line.
      if (!line.isEmpty() && !fits(line)) {
        lines << line;
        line.clear();
      }
      line += paragraph[at];
    }
  }
  // The last line is added even when empty, so an empty paragraph gives one empty line and
  // broken_to_fit() keeps it.
  lines << line;
  return lines;
}

QString broken_to_fit(const QString& text, const QFont& font, qreal width) {
  QStringList paragraphs = text.split(QLatin1Char('\n'));
  for (QString& paragraph : paragraphs) paragraph = fitted_lines(paragraph, font, width).join(QChar::LineSeparator);
  return paragraphs.join(QLatin1Char('\n'));
}

}  // namespace platform_qt
