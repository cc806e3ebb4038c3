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

// `text` with every word wider than `width` pixels in `font` broken into
// such pieces by line separators (U+2028), so that a label that wraps its
// text at blanks shows every part of it; the rest stays as it is.
QString long_words_broken(const QString& text, const QFont& font, qreal width);

}  // namespace platform_qt
