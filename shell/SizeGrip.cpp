/*
 * Create() sizes the grip from the style before placing it; Reposition() subtracts that size from
 * the parent's, so a 16-pixel grip in a 400 by 300 parent goes to (384, 284).
 */
#include "SizeGrip.h"

#include <QStyle>

bool CSizeGrip::Create(QWidget* parent) {
    if (parent == nullptr) {
        return false;
    }
    setParent(parent);
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    setGeometry(0, 0, extent, extent);
    setFixedSize(extent, extent);
    setCursor(Qt::SizeFDiagCursor);
    show();
    Reposition();
    return true;
}

void CSizeGrip::Reposition() {
    const QWidget* parent = parentWidget();
    if (parent == nullptr) {
        return;
    }
    move(parent->width() - width(), parent->height() - height());
}

void CSizeGrip::moveEvent(QMoveEvent* event) {
    QSizeGrip::moveEvent(event);
    setCursor(Qt::SizeFDiagCursor);
}
