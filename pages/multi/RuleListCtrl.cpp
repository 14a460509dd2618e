#include "RuleListCtrl.h"

#include "CellToolTip.h"
#include "RuleDelegates.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <utility>

CRuleListCtrl::CRuleListCtrl(QWidget* parent) : CInPlaceListView(parent), m_model(this) {
    setAccessibleName(QStringLiteral("Replacements"));
    setModel(&m_model);
    auto* text = new CRuleTextDelegate(this);
    setItemDelegateForColumn(CRuleListModel::ColPattern, text);
    setItemDelegateForColumn(CRuleListModel::ColReplacement, text);
    auto* location = new CRuleLocationDelegate(this);
    connect(location, &CRuleLocationDelegate::EditorMade, this,
            qOverload<QComboBox*>(&CRuleListCtrl::EditorOpened));
    setItemDelegateForColumn(CRuleListModel::ColLocation, location);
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

QComboBox* CRuleListCtrl::DropDown() const {
    return m_combo;
}

QWidget* CRuleListCtrl::ChoiceEditor() const {
    return m_combo;
}

bool CRuleListCtrl::KeepChoice() {
    m_combo->hidePopup();
    return m_combo->currentIndex() != -1;
}

void CRuleListCtrl::ForgetEditor() {
    m_bDropDownOnRelease = false;
    m_combo = nullptr;
    CInPlaceListView::ForgetEditor();
}

bool CRuleListCtrl::PreTranslateMessage(QEvent* event) {
    if (event->type() != QEvent::KeyPress ||
        static_cast<QKeyEvent*>(event)->key() != Qt::Key_Delete) {
        return CInPlaceListView::PreTranslateMessage(event);
    }
    if (TextEditor() != nullptr) {
        // The text editor deletes a character; no row goes.
        return false;
    }
    // While the drop-down is shown a row index is held for it: nothing is deleted.
    if (m_combo == nullptr) {
        DeleteItem(GetSelectionMark());
    }
    return true;
}

void CRuleListCtrl::EditorOpened(QComboBox* combo) {
    m_combo = combo;
    // A choice by a click, or by Enter in the open list, is taken at once; the arrow keys on
    // the closed field only move it (below), and Enter there takes it.
    connect(combo, &QComboBox::activated, this, [this] { EndEdit(false); });
    combo->installEventFilter(this);
    // The open list is a window of its own, so its keys pass by the pre-translation.
    combo->view()->installEventFilter(this);
}

bool CRuleListCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && m_combo != nullptr && watched == m_combo) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int last = m_combo->count() - 1;
        const int current = m_combo->currentIndex();
        int moved = -1;
        if (key == Qt::Key_Up || key == Qt::Key_Left) {
            moved = std::max(0, current - 1);
        } else if (key == Qt::Key_Down || key == Qt::Key_Right) {
            moved = std::min(last, current + 1);
        } else if (key == Qt::Key_Home || key == Qt::Key_PageUp) {
            moved = 0;
        } else if (key == Qt::Key_End || key == Qt::Key_PageDown) {
            moved = last;
        }
        if (moved >= 0) {
            // Moved without the activation that would take the choice.
            m_combo->setCurrentIndex(moved);
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && m_combo != nullptr && watched == m_combo->view()) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            EndEdit(true);
            return true;
        }
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            return true;
        }
    }
    return CInPlaceListView::eventFilter(watched, event);
}

void CRuleListCtrl::OpenCell(const QModelIndex& index) {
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
    } else if (QLineEdit* editor = TextEditor()) {
        editor->setFocus();
    }
}

bool CRuleListCtrl::OnCheckBox(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid() || !index.flags().testFlag(Qt::ItemIsUserCheckable)) {
        return false;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    return style()
        ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this)
        .contains(point);
}

void CRuleListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    m_bInDoubleClick = true;
    // The check box's double-click is a second click on it: the box toggled at the first and
    // stays so, and no editor opens over the pattern.
    m_bCheckBoxDoubleClick = OnCheckBox(event->position().toPoint());
    if (m_bCheckBoxDoubleClick) {
        event->accept();
        return;
    }
    CInPlaceListView::mouseDoubleClickEvent(event);
}

void CRuleListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    // The view would hand the release to the cell's delegate, which toggles the check box
    // under it: once more after a double-click on the box, under the editor a double-click
    // opened.
    const bool endsDoubleClick = std::exchange(m_bInDoubleClick, false);
    const bool onCheckBox = std::exchange(m_bCheckBoxDoubleClick, false);
    if (!endsDoubleClick || (!onCheckBox && state() != EditingState)) {
        CInPlaceListView::mouseReleaseEvent(event);
    }
    if (m_bDropDownOnRelease) {
        m_bDropDownOnRelease = false;
        if (m_combo != nullptr) {
            m_combo->showPopup();
        }
    }
}

bool CRuleListCtrl::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return CInPlaceListView::viewportEvent(event);
    }
    auto* help = static_cast<QHelpEvent*>(event);
    return ShowCellToolTip(*this, help, CutCellText(*this, indexAt(help->pos())));
}

void CRuleListCtrl::FitColumns() {
    const int width = viewport()->width() / CRuleListModel::ColumnCount;
    for (int column = 0; column < CRuleListModel::ColumnCount; ++column) {
        setColumnWidth(column, width);
    }
}
