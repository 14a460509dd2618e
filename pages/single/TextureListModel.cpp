/*
 * Serves the list's cells from two parallel string lists, the current paths and the paths before a
 * Replace; the number and the "..." are made up on request. SetTexts replaces both lists together,
 * and later changes go through SetText or NoteReplaced, which check the row and tell the view
 * which cell and roles changed.
 */
#include "TextureListModel.h"

#include "TextBytes.h"

int CTextureListModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so any valid parent gets 0, as Qt expects of a flat model.
    return parent.isValid() ? 0 : static_cast<int>(m_texts.size());
}

int CTextureListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CTextureListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_texts.size()) {
        return {};
    }
    if (role == Qt::ToolTipRole) {
        const QString old = m_replaced.value(index.row());
        // Null, not empty, marks a row without a note.
        if (index.column() != ColTexture || old.isNull()) {
            return {};
        }
        return QStringLiteral("Before the last Replace: ") + old;
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        return {};
    }
    switch (index.column()) {
    case ColNum:
        return QString::number(index.row());
    case ColTexture:
        return m_texts.at(index.row());
    case ColSelect:
        return QStringLiteral("...");
    default:
        return {};
    }
}

QVariant CTextureListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
    case ColNum:
        return QStringLiteral("Num");
    case ColTexture:
        return QStringLiteral("Texture");
    case ColSelect:
        return QStringLiteral("Select");
    default:
        return {};
    }
}

Qt::ItemFlags CTextureListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == ColTexture) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool CTextureListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() != ColTexture) {
        return false;
    }
    // An edit made in the view passes the same row and Latin-1 checks as a text set by the list.
    return SetText(index.row(), value.toString());
}

void CTextureListModel::SetTexts(QStringList texts) {
    beginResetModel();
    m_texts = std::move(texts);
    // One null string per row keeps the lists equally long and drops the notes of the rows before.
    m_replaced = QStringList(m_texts.size(), QString());
    endResetModel();
}

bool CTextureListModel::SetText(int row, const QString& text) {
    if (row < 0 || row >= m_texts.size() || !IsTextureText(text)) {
        return false;
    }
    m_texts[row] = text;
    const QModelIndex cell = index(row, ColTexture);
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

void CTextureListModel::NoteReplaced(int row, const QString& old) {
    if (row < 0 || row >= m_replaced.size()) {
        return;
    }
    m_replaced[row] = old;
    const QModelIndex cell = index(row, ColTexture);
    emit dataChanged(cell, cell, {Qt::ToolTipRole});
}
