#pragma once

#include <QWidget>

class QTabBar;

// The tab control of a dialog template: a strip of tabs along the top and the pane frame drawn
// below it over the rest of the control's rectangle. The pages are not its children; their
// owner places them over the pane.
class CTabCtrl : public QWidget {
    Q_OBJECT

public:
    explicit CTabCtrl(QWidget* parent = nullptr);

    // Inserts a tab at index, or at the end when index is past it; returns the tab's index,
    // or -1 for a negative index.
    int InsertItem(int index, const QString& text);
    // The selected tab, or -1 when there is none.
    int GetCurSel() const;
    // Selects a tab and returns the one selected before; an index out of range changes
    // nothing and gives -1. Never emits SelChange.
    int SetCurSel(int index);
    QTabBar* TabBar() const { return m_tabBar; }

signals:
    // The user selected another tab (mouse or keyboard).
    void SelChange();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The strip along the top edge, as tall as its tabs, across the whole width.
    void PlaceTabBar();

    QTabBar* m_tabBar;
    // Set while the selection changes by a call rather than by the user.
    bool m_bProgrammatic = false;
};
