#include "CheckListView.h"

#include "CellToolTip.h"
#include "CheckListModel.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// The columns as wide as their widest cell; the others share what is left.
constexpr int kNarrowColumns[] = {CCheckListModel::ColIndex, CCheckListModel::ColStatus,
                                  CCheckListModel::ColMod};
constexpr int kSharedColumns[] = {CCheckListModel::ColModel, CCheckListModel::ColPath,
                                  CCheckListModel::ColFound, CCheckListModel::ColFix};
// The rows whose cells size the shared columns.
constexpr int kMeasuredRows = 1000;

} // namespace

CCheckListView::CCheckListView(QWidget* parent) : QTreeView(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    // Rows are picked for a fix as files are in a file manager: Shift, Ctrl, Ctrl+A.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A cut path keeps its start and its file name in sight.
    setTextElideMode(Qt::ElideMiddle);
    header()->setStretchLastSection(false);
    header()->setMinimumSectionSize(0);
}

void CCheckListView::setModel(QAbstractItemModel* model) {
    if (QAbstractItemModel* previous = this->model()) {
        disconnect(previous, nullptr, this, nullptr);
    }
    QTreeView::setModel(model);
    m_widest.clear();
    if (model == nullptr) {
        return;
    }
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                Measure(first, last);
                FitColumns();
            });
    connect(model, &QAbstractItemModel::modelReset, this, &CCheckListView::Remeasure);
    Remeasure();
}

void CCheckListView::Remeasure() {
    const int columns = model()->columnCount();
    m_widest.assign(static_cast<size_t>(columns), 0);
    m_narrowWidths.clear();
    for (int column = 0; column < columns; ++column) {
        m_widest[static_cast<size_t>(column)] = header()->sectionSizeHint(column);
    }
    Measure(0, model()->rowCount() - 1);
    FitColumns();
}

void CCheckListView::Measure(int first, int last) {
    // As wide as the style lays the text out, in fractions of a pixel, with its margin on
    // either side.
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    const QFontMetricsF metrics(font());
    const auto widthOf = [&](const QString& text) {
        return static_cast<int>(std::ceil(metrics.horizontalAdvance(text))) + margin;
    };
    for (int row = first; row <= last; ++row) {
        // The narrow columns hold a few texts many times over: each is measured once, so every
        // row counts. The others, as a header sized to its contents does, by their first rows:
        // measuring a hundred thousand paths would hold the window up, and a cell cut later
        // still shows its text as its tool tip.
        for (const int column : kNarrowColumns) {
            const QString text = model()->index(row, column).data(Qt::DisplayRole).toString();
            auto known = m_narrowWidths.constFind(text);
            if (known == m_narrowWidths.cend()) {
                known = m_narrowWidths.insert(text, widthOf(text));
            }
            m_widest[static_cast<size_t>(column)] =
                std::max(m_widest[static_cast<size_t>(column)], *known);
        }
        if (row >= kMeasuredRows) {
            continue;
        }
        for (const int column : kSharedColumns) {
            const QString text = model()->index(row, column).data(Qt::DisplayRole).toString();
            m_widest[static_cast<size_t>(column)] =
                std::max(m_widest[static_cast<size_t>(column)], widthOf(text));
        }
    }
}

void CCheckListView::FitColumns() {
    if (m_widest.size() != static_cast<size_t>(CCheckListModel::ColumnCount)) {
        return;
    }
    int left = viewport()->width();
    for (const int column : kNarrowColumns) {
        // The Mod column is hidden over a plain Data folder, and takes no room then.
        if (isColumnHidden(column)) {
            continue;
        }
        const int width = m_widest[static_cast<size_t>(column)];
        setColumnWidth(column, width);
        left -= width;
    }
    left = std::max(0, left);
    // Shared fairly: a column that needs less than an even share takes what it needs, and the
    // others share what it leaves, until every column left needs more than its share.
    std::vector<int> open(std::begin(kSharedColumns), std::end(kSharedColumns));
    for (bool settled = false; !open.empty() && !settled;) {
        const int share = left / static_cast<int>(open.size());
        settled = true;
        for (auto column = open.begin(); column != open.end();) {
            const int needed = m_widest[static_cast<size_t>(*column)];
            if (needed <= share) {
                setColumnWidth(*column, needed);
                left -= needed;
                column = open.erase(column);
                settled = false;
            } else {
                ++column;
            }
        }
    }
    if (open.empty()) {
        // Every column has all it needs: the last one takes the rest of the width too.
        const int last = std::end(kSharedColumns)[-1];
        setColumnWidth(last, columnWidth(last) + left);
        return;
    }
    // The columns that need more share what is left evenly, the last of them the remainder.
    for (size_t i = 0; i < open.size(); ++i) {
        const int share = left / static_cast<int>(open.size() - i);
        setColumnWidth(open[i], share);
        left -= share;
    }
}

void CCheckListView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    FitColumns();
}

bool CCheckListView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return QTreeView::viewportEvent(event);
    }
    auto* help = static_cast<QHelpEvent*>(event);
    return ShowCellToolTip(*this, help, CutCellText(*this, indexAt(help->pos())));
}
