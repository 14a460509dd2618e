#pragma once

#include "PreTranslate.h"
#include "TextureListModel.h"

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QTableView>

// The texture list of the Single page: one row per texture reference with its index, its path
// and a "..." cell. A double-click on a Texture cell opens an editor over it; one on a Select
// cell opens the image file dialog, and the picked file's name behind m_strPrefix becomes the
// row's path. An edit is committed by Enter, by the editor losing the focus, by a click in the
// list and by a resize; Escape discards it. The list holds text only; the page fills it.
class CTextureListCtrl : public QTableView, public IPreTranslate {
    Q_OBJECT

public:
    // The filter of the image file dialog, "label|patterns|" pairs.
    static const char* const kImageFilter;

    explicit CTextureListCtrl(QWidget* parent = nullptr);

    CTextureListModel& Model() { return m_model; }
    const CTextureListModel& Model() const { return m_model; }

    int GetItemCount() const { return m_model.rowCount(); }
    // Replaces every row, row i taking texts[i] as its path.
    void SetTextures(QStringList texts);
    void DeleteAllItems();
    QString GetItemText(int row) const { return m_model.Text(row); }
    bool SetItemText(int row, const QString& text) { return m_model.SetText(row, text); }

    // Ends the open edit, if any: its text goes into the cell unless cancel is set.
    void EndEdit(bool cancel);

    // Enter commits the open edit and Escape discards it; neither goes further, so neither
    // presses the page's Replace button. Every other key reaches its target as usual.
    bool PreTranslateMessage(QEvent* event) override;

    // Called by the delegate for the editor it makes.
    void EditorOpened(QLineEdit* edit) { m_edit = edit; }

    // The cell being edited or picked for, -1 when none.
    int m_nEditItem = -1;
    int m_nEditSubItem = -1;
    // The open editor, null when none.
    QPointer<QLineEdit> m_edit;
    // Put in front of a picked image file's name; the page keeps it equal to its prefix edit.
    QString m_strPrefix;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Called with the client area's new size: the columns fill its width.
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void OpenEditor(const QModelIndex& index);
    void PickImageFile(int row);
    void ApplyColumnWidths();
    void ForgetEditor();

    CTextureListModel m_model;
};
