#include "RuleListCtrl.h"

#include "RuleDelegates.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

CRuleListCtrl::CRuleListCtrl(QWidget* parent) : QTableView(parent), m_model(this) {
    setAccessibleName(QStringLiteral("Replacements"));
    setModel(&m_model);
    auto* text = new CRuleTextDelegate(this);
    setItemDelegateForColumn(CRuleListModel::ColPattern, text);
    setItemDelegateForColumn(CRuleListModel::ColReplacement, text);
    setItemDelegateForColumn(CRuleListModel::ColLocation, new CRuleLocationDelegate(this));
    // Editors open on a double-click only, by the handler below.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->hide();
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
}

int CRuleListCtrl::InsertItem(const QString& text) {
    if (!m_model.AppendRow(RuleRow{text, {}, {}, false})) {
        return -1;
    }
    return m_model.rowCount() - 1;
}

bool CRuleListCtrl::SetItemText(int row, int column, const QString& text) {
    return m_model.SetText(row, column, text);
}

bool CRuleListCtrl::GetCheck(int row) const {
    return row >= 0 && row < m_model.rowCount() && m_model.Row(row).checked;
}

int CRuleListCtrl::GetSelectionMark() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

bool CRuleListCtrl::DeleteItem(int row) {
    if (!m_model.removeRows(row, 1)) {
        return false;
    }
    // The view would select the row that took the deleted one's place.
    clearSelection();
    return true;
}

void CRuleListCtrl::EndEdit(bool cancel) {
    QWidget* editor = nullptr;
    bool commit = false;
    if (m_edit != nullptr) {
        editor = m_edit;
        commit = !cancel && m_nEditItem != -1 && m_nEditSubItem != -1;
    } else if (m_combo != nullptr) {
        editor = m_combo;
        m_combo->hidePopup();
        commit = m_combo->currentIndex() != -1;
    }
    ForgetEditor();
    if (editor == nullptr) {
        return;
    }
    if (commit) {
        commitData(editor);
    }
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void CRuleListCtrl::ForgetEditor() {
    m_bDropDownOnRelease = false;
    m_edit = nullptr;
    m_combo = nullptr;
    m_nEditItem = -1;
    m_nEditSubItem = -1;
}

bool CRuleListCtrl::PreTranslateMessage(QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        EndEdit(false);
        return true;
    case Qt::Key_Escape:
        EndEdit(true);
        return true;
    case Qt::Key_Delete:
        if (m_edit != nullptr) {
            // The text editor deletes a character; no row goes.
            return false;
        }
        // While the drop-down is shown a row index is held for it: nothing is deleted.
        if (m_combo == nullptr) {
            DeleteItem(GetSelectionMark());
        }
        return true;
    default:
        return false;
    }
}

void CRuleListCtrl::EditorOpened(QLineEdit* edit) {
    m_edit = edit;
}

void CRuleListCtrl::EditorOpened(QComboBox* combo) {
    m_combo = combo;
    // A choice, by click or arrow key, is taken at once.
    connect(combo, &QComboBox::activated, this, [this] { EndEdit(false); });
    // The open list is a window of its own, so its keys pass by the pre-translation.
    combo->view()->installEventFilter(this);
}

bool CRuleListCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && m_combo != nullptr && watched == m_combo->view()) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            EndEdit(true);
            return true;
        }
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

void CRuleListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    EndEdit(false);
    if (!index.isValid()) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    m_nEditItem = index.row();
    m_nEditSubItem = index.column();
    edit(index);
    if (m_combo != nullptr) {
        m_combo->setFocus();
        // The list opens once the button is up: a list open under a held button would take
        // the release outside it as a click that closes it.
        if (QGuiApplication::mouseButtons() == Qt::NoButton) {
            m_combo->showPopup();
        } else {
            m_bDropDownOnRelease = true;
        }
    } else if (m_edit != nullptr) {
        m_edit->setFocus();
    }
}

void CRuleListCtrl::mousePressEvent(QMouseEvent* event) {
    EndEdit(false);
    QTableView::mousePressEvent(event);
}

void CRuleListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    if (m_bDropDownOnRelease) {
        m_bDropDownOnRelease = false;
        if (m_combo != nullptr) {
            m_combo->showPopup();
        }
    }
}

void CRuleListCtrl::resizeEvent(QResizeEvent* event) {
    EndEdit(false);
    QTableView::resizeEvent(event);
    const int width = event->size().width() / CRuleListModel::ColumnCount;
    for (int column = 0; column < CRuleListModel::ColumnCount; ++column) {
        setColumnWidth(column, width);
    }
}

void CRuleListCtrl::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint) {
    // Losing the focus ends an edit here, after the delegate committed it; Tab and the
    // editors' own keys never move on to another cell.
    if (editor == m_edit || editor == m_combo) {
        ForgetEditor();
    }
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void CRuleListCtrl::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    if (m_nEditItem >= start && m_nEditItem <= end) {
        EndEdit(true);
    }
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}
