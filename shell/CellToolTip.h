#pragma once

#include <QString>

class QAbstractItemView;
class QHelpEvent;
class QModelIndex;

// The whole text of a cell that its column cuts off, as the view's style lays the text out
// beside the cell's check box; empty when the text fits.
QString CutCellText(const QAbstractItemView& view, const QModelIndex& index);

// Answers a tool tip event on the view's viewport: tip at the cell under it, or, for an empty
// tip, no tip at all. The event's result for viewportEvent.
bool ShowCellToolTip(QAbstractItemView& view, QHelpEvent* event, const QString& tip);
