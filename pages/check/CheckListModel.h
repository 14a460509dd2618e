#pragma once

#include "TextureCheck.h"

#include <QAbstractTableModel>
#include <QString>

#include <vector>

// The rows of the check's list, one per texture path in the check's order: its model, index,
// path, status ("missing", "loose", "archive", "prefixed", the command line's words) and where
// it was found, the mod (layer) its model comes from, and the proposed fix with its rule
// ("ambiguous (N)" when several fit). With "Missing only" the list shows the paths that lead
// nowhere as written (the prefixed ones among them, with where their prefixed form was found).
class CCheckListModel : public QAbstractTableModel {
public:
    enum Column {
        ColModel = 0,
        ColIndex = 1,
        ColPath = 2,
        ColStatus = 3,
        ColFound = 4,
        ColMod = 5, // the mod the model comes from, over a mod manager's instance
        ColFix = 6, // the proposed path and its rule
        ColumnCount = 7
    };

    // One path of one model.
    struct Row {
        CheckedModel model;
        CheckedTexture texture;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void Append(std::vector<Row> rows);
    void Clear();
    void SetMissingOnly(bool missingOnly);
    // The row shown at position row; null when there is none.
    const Row* Shown(int row) const;
    // Every row of the check, shown or not, in the check's order.
    const std::vector<Row>& All() const { return m_rows; }
    // Whether a fix would change the row's path: it leads nowhere and has a proposal.
    static bool HasProposal(const Row& row);

private:
    bool Visible(const Row& row) const;

    std::vector<Row> m_rows;
    std::vector<size_t> m_shown; // indices into m_rows, in order
    bool m_bMissingOnly = true;
};
