/*
 * Keeps the rules in a vector and offers them both to Qt's views, through indexes and roles, and
 * to direct callers, by row and column. Edits from either side end in SetText or SetChecked, so
 * the text check and the change signals sit in one place. Text is checked before anything is
 * altered, so a refused call leaves the rows as they were.
 */
#include "RuleListModel.h"

#include "TextBytes.h"

int CRuleListModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CRuleListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CRuleListModel::data(const QModelIndex& index, int role) const {
    // Row indexes the vector without a range check, so an index that is invalid, out of range or
    // of another model must stop here.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        return Text(index.row(), index.column());
    }
    if (role == Qt::CheckStateRole && index.column() == ColPattern) {
        return Row(index.row()).checked ? Qt::Checked : Qt::Unchecked;
    }
    return {};
}

bool CRuleListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return false;
    }
    if (role == Qt::CheckStateRole && index.column() == ColPattern) {
        // A partially checked state counts as unchecked.
        SetChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
        return true;
    }
    if (role == Qt::EditRole) {
        return SetText(index.row(), index.column(), value.toString());
    }
    return false;
}

Qt::ItemFlags CRuleListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    if (index.column() == ColPattern) {
        // The list's own hit test for the check box relies on this flag too, so it must stay
        // limited to the column that shows one.
        result |= Qt::ItemIsUserCheckable;
    }
    return result;
}

QVariant CRuleListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case ColPattern:
        return QStringLiteral("Pattern");
    case ColReplacement:
        return QStringLiteral("Replacement");
    case ColLocation:
        return QStringLiteral("Location");
    default:
        return {};
    }
}

bool CRuleListModel::removeRows(int row, int count, const QModelIndex& parent) {
    // A row of -1, which the list passes when Delete is pressed with nothing selected, is refused
    // here. With three rows, row 2 and count 1 pass (3 > 3 is false), while count 2 is refused.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount()) {
        return false;
    }
    // The last row announced is inclusive, the end of the erase exclusive: row 1 and count 2
    // announce 1 to 2 and erase up to, but not including, 3.
    beginRemoveRows({}, row, row + count - 1);
    m_rows.erase(m_rows.begin() + row, m_rows.begin() + row + count);
    endRemoveRows();
    return true;
}

bool CRuleListModel::AppendRow(const RuleRow& row) {
    // One unstorable text refuses the whole row. The location is not compared with the three known
    // names.
    if (!IsTextureText(row.pattern) || !IsTextureText(row.replacement) ||
        !IsTextureText(row.location)) {
        return false;
    }
    const int at = rowCount();
    beginInsertRows({}, at, at);
    m_rows.push_back(row);
    endInsertRows();
    return true;
}

bool CRuleListModel::SetText(int row, int column, const QString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= ColumnCount ||
        !IsTextureText(text)) {
        return false;
    }
    RuleRow& target = m_rows[static_cast<size_t>(row)];
    // The range check above leaves just three columns, so the last branch is Location.
    QString& cell = column == ColPattern       ? target.pattern
                    : column == ColReplacement ? target.replacement
                                               : target.location;
    // An unchanged text still returns true but sends no signal: the result says that the text was
    // acceptable, not that it changed.
    if (cell != text) {
        cell = text;
        const QModelIndex changed = index(row, column);
        emit dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
    }
    return true;
}

QString CRuleListModel::Text(int row, int column) const {
    // A row or column outside the table reads as an empty text, which a caller cannot tell from an
    // empty cell.
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    const RuleRow& source = Row(row);
    switch (column) {
    case ColPattern:
        return source.pattern;
    case ColReplacement:
        return source.replacement;
    case ColLocation:
        return source.location;
    default:
        return {};
    }
}

void CRuleListModel::SetChecked(int row, bool checked) {
    // The range tests must stand before the comparison, since Row would otherwise read outside the
    // vector.
    if (row < 0 || row >= rowCount() || Row(row).checked == checked) {
        return;
    }
    m_rows[static_cast<size_t>(row)].checked = checked;
    const QModelIndex changed = index(row, ColPattern);
    emit dataChanged(changed, changed, {Qt::CheckStateRole});
}
