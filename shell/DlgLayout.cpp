/*
 * Recomputes the rectangles of a dialog's children from a snapshot of their starting places.
 * Attach fills the snapshot, SetAnchor adds flags to its entries, and Apply passes each axis of an
 * entry through PlaceOnAxis. Apply never writes to the snapshot, so the order and number of
 * resizes do not affect the outcome.
 */
#include "DlgLayout.h"

#include "DialogBuilder.h"

#include <utility>

namespace {

// The new start and end edge of a control on one axis.
std::pair<int32_t, int32_t> PlaceOnAxis(unsigned flags, int32_t start0, int32_t end0, double scale,
                                        int32_t growth) {
    // Take a control at 50 to 90 in a dialog grown from 200 to 300, so scale is 1.5 and growth
    // 100. No flags give 75 to 135, both pins 50 to 190, KEEPSIZE with PINEND 150 to 190, and
    // KEEPSIZE alone 75 to 115.
    int32_t start = 0;
    if (flags & LAYOUT_PINSTART) {
        start = start0;
    } else if ((flags & LAYOUT_KEEPSIZE) && (flags & LAYOUT_PINEND)) {
        start = start0 + growth;
    } else {
        start = static_cast<int32_t>(start0 * scale);
    }
    int32_t end = 0;
    if (flags & LAYOUT_PINEND) {
        end = end0 + growth;
    } else if (flags & LAYOUT_KEEPSIZE) {
        // Uses the start computed above, so the start edge has to be settled first.
        end = end0 - start0 + start;
    } else {
        end = static_cast<int32_t>(end0 * scale);
    }
    return {start, end};
}

} // namespace

void CDlgLayout::Attach(QWidget* dialog) {
    // Cleared before the null check, so attaching nullptr leaves an empty layout.
    m_entries.clear();
    m_pDialog = dialog;
    if (m_pDialog.isNull()) {
        return;
    }
    const QRect outer = dialog->frameGeometry();
    m_rcRecorded = {outer.x(), outer.y(), outer.x() + outer.width(), outer.y() + outer.height()};
    // Creation order is the stacking order of siblings. Top-level windows parented to the
    // dialog (popups, other dialogs) are not its controls.
    for (QObject* object : dialog->children()) {
        QWidget* child = qobject_cast<QWidget*>(object);
        if (child == nullptr || child->isWindow()) {
            continue;
        }
        const QRect r = child->geometry();
        m_entries.push_back({{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}, child, 0, 0});
    }
}

bool CDlgLayout::SetAnchor(int id, unsigned horizontal, unsigned vertical) {
    if (m_pDialog.isNull()) {
        return false;
    }
    const QWidget* child = GetDlgItem(m_pDialog, id);
    if (child == nullptr) {
        return false;
    }
    // A control added after Attach is found by its id but has no entry, so it ends in false.
    for (Entry& entry : m_entries) {
        if (entry.window == child) {
            entry.horizontal = horizontal;
            entry.vertical = vertical;
            return true;
        }
    }
    return false;
}

void CDlgLayout::Apply() {
    if (m_pDialog.isNull()) {
        return;
    }
    const int32_t width0 = m_rcRecorded.right - m_rcRecorded.left;
    const int32_t height0 = m_rcRecorded.bottom - m_rcRecorded.top;
    // Without a recorded size there is no scale.
    if (width0 == 0 || height0 == 0) {
        return;
    }
    const QRect outer = m_pDialog->frameGeometry();
    // Scale serves the edges that move in proportion, growth the pinned ones; both compare outer
    // sizes, as recorded by Attach.
    const double sx = static_cast<double>(outer.width()) / width0;
    const double sy = static_cast<double>(outer.height()) / height0;
    const int32_t dx = outer.width() - width0;
    const int32_t dy = outer.height() - height0;
    for (const Entry& entry : m_entries) {
        if (entry.window.isNull()) {
            continue;
        }
        const auto [x, right] =
            PlaceOnAxis(entry.horizontal, entry.rect.left, entry.rect.right, sx, dx);
        const auto [y, bottom] =
            PlaceOnAxis(entry.vertical, entry.rect.top, entry.rect.bottom, sy, dy);
        entry.window->setGeometry(x, y, right - x, bottom - y);
    }
}

void CDlgLayout::AdjustRecordedSize(int dx, int dy) {
    // With 200 recorded and a frame adding 8, the outer width reads 208; raising the record by 8
    // brings growth back to 0 and scale to 1.
    m_rcRecorded.right += dx;
    m_rcRecorded.bottom += dy;
}
