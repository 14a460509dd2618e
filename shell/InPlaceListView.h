#pragma once

#include "PreTranslate.h"

#include <QLineEdit>
#include <QPointer>
#include <QTableView>

// A list whose cells are edited in place, one at a time, after a double-click, or F2 or Enter
// on the selected row's current cell. An edit is
// committed by Enter, by a click in the list, by a resize and by the editor losing the focus;
// Escape discards it, and so does the removal of its row. Neither Enter nor Escape goes
// further, so neither presses a button of the page or the window. A subclass opens the
// editor its cell wants and fits its columns to the client width.
class CInPlaceListView : public QTableView, public IPreTranslate {
    Q_OBJECT

public:
    explicit CInPlaceListView(QWidget* parent = nullptr);

    // Ends the open edit, if any. The text editor's text goes into its cell unless cancel is
    // set; a choice editor's value goes in when KeepChoice says so.
    void EndEdit(bool cancel);

    bool PreTranslateMessage(QEvent* event) override;

    // Called by the text delegate for each editor it makes.
    void EditorOpened(QLineEdit* edit) { m_edit = edit; }

    // The cell being edited, -1 when none.
    int EditedRow() const { return m_nEditItem; }
    int EditedColumn() const { return m_nEditSubItem; }
    // The open text editor, null when none.
    QLineEdit* TextEditor() const { return m_edit; }

protected:
    // Called for a double-click on a cell, with the cell already noted as the edited one.
    virtual void OpenCell(const QModelIndex& index) = 0;
    // Sets the column widths for the client area's width.
    virtual void FitColumns() = 0;
    // The open editor other than the text one (at most one is open), null when none.
    virtual QWidget* ChoiceEditor() const { return nullptr; }
    // Called as the choice editor's edit ends: whether its value goes into the cell.
    virtual bool KeepChoice() { return false; }
    // Forgets the open editor and the edited cell, without closing anything.
    virtual void ForgetEditor();
    // The cell that F2 and Enter open, for the current one.
    virtual QModelIndex KeyboardCell(const QModelIndex& current) const { return current; }

    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Called with the client area's new size.
    void resizeEvent(QResizeEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    void OpenSelectedCell();

    int m_nEditItem = -1;
    int m_nEditSubItem = -1;
    QPointer<QLineEdit> m_edit;
};
