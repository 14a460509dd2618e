#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

// The rows of the texture list, row i belonging to texture entry i: its index, its path text
// and the constant "..." of the cell that picks an image file. Only the path is stored, and
// only as text Latin-1 can carry, since it goes back into the model file byte for byte. The
// rows are set as a whole; the list never adds, removes or reorders one by itself.
class CTextureListModel : public QAbstractTableModel {
public:
    enum Column { ColNum = 0, ColTexture = 1, ColSelect = 2, ColumnCount = 3 };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Takes a new path for a Texture cell; refuses text outside Latin-1.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Replaces every row at once, one per text, in order.
    void SetTexts(QStringList texts);
    void Clear() { SetTexts({}); }
    // The path text of a row, empty for a row that does not exist.
    QString Text(int row) const { return m_texts.value(row); }
    // False when the row does not exist or the text is not Latin-1.
    bool SetText(int row, const QString& text);
    // A Replace gave the row a new path instead of old: the Texture cell's tool tip says so
    // until the rows are set anew.
    void NoteReplaced(int row, const QString& old);

private:
    QStringList m_texts;
    // By row: the path before the last Replace changed it, null when it did not.
    QStringList m_replaced;
};
