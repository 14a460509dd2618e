#pragma once

#include <QHash>
#include <QString>
#include <QTreeView>

#include <vector>

// The Check tab's list of texture paths. Its columns are sized to their content within the
// list's width, so it never scrolls sideways: the narrow ones (index, status) as wide as
// their widest cell, the others sharing the rest by what their first rows need, none given
// more than it needs unless the others have all they need, the last taking what is left. A cell
// that cuts its text off shows it whole as its tool tip. Any set of rows can be selected.
class CCheckListView : public QTreeView {
    Q_OBJECT

public:
    explicit CCheckListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // Takes the widths of the rows first to last into the widest cells so far.
    void Measure(int first, int last);
    void Remeasure();
    void FitColumns();

    std::vector<int> m_widest;          // by column, its header included
    QHash<QString, int> m_narrowWidths; // the texts of the narrow columns, measured
};
