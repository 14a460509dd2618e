#pragma once

#include <QList>
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

// A top-level window's outer rectangle (caption and borders included), kept and given back
// as stored settings keep it. A window manager frames a window only after it appears and
// tells no widget about it, so the frame margins are asked of a source (the platform window,
// or a test's own) at every show, move and resize, and for a second after each show; when
// they change, the minimum outer size is enforced again and a stored rectangle not yet
// applied with its frame is applied again.
class CWindowPlacement : public QObject {
public:
    using MarginsSource = std::function<QMargins()>;

    // Edges as stored: right and bottom lie one past the last pixel.
    struct Edges {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
    };
    // The stored form: the four edges as little-endian 32-bit integers.
    static constexpr size_t kStoredSize = 16;

    // Watches window, which must outlive the placement. An empty source asks the window's
    // platform window.
    CWindowPlacement(QWidget& window, QSize minimumOuter, MarginsSource source = {});

    // Called with the change of the margins' sums (dx, dy) each time the frame changes.
    void SetFrameChanged(std::function<void(int dx, int dy)> changed) {
        m_frameChanged = std::move(changed);
    }
    // Takes the current frame margins and enforces the minimum outer size; call once the
    // window has its platform window and its opening (client) size. Until the frame is known,
    // the opening size is kept against the minimum as it changes with the frame.
    void Start();

    // Puts the window at a stored rectangle, fitted by FitToScreens to the screens' available
    // areas, now and again when the frame becomes known.
    void Restore(const Edges& stored);
    // The outer rectangle to store: the normal one, as it was before any minimize or
    // maximize, with the frame the window had then.
    QRect NormalOuterRect() const;
    QMargins FrameMargins() const { return m_margins; }

    // false unless size is exactly kStoredSize.
    static bool Decode(const uint8_t* data, size_t size, Edges& edges);
    static void Encode(const QRect& outer, uint8_t (&data)[kStoredSize]);
    // A stored rectangle made usable, whatever was written into it: sizes are taken in 64
    // bits, at least minimum and at most what the areas span together; a rectangle whose top
    // edge lies on no area is moved into the first one, as far as it must.
    static QRect FitToScreens(const Edges& stored, QSize minimum, const QList<QRect>& areas);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow();
    void SetOuterRect(const QRect& outer);
    bool IsNormal() const;

    QWidget& m_window;
    QSize m_minimumOuter;
    MarginsSource m_source;
    std::function<void(int, int)> m_frameChanged;
    QMargins m_margins;
    // The frame of the normal window: a maximized window's frame is another.
    QMargins m_normalMargins;
    // A stored rectangle, or else the opening client size, applied again until the shown
    // window has its frame.
    std::optional<QRect> m_pendingOuter;
    std::optional<QSize> m_pendingClient;
    QTimer m_frameWatch;
    int m_nFrameWatchTicks = 0;
};
