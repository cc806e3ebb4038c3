// Breaking a text the window shows to fit a width (see text_breaks.h).
#include "platform/qt/text_breaks.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

namespace platform_qt {

bool is_blank(QChar c) { return c.isSpace() && c != QChar::Nbsp && c != QChar(0x2007) && c != QChar(0x202F); }

QStringList word_pieces(const QString& word, const QFont& font, qreal width) {
  QStringList pieces;
  QTextLayout layout(word, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    pieces << word.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  return pieces;
}

QString long_words_broken(const QString& text, const QFont& font, qreal width) {
  const QFontMetricsF metrics(font);
  QString broken;
  for (qsizetype at = 0; at < text.size();) {
    qsizetype end = at;
    while (end < text.size() && !is_blank(text[end])) ++end;
    const QString word = text.mid(at, end - at);
    const bool too_wide = metrics.horizontalAdvance(word) > width;
    broken += too_wide ? word_pieces(word, font, width).join(QChar::LineSeparator) : word;
    for (at = end; at < text.size() && is_blank(text[at]); ++at) broken += text[at];
  }
  return broken;
}

}  // namespace platform_qt
