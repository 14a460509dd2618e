/*
 * Checks how CDlgLayout moves and resizes a dialog's child widgets when the dialog changes size.
 * The tests create the children, call Attach to record sizes and rectangles, choose flags with
 * SetAnchor, resize the dialog and call Apply, then compare geometries. That order matters,
 * because Attach sees just the children present at that moment and Apply works from what was
 * recorded, not from the last placement. Sizes of top-level dialogs are outer sizes, frame
 * included, so the helpers convert them before resizing.
 */
#include "DlgLayout.h"
#include "GuiTest.h"

#include <QWidget>

#include <iterator>
#include <memory>
#include <vector>

namespace {

// A rectangle from Windows-style edges: right and bottom lie one past the last pixel.
QRect Edges(int left, int top, int right, int bottom) {
    // QRect takes a width and height, and its own right() is one less than the edge used here.
    // Edges(41, 30, 123, 75) is 82 wide and 45 high.
    return {left, top, right - left, bottom - top};
}

// Gives a top-level window the outer size (frame included) that the layout measures.
void SetOuterSize(QWidget* window, QSize outer) {
    // resize() sets the client size, so the frame is taken off first. With a frame of 4 px each
    // way, an outer 400x300 becomes resize(396, 296).
    window->resize(outer - (window->frameGeometry().size() - window->size()));
}

// A framed top-level window of that outer size, not shown.
std::unique_ptr<QWidget> MakeDialog(QSize outer) {
    auto dialog = std::make_unique<QWidget>();
    // Creates the native window without showing it. Before that Qt knows no frame margins, and
    // SetOuterSize would subtract nothing.
    dialog->winId();
    SetOuterSize(dialog.get(), outer);
    return dialog;
}

// The dialog owns the control as its parent. The controlId property carries the ID by which the
// tests later name it to SetAnchor.
QWidget* AddControl(QWidget* dialog, int id, const QRect& rect) {
    auto* control = new QWidget(dialog);
    control->setProperty("controlId", id);
    control->setGeometry(rect);
    return control;
}

} // namespace

class TestDlgLayout : public QObject {
    Q_OBJECT

private slots:
    // The first slot supplies the rows for applyPlacesByFlags; the others are single scenarios.
    void applyPlacesByFlags_data();
    void applyPlacesByFlags();
    void resizingBackRestoresEveryControl();
    void recordsDirectChildrenAtAttach();
    void harmlessWithoutDialog();
    void childDialogUsesItsOwnSize();
    void adjustedRecordedSizeIsTheNewBase();
};

// Each axis has its own flags, and the rows pin down what 0 to 7 do to the start and end edges. An
// edge either stays, scales with the outer size (cut to a whole pixel), or shifts by the growth in
// pixels.
void TestDlgLayout::applyPlacesByFlags_data() {
    QTest::addColumn<QSize>("outer0");
    QTest::addColumn<QSize>("outer1");
    QTest::addColumn<QRect>("rect0");
    QTest::addColumn<unsigned>("horizontal");
    QTest::addColumn<unsigned>("vertical");
    QTest::addColumn<QRect>("expected");

    // 100 px wider (scale 1.25) and twice as high; the other axis is held by flags 3. Both
    // scales come from the outer sizes: the client sizes (4 px smaller) give other edges.
    const QSize outer0(400, 300);
    // The right edge shows which size is measured: 123 * 500 / 400 gives 153, while client sizes
    // would give 123 * 496 / 396, which is 154.
    const QSize outer1(500, 600);
    const QRect rect0 = Edges(41, 30, 123, 75);
    QTest::newRow("x 0 scales") << outer0 << outer1 << rect0 << 0u << 3u << Edges(51, 30, 153, 75);
    // Only the start scales, 41 to 51; the width of 82 is kept, so the end is 133 and not 153.
    QTest::newRow("x 1 moves proportionally")
        << outer0 << outer1 << rect0 << 1u << 3u << Edges(51, 30, 133, 75);
    QTest::newRow("x 2 start fixed, end scales")
        << outer0 << outer1 << rect0 << 2u << 3u << Edges(41, 30, 153, 75);
    QTest::newRow("x 3 stays") << outer0 << outer1 << rect0 << 3u << 3u << Edges(41, 30, 123, 75);
    // The start scales to 51 while the end moves by the 100 px of growth, 123 to 223, so the width
    // changes as well.
    QTest::newRow("x 4 start scales, end follows")
        << outer0 << outer1 << rect0 << 4u << 3u << Edges(51, 30, 223, 75);
    QTest::newRow("x 5 follows the end edge")
        << outer0 << outer1 << rect0 << 5u << 3u << Edges(141, 30, 223, 75);
    QTest::newRow("x 6 stretches")
        << outer0 << outer1 << rect0 << 6u << 3u << Edges(41, 30, 223, 75);
    QTest::newRow("x 7 stretches")
        << outer0 << outer1 << rect0 << 7u << 3u << Edges(41, 30, 223, 75);
    QTest::newRow("y 0 scales") << outer0 << outer1 << rect0 << 3u << 0u << Edges(41, 60, 123, 150);
    QTest::newRow("y 1 moves proportionally")
        << outer0 << outer1 << rect0 << 3u << 1u << Edges(41, 60, 123, 105);
    QTest::newRow("y 2 start fixed, end scales")
        << outer0 << outer1 << rect0 << 3u << 2u << Edges(41, 30, 123, 150);
    QTest::newRow("y 3 stays") << outer0 << outer1 << rect0 << 3u << 3u << Edges(41, 30, 123, 75);
    // The same rule vertically: the top doubles from 30 to 60 and the bottom gains 300 px, 75 to
    // 375.
    QTest::newRow("y 4 start scales, end follows")
        << outer0 << outer1 << rect0 << 3u << 4u << Edges(41, 60, 123, 375);
    QTest::newRow("y 5 follows the end edge")
        << outer0 << outer1 << rect0 << 3u << 5u << Edges(41, 330, 123, 375);
    QTest::newRow("y 6 stretches")
        << outer0 << outer1 << rect0 << 3u << 6u << Edges(41, 30, 123, 375);
    QTest::newRow("y 7 stretches")
        << outer0 << outer1 << rect0 << 3u << 7u << Edges(41, 30, 123, 375);

    QTest::newRow("(6,2) 100 px wider, twice as high")
        << outer0 << outer1 << rect0 << 6u << 2u << Edges(41, 30, 223, 150);
    QTest::newRow("(5,3) moves by the growth")
        << outer0 << outer1 << rect0 << 5u << 3u << Edges(141, 30, 223, 75);
    QTest::newRow("flags 0 at +50% truncate")
        << outer0 << QSize(600, 450) << Edges(13, 7, 47, 33) << 0u << 0u << Edges(19, 10, 70, 49);
    // -7 * 1.5 is -10.5 and must become -10; rounding down would give -11.
    QTest::newRow("flags 0 truncate toward zero")
        << outer0 << QSize(600, 450) << Edges(-7, -3, 5, 9) << 0u << 0u << Edges(-10, -4, 7, 13);

    // Shrunk to three quarters both ways: 100 px narrower, 75 px lower.
    const QSize smaller(300, 225);
    // Growth is negative here: the right edge goes from 323 to 223, and the bottom from 150 to
    // 112.5, cut to 112.
    QTest::newRow("shrunk (6,2)") << outer0 << smaller << Edges(41, 30, 323, 150) << 6u << 2u
                                  << Edges(41, 30, 223, 112);
    QTest::newRow("shrunk (5,3)") << outer0 << smaller << Edges(300, 30, 380, 75) << 5u << 3u
                                  << Edges(200, 30, 280, 75);
    QTest::newRow("shrunk (0,0)") << outer0 << smaller << rect0 << 0u << 0u
                                  << Edges(30, 22, 92, 56);
    QTest::newRow("shrunk (4,1)") << outer0 << smaller << Edges(41, 30, 323, 75) << 4u << 1u
                                  << Edges(30, 22, 223, 67);
}

void TestDlgLayout::applyPlacesByFlags() {
    QFETCH(QSize, outer0);
    QFETCH(QSize, outer1);
    QFETCH(QRect, rect0);
    QFETCH(unsigned, horizontal);
    QFETCH(unsigned, vertical);
    QFETCH(QRect, expected);

    const auto dialog = MakeDialog(outer0);
    // Makes sure the window really took the size asked for, since the expected edges are worked
    // out from it.
    QCOMPARE(dialog->frameGeometry().size(), outer0);
    QWidget* control = AddControl(dialog.get(), 1001, rect0);
    CDlgLayout layout;
    layout.Attach(dialog.get());
    QVERIFY(layout.SetAnchor(1001, horizontal, vertical));
    SetOuterSize(dialog.get(), outer1);
    QCOMPARE(dialog->frameGeometry().size(), outer1);
    layout.Apply();
    QCOMPARE(control->geometry(), expected);
}

// Apply must start from the recorded rectangles on every pass. For the left edge 101, 400 to 537
// gives 135, and scaling that back would give 100.
void TestDlgLayout::resizingBackRestoresEveryControl() {
    const QSize outer0(400, 300);
    const auto dialog = MakeDialog(outer0);
    struct Anchored {
        unsigned horizontal;
        unsigned vertical;
        QRect rect;
    };
    const Anchored anchored[] = {
        {0, 0, Edges(13, 7, 47, 33)},     {6, 2, Edges(12, 8, 388, 200)},
        {6, 4, Edges(12, 210, 388, 290)}, {5, 3, Edges(300, 20, 381, 43)},
        {1, 1, Edges(101, 51, 151, 77)},  {4, 5, Edges(33, 250, 77, 271)},
    };
    std::vector<QWidget*> controls;
    // Controls get the IDs 1000 + i, so an index means the same entry in both lists. They must
    // exist before Attach, and the anchors can only be set after it.
    for (size_t i = 0; i < std::size(anchored); ++i) {
        controls.push_back(AddControl(dialog.get(), 1000 + static_cast<int>(i), anchored[i].rect));
    }
    CDlgLayout layout;
    layout.Attach(dialog.get());
    for (size_t i = 0; i < std::size(anchored); ++i) {
        QVERIFY(layout.SetAnchor(1000 + static_cast<int>(i), anchored[i].horizontal,
                                 anchored[i].vertical));
    }

    // An odd size first, so that a pass building on the last one would drift; then a
    // minimized window's size; a control moved by someone else is put back as well.
    SetOuterSize(dialog.get(), QSize(537, 411));
    layout.Apply();
    controls[4]->setGeometry(0, 0, 5, 5);
    // By the flag rules the (6,4) control gets top 19 and bottom 18 at this height, less than no
    // height at all, and must still come back intact.
    SetOuterSize(dialog.get(), QSize(160, 28));
    layout.Apply();
    SetOuterSize(dialog.get(), outer0);
    layout.Apply();
    for (size_t i = 0; i < std::size(anchored); ++i) {
        QCOMPARE(controls[i]->geometry(), anchored[i].rect);
    }
}

// Hidden children are recorded too. Grandchildren, windows owned by the dialog and children added
// after Attach are not, so Apply leaves those where they are.
void TestDlgLayout::recordsDirectChildrenAtAttach() {
    const auto dialog = MakeDialog(QSize(400, 300));
    QWidget* hidden = AddControl(dialog.get(), 1001, Edges(40, 30, 80, 50));
    hidden->hide();
    QWidget* group = AddControl(dialog.get(), 1002, Edges(100, 100, 200, 150));
    QWidget* grandchild = AddControl(group, 1003, Edges(2, 2, 10, 10));
    // Qt::Window makes this a window of its own although the dialog is its parent, so its geometry
    // is in screen coordinates and must not be scaled.
    auto* owned = new QWidget(dialog.get(), Qt::Window);
    owned->setGeometry(500, 400, 120, 80);
    CDlgLayout layout;
    layout.Attach(dialog.get());
    QWidget* later = AddControl(dialog.get(), 1004, Edges(5, 5, 15, 15));

    QVERIFY(layout.SetAnchor(1001, 0, 0));
    QVERIFY(!layout.SetAnchor(1003, 0, 0));
    QVERIFY(!layout.SetAnchor(1004, 0, 0));
    QVERIFY(!layout.SetAnchor(4711, 0, 0));

    SetOuterSize(dialog.get(), QSize(800, 600));
    layout.Apply();
    QCOMPARE(hidden->geometry(), Edges(80, 60, 160, 100));
    // No anchor was set for the group, so this also shows that a recorded control scales on both
    // axes by default, as with flags 0.
    QCOMPARE(group->geometry(), Edges(200, 200, 400, 300));
    QCOMPARE(grandchild->geometry(), Edges(2, 2, 10, 10));
    QCOMPARE(later->geometry(), Edges(5, 5, 15, 15));
    QCOMPARE(owned->geometry(), QRect(500, 400, 120, 80));

    // Attaching again starts over from the dialog as it is now.
    layout.Attach(dialog.get());
    // Now that 1004 is recorded it needs flags 3 to stay put; by default, halving the dialog would
    // move it to 2, 2, 7, 7.
    QVERIFY(layout.SetAnchor(1004, 3, 3));
    SetOuterSize(dialog.get(), QSize(400, 300));
    layout.Apply();
    QCOMPARE(hidden->geometry(), Edges(40, 30, 80, 50));
    QCOMPARE(later->geometry(), Edges(5, 5, 15, 15));
}

// Covers a layout that was never attached, one attached to null, a control deleted after Attach
// and a dialog destroyed after it. Apply must do nothing for whatever is gone, and SetAnchor must
// return false when there is no dialog.
void TestDlgLayout::harmlessWithoutDialog() {
    CDlgLayout layout;
    layout.Apply();
    QVERIFY(!layout.SetAnchor(1001, 6, 2));

    layout.Attach(nullptr);
    layout.Apply();
    QVERIFY(!layout.SetAnchor(1001, 6, 2));

    auto dialog = MakeDialog(QSize(400, 300));
    QWidget* kept = AddControl(dialog.get(), 1001, Edges(40, 30, 80, 50));
    QWidget* doomed = AddControl(dialog.get(), 1003, Edges(10, 10, 20, 20));
    layout.Attach(dialog.get());
    delete doomed;
    SetOuterSize(dialog.get(), QSize(800, 600));
    layout.Apply();
    // The surviving control is still placed after its sibling has been deleted.
    QCOMPARE(kept->geometry(), Edges(80, 60, 160, 100));

    dialog.reset();
    layout.Apply();
    QVERIFY(!layout.SetAnchor(1001, 6, 2));
}

// For a page inside a window, the page's own size counts and its position does not. From 200x100
// to 300x150, flags 6 move the right edge from 190 to 290 and flags 2 scale the bottom from 50 to
// 75.
void TestDlgLayout::childDialogUsesItsOwnSize() {
    QWidget window;
    auto* page = new QWidget(&window);
    page->setGeometry(30, 40, 200, 100);
    QWidget* control = AddControl(page, 1001, Edges(10, 10, 190, 50));
    CDlgLayout layout;
    layout.Attach(page);
    QVERIFY(layout.SetAnchor(1001, 6, 2));
    page->setGeometry(0, 0, 300, 150);
    layout.Apply();
    QCOMPARE(control->geometry(), Edges(10, 10, 290, 75));

    // A page recorded without a width has no scale: it is left alone.
    page->resize(0, 100);
    layout.Attach(page);
    page->resize(300, 150);
    layout.Apply();
    // The height alone would give a scale of 1.5 and move the bottom from 75 to 112, but one
    // missing dimension stops both axes.
    QCOMPARE(control->geometry(), Edges(10, 10, 290, 75));
}

// AdjustRecordedSize adds to the recorded size without touching the recorded rectangles, so
// 400x300 becomes 404x306 and Apply at that size changes nothing. Without it the right edge would
// already be 123 * 404 / 400, cut to 124.
void TestDlgLayout::adjustedRecordedSizeIsTheNewBase() {
    const auto dialog = MakeDialog(QSize(400, 300));
    QWidget* control = AddControl(dialog.get(), 1001, Edges(41, 30, 123, 75));
    CDlgLayout layout;
    layout.Attach(dialog.get());
    layout.AdjustRecordedSize(4, 6);
    SetOuterSize(dialog.get(), QSize(404, 306));
    layout.Apply();
    QCOMPARE(control->geometry(), Edges(41, 30, 123, 75));
    SetOuterSize(dialog.get(), QSize(606, 612));
    layout.Apply();
    // Scales are now 606 / 404 = 1.5 and 612 / 306 = 2, so 41 becomes 61 and 123 becomes 184, both
    // cut, and 30 and 75 double.
    QCOMPARE(control->geometry(), Edges(61, 60, 184, 150));
}

VARNHOLD_GUI_TEST_MAIN(TestDlgLayout)

#include "DlgLayoutTest.moc"
