// Tooltips and menu captions that show the user's texts as they are,
// fitted to the screen they are shown on.
#include "gui/window/plain_text.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "platform/qt/text_breaks.h"

namespace {

// What Qt shows a text that looks like markup in, as it is: the escaped text
// kept whole (pre-wrap: Qt wraps it), or kept in the lines given (pre).
const QString kWrapped = QStringLiteral("<p style='white-space:pre-wrap'>");
const QString kLines = QStringLiteral("<p style='white-space:pre'>");
const QString kEnd = QStringLiteral("</p>");

// Where a line was broken to fit the screen.
constexpr QChar kBreak = QChar::LineSeparator;

// The pixels a tooltip takes beside its text: the label's margins (its
// margin on both sides, its indent, the pixel Qt adds) and the margins of
// the document that lays out a text shown as markup.
int tooltip_margins() {
  const int label = 1 + QApplication::style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth);
  return 2 * label + 2 + 2 * static_cast<int>(std::ceil(QTextDocument().documentMargin()));
}

class TooltipWatcher : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    const auto* help = static_cast<QHelpEvent*>(event);
    QString tooltip = widget->toolTip();
    QRect rect;
    auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
    if (view && view->viewport() == widget) {
      const QModelIndex index = view->indexAt(help->pos());
      tooltip = index.data(Qt::ToolTipRole).toString();
      rect = view->visualRect(index);
    }
    if (tooltip.isEmpty()) return false;  // as Qt shows it: the view's own hint, or none
    show_fitted_tooltip(help->globalPos(), tooltip_text(tooltip), widget, rect);
    return true;
  }
};

}  // namespace

QString plain_tooltip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return kWrapped + text.toHtmlEscaped() + kEnd;
}

QString tooltip_text(const QString& tooltip) {
  QString text = tooltip;
  for (const QString& start : {kWrapped, kLines}) {
    if (!text.startsWith(start) || !text.endsWith(kEnd)) continue;
    text = text.mid(start.size(), text.size() - start.size() - kEnd.size());
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    break;
  }
  return text.remove(kBreak);
}

QString fitted_tooltip(const QString& text, const QScreen* screen) {
  const QFont font = QToolTip::font();
  const QFontMetricsF metrics(font);
  const QStringList paragraphs = text.split(QLatin1Char('\n'));
  qreal widest = 0;
  for (const QString& paragraph : paragraphs) widest = std::max(widest, metrics.horizontalAdvance(paragraph));
  const int room = (screen ? screen->availableGeometry().width() : 640) - tooltip_margins();
  QString fitted;
  if (widest <= room) {
    fitted = text;
  } else {
    fitted = platform_qt::broken_to_fit(text, font, std::min<qreal>(room, 80 * metrics.averageCharWidth()));
  }
  if (!Qt::mightBeRichText(fitted)) return fitted;
  return kLines + fitted.toHtmlEscaped() + kEnd;
}

void show_fitted_tooltip(const QPoint& at, const QString& text, QWidget* widget, const QRect& rect) {
  const QScreen* screen = QGuiApplication::screenAt(at);
  QToolTip::showText(at, fitted_tooltip(text, screen ? screen : widget->screen()), widget, rect);
}

void watch_tooltips(QWidget* widget) { widget->installEventFilter(new TooltipWatcher(widget)); }

QString file_menu_caption(const QString& path, const QFontMetrics& metrics, int width) {
  QString caption = metrics.elidedText(path, Qt::ElideMiddle, width);
  const qsizetype separator = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  const QString name = separator > 0 ? path.mid(separator) : QString();
  if (caption != path && !name.isEmpty() && !caption.endsWith(name)) {
    // The cut fell in the file name: cut the folders instead, where the
    // name leaves room for the start of the path and the ellipsis.
    const int left = width - metrics.horizontalAdvance(name);
    const QString start = metrics.elidedText(path.left(separator), Qt::ElideRight, left);
    if (!start.isEmpty() && metrics.horizontalAdvance(start + name) <= width) caption = start + name;
  }
  caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return caption;
}
