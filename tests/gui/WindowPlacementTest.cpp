/*
 * Checks how a window's stored outer rectangle is decoded, fitted to the screens and applied, and
 * how it stays correct when the window frame becomes known only after the show. The first two
 * tests are pure table checks of the static functions. The others run a real window whose frame
 * margins come from a callback, so a test changes the frame by assigning a variable and then waits
 * for the placement to notice. Stored rectangles and the minimum include the frame, while the
 * widget's size does not, and most expected numbers are the difference between the two.
 */
#include "WindowPlacement.h"
#include "GuiTest.h"

#include <QWidget>

#include <climits>

namespace {

using Edges = CWindowPlacement::Edges;

// The smallest outer size, frame included. With a frame of 8 by 26 in total, the client minimum
// becomes 420x424.
constexpr QSize kMinimum(428, 450);
// A frame as a window manager draws it, and the thinner one of a maximized window.
constexpr QMargins kFrame(4, 22, 4, 4);
constexpr QMargins kMaximizedFrame(0, 20, 0, 0);

// A window whose frame margins the test decides, as a window manager would, late.
class FramedWindow {
public:
    // The placement holds the window and a callback that reads m_margins, so both are declared
    // before it and outlive it. The change handler is set before Start so that no change goes
    // unrecorded.
    FramedWindow() : m_placement(m_window, kMinimum, [this] { return m_margins; }) {
        m_placement.SetFrameChanged([this](int dx, int dy) { m_changes << QSize(dx, dy); });
        m_placement.Start();
    }

    QWidget m_window;
    QMargins m_margins;
    CWindowPlacement m_placement;
    QList<QSize> m_changes;
};

} // namespace

// Needed for Edges to be a column type in the test table.
Q_DECLARE_METATYPE(Edges)

class TestWindowPlacement : public QObject {
    Q_OBJECT

private slots:
    void fitToScreens_data();
    void fitToScreens();
    void storedForm_data();
    void storedForm();
    void frameArrivingAfterShowAppliesTheStoredRectangleAgain();
    void minimumIsOuterFromTheFirstStart_data();
    void minimumIsOuterFromTheFirstStart();
    void maximizedWindowGivesItsNormalRectangle();
};

// Edges are left, top, right and bottom, with the last two exclusive: 30 to 630 is a width of 600.
// The cases cover size first, then position, then several screens and none.
void TestWindowPlacement::fitToScreens_data() {
    QTest::addColumn<Edges>("stored");
    QTest::addColumn<QList<QRect>>("areas");
    QTest::addColumn<QRect>("fitted");
    const QList<QRect> one{QRect(0, 0, 1280, 900)};
    // A second screen left of the primary one.
    const QList<QRect> two{QRect(0, 0, 1280, 900), QRect(-1920, 0, 1920, 1080)};
    QTest::newRow("as stored") << Edges{30, 40, 630, 600} << one << QRect(30, 40, 600, 560);
    QTest::newRow("below the minimum") << Edges{5, 5, 205, 155} << one << QRect(5, 5, 428, 450);
    QTest::newRow("right of left, bottom above top")
        << Edges{700, 500, 100, 20} << one << QRect(700, 500, 428, 450);
    QTest::newRow("larger than the screens")
        << Edges{0, 0, 5000, 4000} << one << QRect(0, 0, 1280, 900);
    // The distance between these edges is 2^32 - 1, which does not fit in 32 bits; the result must
    // still be capped at the screen size.
    QTest::newRow("the widest edges")
        << Edges{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX} << one << QRect(0, 0, 1280, 900);
    // A negative extent gives the minimum size, and the far position is pulled back until the
    // window fits: 1280 - 428 = 852 and 900 - 450 = 450.
    QTest::newRow("the widest edges reversed")
        << Edges{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN} << one << QRect(852, 450, 428, 450);
    QTest::newRow("far off at the high end")
        << Edges{INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX} << one
        << QRect(852, 450, 428, 450);
    QTest::newRow("far off at the low end")
        << Edges{INT32_MIN, INT32_MIN, INT32_MIN + 600, INT32_MIN + 500} << one
        << QRect(0, 0, 600, 500);
    QTest::newRow("caption above the screen")
        << Edges{100, -40, 700, 560} << one << QRect(100, 0, 600, 600);
    // 80 columns of the window are still on the screen, so it stays where it was stored.
    QTest::newRow("partly off the right edge, caption reachable")
        << Edges{1200, 100, 1800, 700} << one << QRect(1200, 100, 600, 600);
    // The screen's last column is 1279, so a window starting at 1280 shows nothing and is moved to
    // 1280 - 600 = 680.
    QTest::newRow("wholly right of the screen")
        << Edges{1280, 100, 1880, 700} << one << QRect(680, 100, 600, 600);
    QTest::newRow("on the second screen")
        << Edges{-1500, 100, -900, 700} << two << QRect(-1500, 100, 600, 600);
    // The width is limited by both screens together, 1920 + 1280 = 3200, and not by a single one.
    QTest::newRow("as wide as both screens")
        << Edges{-1920, 0, 1280, 900} << two << QRect(-1920, 0, 3200, 900);
    // With no area to fit into, the stored size is dropped too: the minimum size at the origin
    // remains.
    QTest::newRow("no screen") << Edges{30, 40, 630, 600} << QList<QRect>()
                               << QRect(0, 0, 428, 450);
}

void TestWindowPlacement::fitToScreens() {
    QFETCH(Edges, stored);
    QFETCH(QList<QRect>, areas);
    QFETCH(QRect, fitted);
    QCOMPARE(CWindowPlacement::FitToScreens(stored, kMinimum, areas), fitted);
}

void TestWindowPlacement::storedForm_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QRect>("outer"); // what the bytes say, for valid ones
    // Read little-endian, 76020000 is 0x276 = 630 and 58020000 is 0x258 = 600, so the size is 630
    // - 30 by 600 - 40.
    QTest::newRow("16 bytes") << QByteArray::fromHex("1e000000"
                                                     "28000000"
                                                     "76020000"
                                                     "58020000")
                              << true << QRect(30, 40, 600, 560);
    // The edges are signed: 80f9ffff is -1664 and d8ffffff is -40, which makes the width 1624.
    QTest::newRow("negative edges") << QByteArray::fromHex("80f9ffff"
                                                           "f6ffffff"
                                                           "d8ffffff"
                                                           "2c010000")
                                    << true << QRect(-1664, -10, 1624, 310);
    QTest::newRow("15 bytes") << QByteArray(15, '\0') << false << QRect();
    QTest::newRow("17 bytes") << QByteArray(17, '\0') << false << QRect();
    QTest::newRow("empty") << QByteArray() << false << QRect();
}

// The 16 bytes are the four edges, little-endian; what is read is written back unchanged.
void TestWindowPlacement::storedForm() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(QRect, outer);
    Edges edges;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    QCOMPARE(CWindowPlacement::Decode(data, static_cast<size_t>(bytes.size()), edges), valid);
    if (!valid) {
        return;
    }
    // QRect's corner constructor takes the last pixel inside, hence the 1 taken off the exclusive
    // right and bottom edges.
    QCOMPARE(QRect(QPoint(edges.left, edges.top), QPoint(edges.right - 1, edges.bottom - 1)),
             outer);
    uint8_t written[CWindowPlacement::kStoredSize];
    CWindowPlacement::Encode(outer, written);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(written), sizeof written), bytes);
}

void TestWindowPlacement::frameArrivingAfterShowAppliesTheStoredRectangleAgain() {
    FramedWindow framed;
    QWidget& window = framed.m_window;
    framed.m_placement.Restore(Edges{30, 40, 630, 600});
    QCOMPARE(window.pos(), QPoint(30, 40));
    QCOMPARE(window.size(), QSize(600, 560));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The window manager frames the shown window and tells no widget.
    framed.m_margins = kFrame;
    // The outer size stays 600x560, so the client gives up the frame: 4 + 4 across and 22 + 4
    // down.
    QTRY_COMPARE(window.size(), QSize(600 - 8, 560 - 26));
    QCOMPARE(window.pos(), QPoint(30, 40));
    QCOMPARE(framed.m_changes, QList<QSize>{QSize(8, 26)});
    QCOMPARE(window.minimumSize(), QSize(428 - 8, 450 - 26));
    QCOMPARE(framed.m_placement.NormalOuterRect(), QRect(30, 40, 600, 560));

    // From now on the size is the user's: a later frame change keeps it.
    window.resize(700, 650);
    framed.m_margins = QMargins(6, 30, 6, 6);
    window.move(50, 60);
    QTRY_COMPARE(framed.m_changes.size(), 2);
    QCOMPARE(window.size(), QSize(700, 650));
    // The client size is kept and the outer one grows around it: 700 + 12 by 650 + 36.
    QCOMPARE(framed.m_placement.NormalOuterRect(), QRect(50, 60, 712, 686));
}

void TestWindowPlacement::minimumIsOuterFromTheFirstStart_data() {
    QTest::addColumn<QSize>("opening"); // the template's client size
    QTest::addColumn<QSize>("client");  // once the frame has come
    // 406x412 is first raised to 428x450 and then shrinks with the minimum to 420x424. A side that
    // never had to be raised, such as the width of 500, keeps its size when the frame comes.
    QTest::newRow("template smaller than the minimum") << QSize(406, 412) << QSize(420, 424);
    QTest::newRow("template wider") << QSize(500, 300) << QSize(500, 424);
    QTest::newRow("template larger") << QSize(500, 480) << QSize(500, 480);
}

// No stored rectangle: the minimum follows the frame once it comes, and a window raised to
// the minimum before that is exactly the minimum outer size.
void TestWindowPlacement::minimumIsOuterFromTheFirstStart() {
    QFETCH(QSize, opening);
    QFETCH(QSize, client);
    QWidget window;
    QMargins margins;
    window.resize(opening);
    CWindowPlacement placement(window, kMinimum, [&margins] { return margins; });
    placement.Start();
    QCOMPARE(window.minimumSize(), kMinimum);
    QCOMPARE(window.size(), opening.expandedTo(kMinimum));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    margins = kFrame;
    QTRY_COMPARE(window.minimumSize(), QSize(428 - 8, 450 - 26));
    QTRY_COMPARE(window.size(), client);
}

// A maximized window's frame is thinner; the normal rectangle keeps the normal frame.
void TestWindowPlacement::maximizedWindowGivesItsNormalRectangle() {
    FramedWindow framed;
    QWidget& window = framed.m_window;
    framed.m_margins = kFrame;
    framed.m_placement.Start();
    window.move(40, 30);
    window.resize(500, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect normal = framed.m_placement.NormalOuterRect();
    QCOMPARE(normal, QRect(40, 30, 508, 506));
    // Taken before maximizing, as geometry() then describes the maximized window.
    const QRect client = window.geometry();
    framed.m_margins = kMaximizedFrame;
    window.showMaximized();
    QTRY_VERIFY(window.isMaximized());
    QTRY_COMPARE(framed.m_placement.FrameMargins(), kMaximizedFrame);
    QCOMPARE(window.normalGeometry(), client);
    // Adding the maximized frame instead would give 500x500 rather than 508x506, and the window
    // would come back smaller after each maximized session.
    QCOMPARE(framed.m_placement.NormalOuterRect(), client.marginsAdded(kFrame));
    framed.m_margins = kFrame;
    window.showNormal();
    QTRY_VERIFY(!window.isMaximized());
    QTRY_COMPARE(framed.m_placement.NormalOuterRect(), normal);
}

VARNHOLD_GUI_TEST_MAIN(TestWindowPlacement)
#include "WindowPlacementTest.moc"
