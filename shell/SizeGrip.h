#pragma once

#include <QSizeGrip>

// The size grip in the bottom-right corner of the main window. Its size is fixed at the
// scroll bar's thickness, so the layout passes that include it can move it but never resize
// it; the window puts it back into the corner after each pass.
class CSizeGrip : public QSizeGrip {
public:
    CSizeGrip() : QSizeGrip(nullptr) {}

    // Makes the grip a visible child of parent, in parent's bottom-right corner; false
    // without a parent.
    bool Create(QWidget* parent);
    // Puts the grip's bottom-right corner on the parent's client bottom-right corner.
    void Reposition();

protected:
    // QSizeGrip picks its cursor by the corner it sits nearest to; this grip always shows
    // the north-west/south-east one.
    void moveEvent(QMoveEvent* event) override;
};
