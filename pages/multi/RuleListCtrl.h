#pragma once

#include "PreTranslate.h"
#include "RuleListModel.h"

#include <QPointer>
#include <QTableView>

class QComboBox;
class QLineEdit;

// The rule list of the Multi page: one row per rule with its check box, Pattern, Replacement
// and Location, each cell edited in place. A double-click on a Pattern or Replacement cell
// opens a one-line editor over it, one on a Location cell a drop-down list; see EndEdit for how
// an edit ends. The list knows nothing of runs or settings.
class CRuleListCtrl : public QTableView, public IPreTranslate {
    Q_OBJECT

public:
    explicit CRuleListCtrl(QWidget* parent = nullptr);

    CRuleListModel& Model() { return m_model; }
    const CRuleListModel& Model() const { return m_model; }

    int GetItemCount() const { return m_model.rowCount(); }
    // Appends a row with text in its Pattern cell and the other cells empty; its index, or -1
    // when the text cannot be stored.
    int InsertItem(const QString& text);
    bool SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const { return m_model.Text(row, column); }
    bool GetCheck(int row) const;
    void SetCheck(int row, bool checked) { m_model.SetChecked(row, checked); }
    // The selected row, -1 when none is.
    int GetSelectionMark() const;
    // Deletes the row; no row is selected afterwards.
    bool DeleteItem(int row);

    // Ends the open in-place edit, if any. The text editor's text goes into its cell unless
    // cancel is set; the drop-down's selected entry always does, as a choice there is taken at
    // once.
    void EndEdit(bool cancel);

    // Enter commits the open edit, Escape cancels it, Delete removes the selected row while no
    // editor is open; none of the three reaches the page's or the window's buttons.
    bool PreTranslateMessage(QEvent* event) override;

    // Called by the delegates for each editor they make.
    void EditorOpened(QLineEdit* edit);
    void EditorOpened(QComboBox* combo);

    // The cell being edited, -1 when none.
    int m_nEditItem = -1;
    int m_nEditSubItem = -1;
    // The open editor, null when none (at most one is open).
    QPointer<QLineEdit> m_edit;
    QPointer<QComboBox> m_combo;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Called with the client area's new size: each column takes a third of its width.
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    void ForgetEditor();

    CRuleListModel m_model;
    // The drop-down opened by a double-click shows its list at the button's release.
    bool m_bDropDownOnRelease = false;
};
