#include "CellToolTip.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>

QString CutCellText(const QAbstractItemView& view, const QModelIndex& index) {
    if (!index.isValid()) {
        return {};
    }
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.widget = &view;
    option.font = view.font();
    option.rect = view.visualRect(index);
    option.text = index.data(Qt::DisplayRole).toString();
    option.features = QStyleOptionViewItem::HasDisplay;
    if (index.flags().testFlag(Qt::ItemIsUserCheckable)) {
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
    }
    const QStyle* style = view.style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &option, &view);
    // The style keeps this margin on either side of the text, and elides what does not fit.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    // Measured as the style lays the text out, in fractions of a pixel.
    const bool cut =
        QFontMetricsF(option.font).horizontalAdvance(option.text) > textRect.width() - 2 * margin;
    return cut ? option.text : QString();
}

bool ShowCellToolTip(QAbstractItemView& view, QHelpEvent* event, const QString& tip) {
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    const QModelIndex index = view.indexAt(event->pos());
    QToolTip::showText(event->globalPos(), tip, view.viewport(), view.visualRect(index));
    return true;
}
