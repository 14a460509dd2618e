#pragma once

#include "InPlaceListView.h"
#include "TextureListModel.h"

#include <QString>

// The texture list of the Single page: one row per texture reference with its index, its path
// and a "..." cell. A double-click on a Texture cell opens an editor over it; one on a Select
// cell opens the image file dialog, and the picked file's name behind m_strPrefix becomes the
// row's path. The list holds text only; the page fills it.
class CTextureListCtrl : public CInPlaceListView {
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

    // The tool tip of a cell, empty for none: a Texture cell's whole path when the cell cuts it
    // off, and the path a Replace changed.
    QString CellToolTip(const QModelIndex& index) const;

    // Put in front of a picked image file's name; the page keeps it equal to its prefix edit.
    void SetPrefix(const QString& prefix) { m_strPrefix = prefix; }
    const QString& Prefix() const { return m_strPrefix; }

protected:
    // A Texture cell opens the editor, a Select cell the image file dialog (the cell stays
    // noted as the one picked for while the dialog is open).
    void OpenCell(const QModelIndex& index) override;
    // The columns fill the client width.
    void FitColumns() override;
    // The keyboard opens a row's path from its number too.
    QModelIndex KeyboardCell(const QModelIndex& current) const override;
    void showEvent(QShowEvent* event) override;
    // Shows CellToolTip.
    bool viewportEvent(QEvent* event) override;

private:
    void OpenEditor(const QModelIndex& index);
    void PickImageFile(int row);

    CTextureListModel m_model;
    QString m_strPrefix;
};
