// Where a text the window shows (a tooltip, a message box) is broken to fit
// a width: between words, and inside a word (a path, say) only where the
// word alone is wider than a line, after its last boundary that fits (a "/"
// of a path), else where the line is full.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace platform_qt {

// Where a line may be broken: a blank, but not one that keeps its words
// together (no-break spaces).
bool is_blank(QChar c);

// The pieces of `word` no wider than `width` pixels in `font`, where the
// word alone is wider.
QStringList word_pieces(const QString& word, const QFont& font, qreal width);

// The lines of `paragraph` no wider than `width` pixels in `font` (a blank
// at a line's end aside): broken after the last blank that fits, each line
// keeping the blank after its last word; inside a word only where the word
// alone is wider than a line. A word that fits a line is never broken, so
// a path that fits stays whole on one.
QStringList fitted_lines(const QString& paragraph, const QFont& font, qreal width);

// `text` with its paragraphs (its own lines) broken into fitted_lines()
// by line separators (U+2028); a text whose lines all fit stays as it is.
QString broken_to_fit(const QString& text, const QFont& font, qreal width);

}  // namespace platform_qt
