/*
 * Checks that a size grip goes to the bottom right corner of its parent, stays there while the
 * window is resized, and turns a mouse drag into a new window size. Three cases use a bare parent
 * or none; the other two use CGripWindow, where each resize runs the layout pass and then the
 * grip's own placement. Expected geometry is computed from the style's scroll bar extent, so the
 * numbers follow the style in use.
 */
#include "SizeGrip.h"
#include "DlgLayout.h"
#include "GuiTest.h"

#include <QStyle>
#include <QWidget>

namespace {

// A resizable window laid out as the main window is: the grip is created before the layout
// attaches, so it is an entry with flags 0, and each resize puts it back after the pass.
class CGripWindow : public QWidget {
public:
    CGripWindow() {
        auto* pane = new QWidget(this);
        pane->setProperty("controlId", 1008);
        pane->setGeometry(12, 12, 276, 176);
        m_bCreated = m_grip.Create(this);
        m_layout.Attach(this);
        // Anchored at both ends on both axes, the pane gives each layout pass a real entry to work
        // on beside the grip.
        m_layout.SetAnchor(1008, LAYOUT_PINSTART | LAYOUT_PINEND, LAYOUT_PINSTART | LAYOUT_PINEND);
    }

    CSizeGrip m_grip;
    bool m_bCreated = false;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        m_layout.Apply();
        m_grip.Reposition();
    }

private:
    CDlgLayout m_layout;
};

int ScrollBarExtent() {
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

} // namespace

class TestSizeGrip : public QObject {
    Q_OBJECT

private slots:
    void createPutsGripIntoCorner();
    void withoutParentNothingHappens();
    void staysInCornerAfterLayoutPasses();
    void cursorIsDiagonalInAnyCorner();
    void draggingResizesWindow();
};

void TestSizeGrip::createPutsGripIntoCorner() {
    QWidget parent;
    parent.resize(300, 200);
    // On the heap because Create makes the grip a child of the parent, which deletes it at the end
    // of the test.
    auto* grip = new CSizeGrip;
    QVERIFY(grip->Create(&parent));
    const int extent = ScrollBarExtent();
    QCOMPARE(grip->parentWidget(), &parent);
    QCOMPARE(grip->geometry(), QRect(300 - extent, 200 - extent, extent, extent));
    QVERIFY(grip->isVisibleTo(&parent));
    QCOMPARE(grip->cursor().shape(), Qt::SizeFDiagCursor);
}

void TestSizeGrip::withoutParentNothingHappens() {
    CSizeGrip grip;
    // A place off the origin, so that a wrong move to (0, 0) would show. Without a parent there is
    // no corner, also after the refused Create.
    grip.move(7, 9);
    grip.Reposition();
    QCOMPARE(grip.pos(), QPoint(7, 9));
    QVERIFY(!grip.Create(nullptr));
    QVERIFY(grip.parentWidget() == nullptr);
    grip.Reposition();
    QCOMPARE(grip.pos(), QPoint(7, 9));
}

void TestSizeGrip::staysInCornerAfterLayoutPasses() {
    CGripWindow window;
    QVERIFY(window.m_bCreated);
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize gripSize(ScrollBarExtent(), ScrollBarExtent());
    // The steps grow and shrink both sides, and 250x150 to 1000x90 widens while it flattens, so a
    // grip that follows just one axis is caught.
    const QSize sizes[] = {{600, 400}, {250, 150}, {1000, 90}, {301, 777}, {300, 200}};
    for (const QSize& size : sizes) {
        window.resize(size);
        QTRY_COMPARE(window.size(), size);
        QCOMPARE(window.m_grip.size(), gripSize);
        QCOMPARE(window.m_grip.x() + window.m_grip.width(), size.width());
        QCOMPARE(window.m_grip.y() + window.m_grip.height(), size.height());
    }
}

void TestSizeGrip::cursorIsDiagonalInAnyCorner() {
    QWidget parent;
    parent.resize(300, 200);
    auto* grip = new CSizeGrip;
    QVERIFY(grip->Create(&parent));
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    // The three other corners. The grip is moved there by hand, and its cursor must not depend on
    // where it stands.
    const QPoint corners[] = {{0, 0}, {300 - grip->width(), 0}, {0, 200 - grip->height()}};
    for (const QPoint& corner : corners) {
        grip->move(corner);
        QCOMPARE(grip->cursor().shape(), Qt::SizeFDiagCursor);
    }
    grip->Reposition();
    QCOMPARE(grip->cursor().shape(), Qt::SizeFDiagCursor);
}

void TestSizeGrip::draggingResizesWindow() {
    CGripWindow window;
    window.setGeometry(40, 40, 300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    CSizeGrip& grip = window.m_grip;
    const QPoint start = grip.rect().center();
    QTest::mousePress(&grip, Qt::LeftButton, {}, start);
    QTest::mouseMove(&grip, start + QPoint(40, 30));
    QTest::mouseRelease(&grip, Qt::LeftButton, {}, start + QPoint(40, 30));
    // Dragging by (40, 30) from 300x200 must end at 340x230, with the grip back in the new corner.
    QTRY_COMPARE(window.size(), QSize(340, 230));
    QCOMPARE(grip.geometry().bottomRight(), window.rect().bottomRight());
}

VARNHOLD_GUI_TEST_MAIN(TestSizeGrip)

#include "SizeGripTest.moc"
