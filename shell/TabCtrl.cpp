#include "TabCtrl.h"

#include <QEvent>
#include <QKeySequence>
#include <QPainter>
#include <QShortcut>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

CTabCtrl::CTabCtrl(QWidget* parent) : QWidget(parent), m_tabBar(new QTabBar(this)) {
    // Tabs are as wide as their texts, as on the original control; the pane frame below
    // draws the base line.
    m_tabBar->setExpanding(false);
    m_tabBar->setDrawBase(false);
    setFocusProxy(m_tabBar);
    // The page changes on a click or a key only, not as the mouse wheel passes over the strip.
    m_tabBar->installEventFilter(this);
    connect(m_tabBar, &QTabBar::currentChanged, this, [this] {
        update();
        if (!m_bProgrammatic) {
            emit SelChange();
        }
    });
    // From anywhere in the window, as the keys of a tab control's dialog: the next or the
    // previous tab, round the ends.
    const struct {
        QKeyCombination keys;
        int step;
    } kSwitchKeys[] = {
        {Qt::CTRL | Qt::Key_Tab, 1},
        {Qt::CTRL | Qt::Key_PageDown, 1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, -1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, -1},
        {Qt::CTRL | Qt::Key_PageUp, -1},
    };
    for (const auto& key : kSwitchKeys) {
        auto* shortcut = new QShortcut(QKeySequence(key.keys), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step = key.step] {
            const int count = m_tabBar->count();
            if (count > 0) {
                m_tabBar->setCurrentIndex((m_tabBar->currentIndex() + step + count) % count);
            }
        });
    }
}

int CTabCtrl::InsertItem(int index, const QString& text) {
    if (index < 0) {
        return -1;
    }
    m_bProgrammatic = true;
    const int inserted = m_tabBar->insertTab(index, text);
    m_bProgrammatic = false;
    // A hidden bar does not report that its size hint changed.
    PlaceTabBar();
    return inserted;
}

int CTabCtrl::GetCurSel() const {
    return m_tabBar->currentIndex();
}

int CTabCtrl::SetCurSel(int index) {
    if (index < 0 || index >= m_tabBar->count()) {
        return -1;
    }
    const int previous = m_tabBar->currentIndex();
    m_bProgrammatic = true;
    m_tabBar->setCurrentIndex(index);
    m_bProgrammatic = false;
    return previous;
}

bool CTabCtrl::event(QEvent* event) {
    // The bar asks for a new height when its font or style changes.
    if (event->type() == QEvent::LayoutRequest) {
        PlaceTabBar();
    }
    return QWidget::event(event);
}

bool CTabCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tabBar && event->type() == QEvent::Wheel) {
        // Left to the windows below, as if the bar had not handled it.
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CTabCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceTabBar();
}

void CTabCtrl::PlaceTabBar() {
    m_tabBar->setGeometry(0, 0, width(), m_tabBar->sizeHint().height());
}

void CTabCtrl::paintEvent(QPaintEvent*) {
    QStyleOptionTabWidgetFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    option.shape = m_tabBar->shape();
    option.tabBarSize = m_tabBar->sizeHint();
    option.tabBarRect = m_tabBar->geometry();
    const int current = m_tabBar->currentIndex();
    if (current >= 0) {
        option.selectedTabRect = m_tabBar->tabRect(current).translated(m_tabBar->pos());
    }
    // The pane starts under the strip, overlapping it by as much as the style joins them.
    const int top = m_tabBar->geometry().bottom() + 1 -
                    style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
    option.rect = QRect(0, top, width(), height() - top);

    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
}
