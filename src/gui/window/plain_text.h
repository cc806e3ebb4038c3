// Texts that come from the user's files and from the core (project titles,
// sample names, paths, the run's status) are shown as they are, whatever
// characters they hold: never read as markup, never taken for a mnemonic.
// Labels that show them are plain-text labels; their tooltips and the
// captions of menu entries go through these helpers.
#pragma once

#include <QFontMetrics>
#include <QString>
#include <QTextDocument>

// A tooltip that shows `text` as it is. Qt reads a tooltip as markup when
// it looks like some (a tag, or "&lt;", on its first line): such a text is
// escaped, its blanks and lines kept as they are; a long one is wrapped, as
// Qt wraps a plain tooltip wider than the screen.
inline QString plain_tooltip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// The caption of a menu entry that names a file: cut in its middle to
// `width` pixels, so that the file name stays in sight, and every "&" shown
// as one.
inline QString file_menu_caption(const QString& path, const QFontMetrics& metrics, int width) {
  QString caption = metrics.elidedText(path, Qt::ElideMiddle, width);
  caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return caption;
}
