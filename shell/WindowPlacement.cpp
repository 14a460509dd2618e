/*
 * Converts between the outer rectangle that is stored and the client size that Qt's resize()
 * takes, using frame margins that may still be unknown when the window is first placed. Start()
 * takes the first margins and Restore() applies a fitted rectangle; both leave a pending size
 * behind. Show, move and resize events and a short-lived timer then lead to Follow(), which
 * compares the margins with the last ones, applies the pending size again when they differ, and
 * drops it once the visible window has a frame.
 */
#include "WindowPlacement.h"

#include "ByteOrder.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// How long after a show the frame is waited for.
constexpr int kFrameWatchIntervalMs = 20;
// 50 ticks of 20 ms make one second.
constexpr int kFrameWatchTicks = 50;

QList<QRect> AvailableAreas() {
    QList<QRect> areas;
    // The primary screen goes first because FitToScreens() falls back on the first area.
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        areas << primary->availableGeometry();
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen()) {
            areas << screen->availableGeometry();
        }
    }
    return areas;
}

} // namespace

CWindowPlacement::CWindowPlacement(QWidget& window, QSize minimumOuter, MarginsSource source)
    : m_window(window), m_minimumOuter(minimumOuter), m_source(std::move(source)) {
    if (!m_source) {
        // Asked of the platform window each time: the widget's own copy is only brought up to
        // date by a later move or resize.
        m_source = [&window] {
            const QWindow* handle = window.windowHandle();
            return handle != nullptr ? handle->frameMargins() : QMargins();
        };
    }
    connect(&m_frameWatch, &QTimer::timeout, this, [this] {
        Follow();
        const bool frameKnown = m_window.isVisible() && !m_margins.isNull();
        // The tick limit ends the watch for a window that never gets a frame, whose margins stay
        // null.
        if (frameKnown || ++m_nFrameWatchTicks >= kFrameWatchTicks) {
            m_frameWatch.stop();
        }
    });
    m_window.installEventFilter(this);
}

void CWindowPlacement::Start() {
    m_margins = m_source();
    m_normalMargins = m_margins;
    m_pendingClient = m_window.size();
    // Qt's minimum counts the client area only: an outer minimum of 800 by 600 with a frame of 30
    // on top and 1 on the other sides becomes 798 by 569.
    m_window.setMinimumSize(m_minimumOuter.shrunkBy(m_margins));
}

// Comes after Start(), whose margins it subtracts and whose pending client size it drops in favour
// of the stored rectangle.
void CWindowPlacement::Restore(const Edges& stored) {
    m_pendingOuter = FitToScreens(stored, m_minimumOuter, AvailableAreas());
    m_pendingClient.reset();
    SetOuterRect(*m_pendingOuter);
}

QRect CWindowPlacement::NormalOuterRect() const {
    if (!IsNormal()) {
        // normalGeometry() leaves the frame out, so the margins last seen in the normal state are
        // added.
        return m_window.normalGeometry().marginsAdded(m_normalMargins);
    }
    // pos() is where the frame begins, as move() takes it.
    return QRect(m_window.pos(), m_window.size().grownBy(m_margins));
}

bool CWindowPlacement::Decode(const uint8_t* data, size_t size, Edges& edges) {
    // A wrong size returns before edges is touched.
    if (size != kStoredSize) {
        return false;
    }
    return ReadLe32(data, size, 0, edges.left) && ReadLe32(data, size, 4, edges.top) &&
           ReadLe32(data, size, 8, edges.right) && ReadLe32(data, size, 12, edges.bottom);
}

void CWindowPlacement::Encode(const QRect& outer, uint8_t (&data)[kStoredSize]) {
    // Widths and heights are bounded by the screens, so the far edges fit in 32 bits; the
    // sums are still taken in 64 bits and held there.
    const auto edge = [](int start, int length) {
        return static_cast<int32_t>(
            std::clamp<int64_t>(int64_t{start} + length, INT32_MIN, INT32_MAX));
    };
    // The far edges are start plus length, not QRect::right(), which is one less: a left of 100
    // and a width of 800 store 900, not 899.
    const int32_t edges[4] = {outer.left(), outer.top(), edge(outer.left(), outer.width()),
                              edge(outer.top(), outer.height())};
    for (size_t i = 0; i < 4; ++i) {
        StoreLe32(data + i * 4, static_cast<uint32_t>(edges[i]));
    }
}

QRect CWindowPlacement::FitToScreens(const Edges& stored, QSize minimum,
                                     const QList<QRect>& areas) {
    QRect span;
    for (const QRect& area : areas) {
        span = span.united(area);
    }
    // Without any area the result is the minimum size at the origin.
    if (span.isEmpty()) {
        span = QRect(QPoint(0, 0), minimum);
    }
    // Edges stored in reverse order give a negative width, which the clamp raises to the minimum.
    // The upper bound is never below the minimum, as std::clamp requires.
    const int64_t width = std::clamp<int64_t>(int64_t{stored.right} - stored.left, minimum.width(),
                                              std::max(span.width(), minimum.width()));
    const int64_t height =
        std::clamp<int64_t>(int64_t{stored.bottom} - stored.top, minimum.height(),
                            std::max(span.height(), minimum.height()));
    int64_t left = stored.left;
    int64_t top = stored.top;
    // The caption must be reachable: the top edge on an area, the window across part of it.
    const auto reachable = [&](const QRect& area) {
        return top >= area.top() && top <= area.bottom() && left <= area.right() &&
               left + width > area.left();
    };
    // A rectangle reachable on some area keeps its position, even if it hangs over an edge.
    if (std::none_of(areas.begin(), areas.end(), reachable)) {
        const QRect area = areas.isEmpty() ? span : areas.first();
        // With a first area 1920 wide starting at 0, a window 800 wide stored at 3000 moves to
        // 1120, its right side on the area's edge. If the window is wider than the area, the inner
        // max makes both bounds the area's left, so the left side stays visible.
        left = std::clamp<int64_t>(
            left, area.left(), std::max<int64_t>(area.left(), area.left() + area.width() - width));
        top = std::clamp<int64_t>(
            top, area.top(), std::max<int64_t>(area.top(), area.top() + area.height() - height));
    }
    return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(width),
                 static_cast<int>(height));
}

bool CWindowPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_window) {
        switch (event->type()) {
        case QEvent::Show:
            Follow();
            // The frame comes later, and nothing says when.
            if (!m_frameWatch.isActive()) {
                m_nFrameWatchTicks = 0;
                m_frameWatch.start(kFrameWatchIntervalMs);
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
            Follow();
            break;
        default:
            break;
        }
    }
    // The window still gets its events; they are only observed here.
    return QObject::eventFilter(watched, event);
}

void CWindowPlacement::Follow() {
    const QMargins margins = m_source();
    if (margins != m_margins) {
        const QMargins change = margins - m_margins;
        // Updated before the callback and the resizing below, whose events can lead back here: the
        // nested call then finds no difference and does not report the change twice.
        m_margins = margins;
        // Going from no frame to 30 on top and 1 on the other sides reports dx 2 and dy 31.
        if (m_frameChanged) {
            m_frameChanged(change.left() + change.right(), change.top() + change.bottom());
        }
        m_window.setMinimumSize(m_minimumOuter.shrunkBy(m_margins));
        // A stored rectangle fixes the outer size, so a thicker frame leaves less client area; an
        // opening client size is kept and only raised to the new minimum.
        if (m_pendingOuter) {
            SetOuterRect(*m_pendingOuter);
        } else if (m_pendingClient) {
            m_window.resize(m_pendingClient->expandedTo(m_window.minimumSize()));
        }
    }
    // Skipped while minimized, maximized or full screen, so that NormalOuterRect() keeps the frame
    // that goes with normalGeometry().
    if (IsNormal()) {
        m_normalMargins = m_margins;
    }
    // Once the shown window has its frame, later changes (a maximized window without frame)
    // are the window manager's and the user's.
    if (m_window.isVisible() && !m_margins.isNull()) {
        m_pendingOuter.reset();
        m_pendingClient.reset();
    }
}

void CWindowPlacement::SetOuterRect(const QRect& outer) {
    m_window.move(outer.topLeft());
    m_window.resize(outer.size().shrunkBy(m_margins));
}

bool CWindowPlacement::IsNormal() const {
    return (m_window.windowState() &
            (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) == 0;
}
