// Texts that come from the user's files and from the core (project titles,
// sample names, paths, the run's status) are shown as they are, whatever
// characters they hold: never read as markup, never taken for a mnemonic.
// Labels that show them are plain-text labels; their tooltips and the
// captions of menu entries go through these helpers.
#pragma once

#include <QFontMetrics>
#include <QPoint>
#include <QRect>
#include <QString>

class QScreen;
class QWidget;

// A tooltip that shows `text` as it is. Qt reads a tooltip as markup when
// it looks like some (a tag, or "&lt;", on its first line): such a text is
// escaped, its blanks and lines kept as they are. This is the form a widget
// keeps; watch_tooltips() shows it fitted to the screen.
QString plain_tooltip(const QString& text);

// The text that a tooltip made by plain_tooltip() or fitted_tooltip() shows,
// without the breaks that fitted it to a screen.
QString tooltip_text(const QString& tooltip);

// `text` as a tooltip on `screen`, shown as it is: on one line where it fits
// the screen, else in lines no wider than the screen nor than eighty average
// characters, broken between words, and inside a word only where the word
// alone is wider than a line. A text that looks like markup is broken as the
// same text without it. Each break is a line separator (U+2028) added to
// the text; the text's own lines stay as they are.
QString fitted_tooltip(const QString& text, const QScreen* screen);

// Shows `text` as a tooltip at the global point `at`, fitted to the screen
// there; it goes when the pointer leaves `rect` of `widget` (if not empty).
void show_fitted_tooltip(const QPoint& at, const QString& text, QWidget* widget, const QRect& rect = QRect());

// Makes `widget` show its tooltip fitted to the screen: the widget's own
// (kept as plain_tooltip() makes it), or, for the viewport of an item view,
// that of the item under the pointer.
void watch_tooltips(QWidget* widget);

// The caption of a menu entry that names a file, no wider than `width`
// pixels: a path too long is cut in its middle, the file name kept whole
// where it fits (else the whole path is cut in its middle); every "&" shown
// as one.
QString file_menu_caption(const QString& path, const QFontMetrics& metrics, int width);
