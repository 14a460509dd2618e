#pragma once

#include "InPlaceListView.h"
#include "RuleListModel.h"

#include <QPointer>

class QComboBox;

// The rule list of the Multi page: one row per rule with its check box, Pattern, Replacement
// and Location, each cell edited in place. A double-click on a Pattern or Replacement cell
// opens a one-line editor over it, one on a Location cell a drop-down list, whose choice is taken
// at once; one on a check box toggles it once, as a click does. The list knows nothing of runs or
// settings.
class CRuleListCtrl : public CInPlaceListView {
    Q_OBJECT

public:
    explicit CRuleListCtrl(QWidget* parent = nullptr);

    CRuleListModel& Model() { return m_model; }
    const CRuleListModel& Model() const { return m_model; }

    // The page's reading of the rows; rows are added and changed through the model.
    int GetItemCount() const { return m_model.rowCount(); }
    QString GetItemText(int row, int column) const { return m_model.Text(row, column); }
    bool GetCheck(int row) const;
    // The selected row, -1 when none is.
    int GetSelectionMark() const;
    // Deletes the row; no row is selected afterwards.
    bool DeleteItem(int row);

    // Besides Enter and Escape, Delete removes the selected row while no editor is open,
    // without reaching the page's or the window's buttons.
    bool PreTranslateMessage(QEvent* event) override;

    // Takes each editor the delegates make.
    using CInPlaceListView::EditorOpened;
    void EditorOpened(QComboBox* combo);

    // The open drop-down, null when none (at most one editor is open).
    QComboBox* DropDown() const;

protected:
    void OpenCell(const QModelIndex& index) override;
    // Each column takes a third of the client width.
    void FitColumns() override;
    QWidget* ChoiceEditor() const override;
    // The drop-down's selected entry always goes into the cell.
    bool KeepChoice() override;
    void ForgetEditor() override;

    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // The release that ends a double-click is no click of its own: the check box toggled at
    // the double-click's first click and does not toggle back, on the box or under the
    // editor the double-click opened.
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A cell that cuts its text off shows it whole as its tool tip.
    bool viewportEvent(QEvent* event) override;

private:
    // Whether point lies on a row's check box.
    bool OnCheckBox(const QPoint& point) const;

    CRuleListModel m_model;
    QPointer<QComboBox> m_combo;
    // The drop-down opened by a double-click shows its list at the button's release.
    bool m_bDropDownOnRelease = false;
    // Between a double-click and the release of its button; the double-click was on a check
    // box.
    bool m_bInDoubleClick = false;
    bool m_bCheckBoxDoubleClick = false;
};
