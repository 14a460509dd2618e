#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <vector>

// One row of the rule list: a rule as the user sees it, texts unchecked for completeness.
struct RuleRow {
    QString pattern;
    QString replacement;
    QString location; // "Anywhere", "Beginning" or "End"; any other text counts as Anywhere
    bool checked = false;
};

// The rows of the rule list; row i is rule i. Column 0 carries the row's check box. Cell texts
// cross to the engine's bytes as Latin-1, so the model refuses text Latin-1 cannot carry: a
// cell never holds a character that would not be stored byte for byte.
class CRuleListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { ColPattern = 0, ColReplacement = 1, ColLocation = 2, ColumnCount = 3 };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

    // Appends a row; false (and nothing appended) when a text is not storable.
    bool AppendRow(const RuleRow& row);
    const RuleRow& Row(int row) const { return m_rows[static_cast<size_t>(row)]; }
    // False for a row or column out of range and for text that is not storable.
    bool SetText(int row, int column, const QString& text);
    QString Text(int row, int column) const;
    void SetChecked(int row, bool checked);

private:
    std::vector<RuleRow> m_rows;
};
