/*
 * Drives a CRuleListCtrl with synthetic mouse and key events inside a live dialog and checks the
 * cell texts, the open in-place editor and the dialog's state afterwards. The editing tests build
 * a Host, add rows, open a cell, act on the editor and read the outcome back through GetItemText,
 * EditedRow and EditedColumn, where -1 for both of the last two means that no edit is going on. An
 * edit can end on any click, key or resize, so the tests ask the list for its editor again instead
 * of trusting an earlier pointer. Tests that run over a table take it from the slot of the same
 * name ending in _data.
 */
#include "GuiTest.h"

#include "CellToolTip.h"
#include "ControlIds.h"
#include "RuleListCtrl.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Several tests also use plain column numbers, such as columnWidth(0) for the width left of
// Replacement, so they rely on Pattern, Replacement and Location being 0, 1 and 2 in that order.
constexpr int kPattern = CRuleListModel::ColPattern;
constexpr int kReplacement = CRuleListModel::ColReplacement;
constexpr int kLocation = CRuleListModel::ColLocation;

// A dialog whose default button and Escape would act if a key reached them, with the list in
// it and a second widget to move the focus to.
struct Host {
    Host() {
        auto* layout = new QVBoxLayout(&dialog);
        list = new CRuleListCtrl(&dialog);
        other = new QLineEdit(&dialog);
        button = new QPushButton(QStringLiteral("OK"), &dialog);
        button->setDefault(true);
        layout->addWidget(list);
        layout->addWidget(other);
        layout->addWidget(button);
        // Accepting the dialog makes a stray Enter visible to the tests: the default button would
        // be clicked, result() would turn from 0 to 1 and the dialog would close.
        QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
        dialog.resize(420, 300);
        dialog.show();
        // The cell rectangles and the focus checks need a window that is really on screen, so the
        // exposure is awaited before the dialog is activated. Without an active window, hasFocus()
        // stays false even for a widget that was given the focus.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        QApplication::setActiveWindow(&dialog);
    }

    // Rows are numbered from 0 in the order of the calls. Pass only Latin-1 text: the model
    // refuses anything else, and as the result is not looked at here, the row would be missing and
    // those after it would have a number one lower than expected.
    void AddRow(const QString& pattern, const QString& replacement, const QString& location,
                bool checked = true) {
        list->Model().AppendRow(RuleRow{pattern, replacement, location, checked});
    }

    // The point is in viewport coordinates, as visualRect gives them, so events sent to it must go
    // to list->viewport() and not to the list itself. In the Pattern column the centre lies right
    // of the check box, so a double-click there opens the editor and leaves the check alone.
    QPoint Cell(int row, int column) const {
        return list->visualRect(list->Model().index(row, column)).center();
    }

    // A double-click as a mouse gives it: the button goes up again at the end.
    void DoubleClick(QPoint point) {
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, point);
    }
    void DoubleClickCell(int row, int column) { DoubleClick(Cell(row, column)); }

    QDialog dialog;
    // The dialog is the parent of these three widgets and deletes them, so the pointers are good
    // for as long as the Host lives.
    CRuleListCtrl* list = nullptr;
    QLineEdit* other = nullptr;
    QPushButton* button = nullptr;
};

// Null when no text edit is going on, which is how the tests tell that an edit has ended or never
// began.
QLineEdit* TextEditor(const CRuleListCtrl* list) {
    return list->TextEditor();
}

// The same for the Location column's drop-down: null unless one is open.
QComboBox* Combo(const CRuleListCtrl* list) {
    return list->DropDown();
}

} // namespace

// Qt Test pairs a test with its table by name alone, so a test and its _data slot must be renamed
// together, or QFETCH finds no data. Each test builds its own list or Host, so none depends on
// what another left behind.
class RuleListCtrlTest : public QObject {
    Q_OBJECT

private slots:
    void columnsTakeAThirdOfTheClientWidth_data();
    void columnsTakeAThirdOfTheClientWidth();
    void headings();
    void textEditorOpensOverTheCell_data();
    void textEditorOpensOverTheCell();
    void textEditEnds_data();
    void textEditEnds();
    void editorTakesOnlyLatin1();
    void doubleClickOnCheckBoxTogglesOnce();
    void keyboardOpensTheSelectedCell_data();
    void keyboardOpensTheSelectedCell();
    void doubleClickBelowRowsCommitsAndOpensNothing();
    void dropDownOpensOverTheCellWithItsEntry();
    void dropDownTakesAChoiceAtOnce_data();
    void dropDownTakesAChoiceAtOnce();
    void escapeInDropDownKeepsSelectedEntry();
    void deleteKey_data();
    void deleteKey();
    void enterAndEscapeNeverReachTheButtons_data();
    void enterAndEscapeNeverReachTheButtons();
    void modelRefusesTextOutsideLatin1();
    void cutCellsShowTheirTextAsToolTip();
};

// A cell that cuts its text off shows it whole as the mouse rests on it; one that shows it
// whole has no tip. The Pattern cell's text starts right of its check box.
void RuleListCtrlTest::cutCellsShowTheirTextAsToolTip() {
    Host host;
    // 73 characters in a column of at most 420 / 3 = 140 pixels leave less than two pixels for
    // each, so the text is cut whatever font is in use.
    const QString longText = QStringLiteral("textures\\") + QString(60, u'x') + ".dds";
    host.AddRow(longText, QStringLiteral("rep"), QStringLiteral("End"));
    // Short enough for a cell of the Pattern column's width, too long for the room beside the
    // check box.
    const int patternWidth = host.list->columnWidth(kPattern);
    QString justTooLong;
    // Grows the text to the longest that still leaves 12 pixels free. With a column of 130 pixels
    // and an "i" of 3, the limit is 118: 39 letters take 117 and stay, a 40th would make 120 and
    // ends the loop. The tests below need those 12 pixels to cover a cell's margins but not a
    // check box.
    while (host.list->fontMetrics().horizontalAdvance(justTooLong + u'i') <= patternWidth - 12) {
        justTooLong += u'i';
    }
    host.AddRow(justTooLong, longText, QStringLiteral("Anywhere"));
    // Sends the tool tip event straight to the viewport, so the test need not wait for the mouse
    // to rest. QToolTip holds one tip for the whole application; the helper reads that and gives
    // an empty string when none is up.
    const auto tipAt = [&host](int row, int column) {
        const QPoint at = host.Cell(row, column);
        QHelpEvent help(QEvent::ToolTip, at, host.list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(host.list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tipAt(0, kPattern), longText);
    QCOMPARE(tipAt(1, kPattern), justTooLong);
    QCOMPARE(tipAt(1, kReplacement), longText);
    // A tip that is already up may linger for a moment after it is told to go, so the cells that
    // fit are checked through CutCellText, which gives an empty string for them, and not through
    // tipAt.
    for (const int column : {kReplacement, kLocation}) {
        QCOMPARE(CutCellText(*host.list, host.list->Model().index(0, column)), QString());
    }
    // The text that was too long beside the check box in row 1 fits here, as a Replacement cell
    // has its full width for text.
    host.AddRow(QStringLiteral("p"), justTooLong, QStringLiteral("End"));
    QCOMPARE(CutCellText(*host.list, host.list->Model().index(2, kReplacement)), QString());
}

// The division drops the remainder: 301 / 3 and 302 / 3 both give 100, leaving 1 and 2 pixels
// over, and 2 / 3 gives 0, so a tiny list must cope with columns of no width.
void RuleListCtrlTest::columnsTakeAThirdOfTheClientWidth_data() {
    QTest::addColumn<int>("clientWidth");
    QTest::addColumn<int>("columnWidth");
    QTest::newRow("301") << 301 << 100;
    QTest::newRow("300") << 300 << 100;
    QTest::newRow("302") << 302 << 100;
    QTest::newRow("2") << 2 << 0;
}

void RuleListCtrlTest::columnsTakeAThirdOfTheClientWidth() {
    QFETCH(int, clientWidth);
    QFETCH(int, columnWidth);
    CRuleListCtrl list;
    // A scroll bar that came or went would change the viewport's width, and with it the width the
    // columns are worked out from.
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.show();
    // The columns share the viewport, not the whole widget, so the frame around it is measured
    // first and added on. With a frame of 2 pixels, a client width of 301 needs a list 303 wide.
    // The comparison after the resize makes sure that the width under test was really reached.
    const int frame = list.width() - list.viewport()->width();
    list.resize(clientWidth + frame, 200);
    QCOMPARE(list.viewport()->width(), clientWidth);
    for (int column = 0; column < 3; ++column) {
        QCOMPARE(list.columnWidth(column), columnWidth);
    }
}

void RuleListCtrlTest::headings() {
    CRuleListCtrl list;
    const QStringList expected = {"Pattern", "Replacement", "Location"};
    for (int column = 0; column < 3; ++column) {
        QCOMPARE(list.model()->headerData(column, Qt::Horizontal).toString(), expected[column]);
    }
}

void RuleListCtrlTest::textEditorOpensOverTheCell_data() {
    QTest::addColumn<int>("column");
    QTest::newRow("Pattern") << kPattern;
    QTest::newRow("Replacement") << kReplacement;
}

void RuleListCtrlTest::textEditorOpensOverTheCell() {
    QFETCH(int, column);
    Host host;
    host.AddRow(QStringLiteral("abc"), QStringLiteral("xyz"), QStringLiteral("End"));
    host.AddRow(QStringLiteral("second"), QStringLiteral("row"), QStringLiteral("Anywhere"));
    // Row 1 and not row 0, so that an editor that ignored the row would show the wrong text and
    // sit in the wrong place.
    host.DoubleClickCell(1, column);
    QLineEdit* editor = TextEditor(host.list);
    QVERIFY(editor != nullptr);
    QCOMPARE(editor->objectName(), QStringLiteral("idc%1").arg(IDC_INPLACE_EDIT));
    QVERIFY(editor->isVisible());
    QVERIFY(editor->hasFocus());
    QCOMPARE(editor->text(), host.list->GetItemText(1, column));
    // The whole text is selected on opening, so the first key typed replaces it. Other tests count
    // on this when they type "typed" over "old" and expect no "oldtyped".
    QCOMPARE(editor->selectedText(), editor->text());
    QCOMPARE(host.list->EditedRow(), 1);
    QCOMPARE(host.list->EditedColumn(), column);
    // The two rectangles are compared as they are, which holds only while the editor is placed in
    // the viewport's coordinates, the ones visualRect uses.
    const QRect cell = host.list->visualRect(host.list->Model().index(1, column));
    const QRect placed = editor->geometry();
    QCOMPARE(placed.top(), cell.top());
    QCOMPARE(placed.height(), cell.height());
    if (column == kReplacement) {
        QCOMPARE(placed.left(), host.list->columnWidth(0));
        QCOMPARE(placed.width(), host.list->columnWidth(1));
    } else {
        // Right of the check box, up to the column's end.
        QVERIFY(placed.left() > cell.left());
        QVERIFY(placed.right() <= cell.right());
    }
}

// Escape alone throws the typed text away; each other way of ending the edit keeps it. The strings
// in the first column choose the branch in textEditEnds, so a new row needs a branch of its own
// there, or the edit would stay open and the test fail.
void RuleListCtrlTest::textEditEnds_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("committed");
    QTest::newRow("Enter") << "enter" << true;
    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("click elsewhere in the list") << "click" << true;
    QTest::newRow("focus moves away") << "focus" << true;
    QTest::newRow("double-click on another cell") << "doubleclick" << true;
    QTest::newRow("list resized") << "resize" << true;
}

void RuleListCtrlTest::textEditEnds() {
    QFETCH(QString, how);
    QFETCH(bool, committed);
    Host host;
    host.AddRow(QStringLiteral("old"), QStringLiteral("keep"), QStringLiteral("Anywhere"));
    host.AddRow(QStringLiteral("other"), QStringLiteral("row"), QStringLiteral("Anywhere"));
    host.DoubleClickCell(0, kPattern);
    QLineEdit* editor = TextEditor(host.list);
    QVERIFY(editor != nullptr);
    QTest::keyClicks(editor, QStringLiteral("typed"));
    // From here on the edit may be over and its editor gone, so the checks after these branches do
    // not touch the editor pointer again.
    if (how == "enter") {
        QTest::keyClick(editor, Qt::Key_Return);
    } else if (how == "escape") {
        QTest::keyClick(editor, Qt::Key_Escape);
    } else if (how == "click") {
        QTest::mouseClick(host.list->viewport(), Qt::LeftButton, {}, host.Cell(1, kReplacement));
    } else if (how == "focus") {
        host.other->setFocus();
        // Handles whatever the change of focus has queued before the outcome is checked.
        QApplication::processEvents();
    } else if (how == "doubleclick") {
        host.DoubleClickCell(1, kReplacement);
    } else if (how == "resize") {
        // The list sits in a layout, which may set its size back later. The resize event sent now
        // is enough to end the edit.
        host.list->resize(host.list->width() + 30, host.list->height());
    }
    QCOMPARE(host.list->GetItemText(0, kPattern),
             committed ? QStringLiteral("typed") : QStringLiteral("old"));
    QCOMPARE(host.list->GetItemText(0, kReplacement), QStringLiteral("keep"));
    // The one case that ends with an editor open: the double-click commits the first edit and then
    // starts another in row 1, so the old text must be written before the edited cell changes.
    if (how == "doubleclick") {
        QVERIFY(TextEditor(host.list) != nullptr);
        QCOMPARE(host.list->EditedRow(), 1);
        QCOMPARE(host.list->EditedColumn(), kReplacement);
    } else {
        QVERIFY(TextEditor(host.list) == nullptr);
        QCOMPARE(host.list->EditedRow(), -1);
        QCOMPARE(host.list->EditedColumn(), -1);
    }
    QCOMPARE(host.dialog.result(), 0);
    QVERIFY(host.dialog.isVisible());
}

void RuleListCtrlTest::editorTakesOnlyLatin1() {
    Host host;
    host.AddRow(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("Anywhere"));
    host.DoubleClickCell(0, kReplacement);
    QLineEdit* editor = TextEditor(host.list);
    QVERIFY(editor != nullptr);
    // Typed one key at a time, as a keyboard layout with these letters sends them.
    for (const QChar c : QString::fromUtf8("a\xc5\x81\xc3\xa9z")) {
        // Four letters are sent and three stay. The second has a code above 0xFF, outside Latin-1,
        // and is dropped without ending the edit or spoiling the letters around it. The first
        // replaces the selected "y". The key code says nothing here, so the choice must rest on
        // the event's text.
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QCOMPARE(editor->text(), QString::fromUtf8("a\xc3\xa9z"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(host.list->GetItemText(0, kReplacement), QString::fromUtf8("a\xc3\xa9z"));
}

void RuleListCtrlTest::doubleClickOnCheckBoxTogglesOnce() {
    Host host;
    host.AddRow(QStringLiteral("pat"), QStringLiteral("rep"), QStringLiteral("Anywhere"));
    const QRect cell = host.list->visualRect(host.list->Model().index(0, kPattern));
    const int indicator = host.list->style()->pixelMetric(QStyle::PM_IndicatorWidth);
    // Three pixels in from the cell's edge plus half the indicator's width: with an indicator of
    // 14 pixels that is 10 pixels from the left, well inside the box.
    const QPoint box(cell.left() + 3 + indicator / 2, cell.center().y());
    QVERIFY(host.list->GetCheck(0));
    // A double-click toggles the box once, as its first click did, not back again, and opens
    // no editor. The events as the window system gives them: a click, then a press, the
    // double-click and the release.
    QTest::mouseClick(host.list->viewport(), Qt::LeftButton, {}, box);
    QTest::mousePress(host.list->viewport(), Qt::LeftButton, {}, box);
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, box,
                            host.list->viewport()->mapToGlobal(box), Qt::LeftButton, Qt::LeftButton,
                            {});
    QCoreApplication::sendEvent(host.list->viewport(), &doubleClick);
    QTest::mouseRelease(host.list->viewport(), Qt::LeftButton, {}, box);
    // The check starts out on and the first click turns it off. A second toggle, at the later
    // press, the double-click or the release, would have turned it on again.
    QVERIFY(!host.list->GetCheck(0));
    QVERIFY(TextEditor(host.list) == nullptr);
    QCOMPARE(host.list->EditedRow(), -1);
    // Delete then erases nothing of the pattern.
    host.list->setFocus();
    // This is the only row, so the comparison after the key also fails if Delete takes the row
    // away.
    QTest::keyClick(host.list, Qt::Key_Delete);
    QCOMPARE(host.list->GetItemText(0, kPattern), QStringLiteral("pat"));
    // Beside the box, the Pattern cell still opens its editor.
    host.DoubleClickCell(0, kPattern);
    QVERIFY(TextEditor(host.list) != nullptr);
    QCOMPARE(host.list->EditedColumn(), kPattern);
    QCOMPARE(TextEditor(host.list)->text(), QStringLiteral("pat"));
    QVERIFY(!host.list->GetCheck(0));
}

// Enter is the harder of the two, as the same key both opens an edit and ends it.
void RuleListCtrlTest::keyboardOpensTheSelectedCell_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("F2") << int(Qt::Key_F2);
    QTest::newRow("Enter") << int(Qt::Key_Return);
}

void RuleListCtrlTest::keyboardOpensTheSelectedCell() {
    QFETCH(int, key);
    Host host;
    host.AddRow(QStringLiteral("pat"), QStringLiteral("rep"), QStringLiteral("End"));
    host.list->setFocus();
    // No row selected: nothing opens.
    QTest::keyClick(host.list, Qt::Key(key));
    QVERIFY(TextEditor(host.list) == nullptr);
    // A single click only makes the cell the current one. It opens no editor, which is left to the
    // key that follows.
    QTest::mouseClick(host.list->viewport(), Qt::LeftButton, {}, host.Cell(0, kReplacement));
    QTest::keyClick(host.list, Qt::Key(key));
    QVERIFY(TextEditor(host.list) != nullptr);
    QCOMPARE(host.list->EditedColumn(), kReplacement);
    QTest::keyClicks(TextEditor(host.list), QStringLiteral("new"));
    // Enter in the editor ends the edit and opens nothing anew.
    QTest::keyClick(TextEditor(host.list), Qt::Key_Return);
    QCOMPARE(host.list->GetItemText(0, kReplacement), QStringLiteral("new"));
    QVERIFY(TextEditor(host.list) == nullptr);
    // The arrow keys move to another cell of the row.
    QTest::keyClick(host.list, Qt::Key_Right);
    QTest::keyClick(host.list, Qt::Key(key));
    QVERIFY(Combo(host.list) != nullptr);
    QCOMPARE(Combo(host.list)->currentText(), QStringLiteral("End"));
    QVERIFY(!host.dialog.result());
}

void RuleListCtrlTest::doubleClickBelowRowsCommitsAndOpensNothing() {
    Host host;
    host.AddRow(QStringLiteral("pat"), QStringLiteral("rep"), QStringLiteral("Anywhere"));
    host.DoubleClickCell(0, kReplacement);
    QTest::keyClicks(TextEditor(host.list), QStringLiteral("new"));
    // Five pixels above the viewport's lower edge, far below the only row, so the point belongs to
    // no cell. The open edit must still be committed, though there is nothing new to open.
    host.DoubleClick(QPoint(10, host.list->viewport()->height() - 5));
    QCOMPARE(host.list->GetItemText(0, kReplacement), QStringLiteral("new"));
    QVERIFY(TextEditor(host.list) == nullptr);
    QVERIFY(Combo(host.list) == nullptr);
    QCOMPARE(host.list->EditedRow(), -1);
}

void RuleListCtrlTest::dropDownOpensOverTheCellWithItsEntry() {
    Host host;
    host.AddRow(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Anywhere"));
    host.AddRow(QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("End"));
    host.DoubleClickCell(1, kLocation);
    QComboBox* combo = Combo(host.list);
    QVERIFY(combo != nullptr);
    QCOMPARE(combo->objectName(), QStringLiteral("idc%1").arg(IDC_INPLACE_COMBO));
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(0), QStringLiteral("Anywhere"));
    QCOMPARE(combo->itemText(1), QStringLiteral("Beginning"));
    QCOMPARE(combo->itemText(2), QStringLiteral("End"));
    QCOMPARE(combo->currentText(), QStringLiteral("End"));
    // The list of entries is open from the start. Tests that want the closed field to get the keys
    // call hidePopup first.
    QVERIFY(combo->view()->isVisible());
    const QRect cell = host.list->visualRect(host.list->Model().index(1, kLocation));
    // The field reaches to the viewport's right edge, beyond the cell when the thirds do not come
    // out even: with a viewport of 301 pixels it starts at 200 and is 101 wide, while the column
    // has 100.
    const int left = host.list->columnWidth(0) + host.list->columnWidth(1);
    QCOMPARE(combo->geometry(),
             QRect(left, cell.top(), host.list->viewport()->width() - left, cell.height()));
    // The list of entries opens below the field.
    QVERIFY(combo->view()->window()->geometry().top() >=
            combo->mapToGlobal(QPoint(0, combo->height())).y() - 1);
    QCOMPARE(host.list->EditedRow(), 1);
    QCOMPARE(host.list->EditedColumn(), kLocation);
}

void RuleListCtrlTest::dropDownTakesAChoiceAtOnce_data() {
    QTest::addColumn<bool>("listOpen");
    QTest::newRow("arrow key and Enter in the open list") << true;
    QTest::newRow("arrow key on the closed field, then Enter") << false;
}

void RuleListCtrlTest::dropDownTakesAChoiceAtOnce() {
    QFETCH(bool, listOpen);
    Host host;
    host.AddRow(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Anywhere"));
    host.DoubleClickCell(0, kLocation);
    QComboBox* combo = Combo(host.list);
    QVERIFY(combo != nullptr);
    if (listOpen) {
        QAbstractItemView* view = combo->view();
        QTest::keyClick(view, Qt::Key_Down);
        // Moving through the entries writes nothing yet; the cell changes only with the Enter that
        // follows.
        QCOMPARE(host.list->GetItemText(0, kLocation), QStringLiteral("Anywhere"));
        QTest::keyClick(view, Qt::Key_Return);
    } else {
        // The arrow keys move the choice; Enter takes it.
        combo->hidePopup();
        // Down, Down and Up lead from entry 0 to 1, 2 and back to 1, "Beginning". If any step were
        // taken as the final choice, the drop-down would be gone before the Enter.
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key_Up);
        QCOMPARE(combo->currentText(), QStringLiteral("Beginning"));
        QCOMPARE(host.list->GetItemText(0, kLocation), QStringLiteral("Anywhere"));
        QVERIFY(Combo(host.list) != nullptr);
        QTest::keyClick(combo, Qt::Key_Return);
    }
    QCOMPARE(host.list->GetItemText(0, kLocation), QStringLiteral("Beginning"));
    QVERIFY(Combo(host.list) == nullptr);
    QCOMPARE(host.list->EditedRow(), -1);
}

void RuleListCtrlTest::escapeInDropDownKeepsSelectedEntry() {
    Host host;
    host.AddRow(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("End"));
    host.DoubleClickCell(0, kLocation);
    QComboBox* combo = Combo(host.list);
    QVERIFY(combo != nullptr);
    // Moves the highlight from "End" to "Beginning", so that there is a different entry that
    // Escape could wrongly take. One Escape has to close both the list and the field.
    QTest::keyClick(combo->view(), Qt::Key_Up);
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    QCOMPARE(host.list->GetItemText(0, kLocation), QStringLiteral("End"));
    QVERIFY(Combo(host.list) == nullptr);
    QVERIFY(host.dialog.isVisible());
}

void RuleListCtrlTest::deleteKey_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("rowsLeft");
    QTest::addColumn<QString>("patternLeft");
    QTest::newRow("row selected, no editor") << "selected" << 1 << "second";
    QTest::newRow("no selection") << "none" << 2 << "first";
    QTest::newRow("text editor shown") << "editor" << 2 << "irst";
    QTest::newRow("drop-down shown") << "combo" << 2 << "first";
}

void RuleListCtrlTest::deleteKey() {
    QFETCH(QString, state);
    QFETCH(int, rowsLeft);
    QFETCH(QString, patternLeft);
    Host host;
    host.AddRow(QStringLiteral("first"), QStringLiteral("1"), QStringLiteral("Anywhere"));
    host.AddRow(QStringLiteral("second"), QStringLiteral("2"), QStringLiteral("Anywhere"));
    QWidget* target = host.list;
    if (state == "selected") {
        QTest::mouseClick(host.list->viewport(), Qt::LeftButton, {}, host.Cell(0, kReplacement));
        QCOMPARE(host.list->GetSelectionMark(), 0);
    } else if (state == "none") {
        host.list->setFocus();
        // With no row selected GetSelectionMark gives -1, and Delete must then leave both rows
        // alone.
        host.list->clearSelection();
        QCOMPARE(host.list->GetSelectionMark(), -1);
    } else if (state == "editor") {
        host.DoubleClickCell(0, kPattern);
        target = TextEditor(host.list);
        // Setting the cursor also drops the selection the editor opens with. Delete then takes the
        // one letter after position 0, "first" becoming "irst", where otherwise it would empty the
        // whole text.
        TextEditor(host.list)->setCursorPosition(0);
    } else {
        host.DoubleClickCell(0, kLocation);
        // The row is selected on purpose: if Delete got past the drop-down to the list, there
        // would be a row to remove and the count would fall to 1.
        host.list->selectRow(0);
        target = Combo(host.list);
        Combo(host.list)->hidePopup();
    }
    QTest::keyClick(target, Qt::Key_Delete);
    if (state == "editor") {
        // The shortened text is still only in the editor; Enter writes it to the cell, where the
        // check below reads it.
        QTest::keyClick(target, Qt::Key_Return);
    }
    QCOMPARE(host.list->GetItemCount(), rowsLeft);
    QCOMPARE(host.list->GetItemText(0, kPattern), patternLeft);
}

void RuleListCtrlTest::enterAndEscapeNeverReachTheButtons_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    // Three places for the focus and two keys make six rows, named like "combo Escape", so a
    // failure tells which pair let the key through.
    for (const char* focus : {"list", "editor", "combo"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 Enter").arg(focus)))
            << focus << int(Qt::Key_Return);
        QTest::newRow(qPrintable(QStringLiteral("%1 Escape").arg(focus)))
            << focus << int(Qt::Key_Escape);
    }
}

void RuleListCtrlTest::enterAndEscapeNeverReachTheButtons() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    Host host;
    host.AddRow(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Anywhere"));
    QSignalSpy clicked(host.button, &QPushButton::clicked);
    QWidget* target = host.list;
    host.list->setFocus();
    if (focus == "editor") {
        host.DoubleClickCell(0, kReplacement);
        target = TextEditor(host.list);
    } else if (focus == "combo") {
        host.DoubleClickCell(0, kLocation);
        // An open list of entries takes the keys in a window of its own. Closed, the field gets
        // them itself, with the dialog as its parent, which is where a key could slip through.
        Combo(host.list)->hidePopup();
        target = Combo(host.list);
    }
    QTest::keyClick(target, static_cast<Qt::Key>(key));
    QCOMPARE(clicked.count(), 0);
    // A stray Escape would reject the dialog, and that leaves result() at 0 and clicks no button,
    // so only the dialog's visibility gives it away.
    QVERIFY(host.dialog.isVisible());
    QCOMPARE(host.dialog.result(), 0);
}

void RuleListCtrlTest::modelRefusesTextOutsideLatin1() {
    CRuleListModel model;
    QVERIFY(model.AppendRow(RuleRow{QString::fromUtf8("\xc3\xa9"), "b", "End", true}));
    // A refused row is not added in part: the count stays at 1. In the same way a refused setData
    // leaves the old "b" in place, so the limit holds for text that never went through the editor.
    QVERIFY(!model.AppendRow(RuleRow{QString::fromUtf8("\xe2\x82\xac"), "b", "End", true}));
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(!model.setData(model.index(0, kReplacement), QString::fromUtf8("\xe2\x82\xac")));
    QCOMPARE(model.Text(0, kReplacement), QStringLiteral("b"));
    QVERIFY(model.setData(model.index(0, kReplacement), QStringLiteral("c")));
    QCOMPARE(model.Text(0, kReplacement), QStringLiteral("c"));
}

// The Q_OBJECT class is defined in this .cpp, so its generated .moc has to be included here, after
// the class.
VARNHOLD_GUI_TEST_MAIN(RuleListCtrlTest)
#include "RuleListCtrlTest.moc"
