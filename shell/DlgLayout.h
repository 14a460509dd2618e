#pragma once

#include "LayoutAnchors.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <vector>

// Keeps a dialog's controls in place while it resizes. Attach takes one snapshot of the dialog's
// outer size and of its children's rectangles; every Apply recomputes each child from that
// snapshot by its anchor flags, so passes never accumulate rounding. Children without flags
// scale with the dialog.
class CDlgLayout {
public:
    // Starts over: records dialog and its direct children, all with flags 0.
    void Attach(QWidget* dialog);
    // Replaces both flag sets of the recorded child with that control id; false when the id
    // names no recorded child.
    bool SetAnchor(int id, unsigned horizontal, unsigned vertical);
    // Moves every recorded child for the dialog's current outer size.
    void Apply();
    // Grows the recorded outer size, for a frame that the window manager adds after Attach.
    void AdjustRecordedSize(int dx, int dy);

private:
    // Edges as Windows keeps them: right and bottom lie one past the last pixel.
    struct Edges {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
    };
    struct Entry {
        Edges rect;               // in the dialog's client coordinates at Attach
        QPointer<QWidget> window; // not owned; a deleted child is skipped
        unsigned horizontal = 0;  // anchor flags for the x axis
        unsigned vertical = 0;    // anchor flags for the y axis
    };

    std::vector<Entry> m_entries;
    QPointer<QWidget> m_pDialog;
    // The dialog's outer rectangle (caption and borders included) at Attach.
    Edges m_rcRecorded;
};
