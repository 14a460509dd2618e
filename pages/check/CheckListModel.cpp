/*
 * Feeds a flat, read-only table of checked textures to a Qt view. Append adds rows to m_rows, the
 * full list, and m_shown holds the indices of those that pass Visible; row numbers seen by the
 * view are positions in m_shown. Cells are built as text on each request to data, which finds its
 * row through Shown. Changes to m_shown are bracketed by Qt's begin and end calls so that attached
 * views stay in step.
 */
#include "CheckListModel.h"

#include "FixPlan.h"
#include "TextBytes.h"

namespace {

QString FoundText(const CheckedTexture& texture) {
    QStringList places;
    for (const std::string& place : texture.places) {
        places.append(NameText(place));
    }
    const QString joined = places.join(QStringLiteral(", "));
    switch (texture.status) {
    case TextureStatus::Missing:
        return {};
    case TextureStatus::Prefixed:
        return QStringLiteral("with textures\\ in front: ") + joined;
    case TextureStatus::Unloaded:
        return QStringLiteral("only in archives not loaded: ") + joined;
    case TextureStatus::Loose:
    case TextureStatus::Archive:
        break;
    }
    return joined;
}

QString FixText(const FixProposal& fix) {
    if (!fix.path.empty()) {
        return TextureText(fix.path) + QStringLiteral(" (") + WordsText(fix.why) + QLatin1Char(')');
    }
    // Without a path the cell still tells how many candidates fit, so 3 of them end the text with
    // "(3)"; other reasons leave it empty.
    if (fix.why == kFixAmbiguous) {
        return WordsText(kFixAmbiguous) + QStringLiteral(" (%1)").arg(fix.candidateCount);
    }
    return {};
}

} // namespace

int CCheckListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells have no children; a tree view would otherwise nest the
    // table in itself.
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int CCheckListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CCheckListModel::data(const QModelIndex& index, int role) const {
    const Row* row = Shown(index.row());
    if (row == nullptr || role != Qt::DisplayRole) {
        return {};
    }
    switch (index.column()) {
    case ColModel:
        return NameText(row->model.name);
    case ColIndex:
        return QString::number(row->texture.index);
    case ColPath:
        return TextureText(row->texture.ref.path);
    case ColStatus:
        return WordsText(TextureStatusName(row->texture.status));
    case ColFound:
        return FoundText(row->texture);
    case ColMod:
        return NameText(row->model.mod);
    case ColFix:
        return FixText(row->texture.fix);
    default:
        return {};
    }
}

QVariant CCheckListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    static const char* const kTitles[ColumnCount] = {"Model",    "#",   "Texture", "Status",
                                                     "Found in", "Mod", "Fix"};
    return section >= 0 && section < ColumnCount ? WordsText(kTitles[section]) : QVariant();
}

bool CCheckListModel::Visible(const Row& row) const {
    return !m_bMissingOnly || row.texture.status == TextureStatus::Missing ||
           row.texture.status == TextureStatus::Unloaded ||
           row.texture.status == TextureStatus::Prefixed;
}

void CCheckListModel::Append(std::vector<Row> rows) {
    std::vector<size_t> shown;
    for (Row& row : rows) {
        if (Visible(row)) {
            // Taken before the push, the size is the index this row is about to get.
            shown.push_back(m_rows.size());
        }
        m_rows.push_back(std::move(row));
    }
    // An empty insertion would give beginInsertRows a last row before its first.
    if (shown.empty()) {
        return;
    }
    const int first = static_cast<int>(m_shown.size());
    // The last row is inclusive: with 3 rows shown and 2 more to show, rows 3 to 4 are announced.
    beginInsertRows({}, first, first + static_cast<int>(shown.size()) - 1);
    m_shown.insert(m_shown.end(), shown.begin(), shown.end());
    endInsertRows();
}

void CCheckListModel::Clear() {
    beginResetModel();
    m_rows.clear();
    m_shown.clear();
    endResetModel();
}

void CCheckListModel::SetMissingOnly(bool missingOnly) {
    beginResetModel();
    m_bMissingOnly = missingOnly;
    m_shown.clear();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (Visible(m_rows[i])) {
            m_shown.push_back(i);
        }
    }
    endResetModel();
}

// The pointer goes into m_rows, so an Append that reallocates, or a Clear, leaves it dangling;
// don't keep it across either.
const CCheckListModel::Row* CCheckListModel::Shown(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= m_shown.size()) {
        return nullptr;
    }
    return &m_rows[m_shown[static_cast<size_t>(row)]];
}

bool CCheckListModel::HasProposal(const Row& row) {
    // An ambiguous fix with no path doesn't count, though its cell isn't empty.
    return LeadsNowhere(row.texture) && !row.texture.fix.path.empty();
}
