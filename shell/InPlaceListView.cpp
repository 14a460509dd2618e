/*
 * Opens cell editors by double-click or key and ends them on a press, a resize, Enter, Escape or
 * the removal of their row. The row and column being edited are stored before OpenCell, and
 * EndEdit needs both to commit a text edit. Each way out passes through ForgetEditor, which clears
 * that state.
 */
#include "InPlaceListView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

CInPlaceListView::CInPlaceListView(QWidget* parent) : QTableView(parent) {
    // Editors open on a double-click only, by the handler below.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    // Fixed from the font at construction: a font 13 pixels high gives rows of 17.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
}

void CInPlaceListView::EndEdit(bool cancel) {
    QWidget* editor = nullptr;
    bool commit = false;
    if (m_edit != nullptr) {
        editor = m_edit;
        // Text is written back only when the edited cell is known.
        commit = !cancel && m_nEditItem != -1 && m_nEditSubItem != -1;
    } else if (ChoiceEditor() != nullptr) {
        editor = ChoiceEditor();
        // For a choice editor KeepChoice alone decides on the commit; cancel plays no part.
        commit = KeepChoice();
    }
    // Forgotten before the commit and the close, so a call that comes back here meanwhile finds no
    // m_edit to end twice. The cell numbers are reset even when no editor was open.
    ForgetEditor();
    if (editor == nullptr) {
        return;
    }
    if (commit) {
        commitData(editor);
    }
    // The qualified call goes past this class's own closeEditor, whose bookkeeping is already
    // done.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void CInPlaceListView::ForgetEditor() {
    m_edit = nullptr;
    m_nEditItem = -1;
    m_nEditSubItem = -1;
}

bool CInPlaceListView::PreTranslateMessage(QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    if (IsStrayAltKey(event)) {
        return true;
    }
    const bool editing = m_edit != nullptr || ChoiceEditor() != nullptr;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_F2:
        if (editing) {
            // An open editor gets F2 itself.
            return false;
        }
        OpenSelectedCell();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter ends an open edit, or opens the selected cell's editor.
        if (editing) {
            EndEdit(false);
        } else {
            OpenSelectedCell();
        }
        return true;
    case Qt::Key_Escape:
        // Reported as handled even when there is no edit to cancel.
        EndEdit(true);
        return true;
    default:
        return false;
    }
}

void CInPlaceListView::OpenSelectedCell() {
    const QModelIndex index = KeyboardCell(currentIndex());
    // The current cell can remain after its row is deselected, so the selection is checked too.
    if (!index.isValid() || !selectionModel()->isRowSelected(index.row(), index.parent())) {
        return;
    }
    m_nEditItem = index.row();
    m_nEditSubItem = index.column();
    OpenCell(index);
}

void CInPlaceListView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Has to run before the new cell is stored, since it resets both numbers to -1.
    EndEdit(false);
    if (!index.isValid()) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    m_nEditItem = index.row();
    m_nEditSubItem = index.column();
    OpenCell(index);
}

void CInPlaceListView::mousePressEvent(QMouseEvent* event) {
    // Commits the old cell before the press can move the selection.
    EndEdit(false);
    QTableView::mousePressEvent(event);
}

void CInPlaceListView::resizeEvent(QResizeEvent* event) {
    // The editor is gone before FitColumns changes the columns.
    EndEdit(false);
    QTableView::resizeEvent(event);
    FitColumns();
}

void CInPlaceListView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint) {
    // Losing the focus ends an edit here, after the delegate committed it; an edit never moves
    // on to another cell.
    if (editor == m_edit || editor == ChoiceEditor()) {
        ForgetEditor();
    }
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void CInPlaceListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // With row 3 in edit, removing 2 to 4 discards the edit while the row still exists; removing 5
    // to 6 leaves it open. The idle value -1 lies in no range.
    if (m_nEditItem >= start && m_nEditItem <= end) {
        EndEdit(true);
    }
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}
