/*
 * Opens CConfirmDlg modally, plays a user's clicks and keys into it, and checks the returned code,
 * the visible buttons, the message and the tick box. DoModal blocks until the box ends, so each
 * test hands RunBox a function that runs while the box is up, and Give turns an Answer into input
 * there. What such a function sees is copied into locals of the test and compared once the box has
 * gone.
 */
#include "ConfirmDlg.h"
#include "GuiTest.h"
#include "ModalAnswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>

#include <functional>

namespace {

// What the user does in the box.
enum class Answer { Yes, No, Ok, Enter, Escape, CloseBox };

// Controls are found by object name, "idc" plus the ID, so 1013 looks for "idc1013". The result is
// null if no button has that name; callers rely on the control being there.
QAbstractButton* Button(const QWidget* dialog, int id) {
    return dialog->findChild<QAbstractButton*>(QStringLiteral("idc%1").arg(id));
}

// Runs the box, calling inside once it is up; a box left open afterwards is ended with -100
// so that a fault shows as a wrong answer instead of a hang. -200: the box never came up.
int RunBox(CConfirmDlg& box, const std::function<void(QWidget*)>& inside) {
    // The handler has to be in place before DoModal blocks. If some other modal widget comes up
    // instead, inside is skipped, but a visible box is still ended.
    ModalAnswer answer([&box, &inside](QWidget* modal) {
        if (modal == &box) {
            inside(&box);
        }
        if (box.isVisible()) {
            box.done(-100);
        }
    });
    const int result = box.DoModal();
    return answer.Answered() ? result : -200;
}

// Keys go where the user's keys go.
QWidget* Focus(QWidget* dialog) {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus : dialog;
}

void Give(QWidget* dialog, Answer answer) {
    switch (answer) {
    case Answer::Yes:
        QTest::mouseClick(Button(dialog, IDYES), Qt::LeftButton);
        break;
    case Answer::No:
        QTest::mouseClick(Button(dialog, IDNO), Qt::LeftButton);
        break;
    case Answer::Ok:
        QTest::mouseClick(Button(dialog, IDOK), Qt::LeftButton);
        break;
    case Answer::Enter:
        QTest::keyClick(Focus(dialog), Qt::Key_Return);
        break;
    case Answer::Escape:
        QTest::keyClick(Focus(dialog), Qt::Key_Escape);
        break;
    case Answer::CloseBox:
        // Sends the close event that the title bar's close button would send, without needing a
        // frame to click on.
        dialog->close();
        break;
    }
}

} // namespace

// Needed for Answer to serve as a test data column. The macro specializes a Qt template, so it
// must stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Answer)

class TestConfirmDlg : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data first, to fill the rows for the test of the same name.
    void answers_data();
    void answers();
    void buttonsByType_data();
    void buttonsByType();
    void showAgain_data();
    void showAgain();
    void messageKeepsEmptyLine();
};

// Values in a row must match the columns in order and exact type, as Qt Test checks the type of
// each one. Escape and the close box give IDCANCEL even in a Yes/No box, so a caller can tell
// dismissal from a No.
void TestConfirmDlg::answers_data() {
    QTest::addColumn<unsigned>("type");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("result");
    QTest::newRow("Yes") << MB_YESNO << Answer::Yes << IDYES;
    QTest::newRow("No") << MB_YESNO << Answer::No << IDNO;
    QTest::newRow("Ok") << MB_OK << Answer::Ok << IDOK;
    QTest::newRow("Enter in a Yes/No box") << MB_YESNO << Answer::Enter << IDYES;
    QTest::newRow("Enter in an Ok box") << MB_OK << Answer::Enter << IDOK;
    QTest::newRow("Escape in a Yes/No box") << MB_YESNO << Answer::Escape << IDCANCEL;
    QTest::newRow("Escape in an Ok box") << MB_OK << Answer::Escape << IDCANCEL;
    QTest::newRow("close box") << MB_YESNO << Answer::CloseBox << IDCANCEL;
}

void TestConfirmDlg::answers() {
    QFETCH(unsigned, type);
    QFETCH(Answer, answer);
    QFETCH(int, result);
    QWidget owner;
    owner.show();
    CConfirmDlg box(QStringLiteral("Tarrow"), QStringLiteral("Proceed?"), &owner, type, true);
    QCOMPARE(RunBox(box, [answer](QWidget* dialog) { Give(dialog, answer); }), result);
    // The tick box was left alone, so the true passed to the constructor must survive every kind
    // of answer.
    QVERIFY(box.ShowAgain());
}

void TestConfirmDlg::buttonsByType_data() {
    QTest::addColumn<unsigned>("type");
    QTest::addColumn<bool>("yesNo");
    QTest::newRow("MB_OK") << MB_OK << false;
    QTest::newRow("MB_YESNO") << MB_YESNO << true;
    // Any type other than 0 is a question.
    QTest::newRow("MB_OKCANCEL") << 1u << true;
}

void TestConfirmDlg::buttonsByType() {
    QFETCH(unsigned, type);
    QFETCH(bool, yesNo);
    CConfirmDlg box(QStringLiteral("Tarrow"), QStringLiteral("Done."), nullptr, type, true);
    // Each flag starts as the opposite of what is expected, so a lambda that did not run cannot
    // pass. For MB_YESNO, yesShown starts false and okShown starts true.
    bool yesShown = !yesNo;
    bool noShown = !yesNo;
    bool okShown = yesNo;
    QString caption;
    // The lambda only looks and gives no answer, so RunBox ends the box itself and -100 is the
    // expected result.
    QCOMPARE(RunBox(box,
                    [&](QWidget* dialog) {
                        // All three buttons are looked up for either type, so the box must hide
                        // those it does not need, not leave them out.
                        yesShown = Button(dialog, IDYES)->isVisible();
                        noShown = Button(dialog, IDNO)->isVisible();
                        okShown = Button(dialog, IDOK)->isVisible();
                        caption = dialog->windowTitle();
                    }),
             -100);
    QCOMPARE(yesShown, yesNo);
    QCOMPARE(noShown, yesNo);
    QCOMPARE(okShown, !yesNo);
    QCOMPARE(caption, QStringLiteral("Tarrow"));
}

// The tick box shows the inverse of showAgain, and ticks counts the presses of Space. In "starts
// ticked, unticked", false starts it ticked and one press clears it, so ShowAgain() gives true.
// The Escape row shows that a tick counts even when the box is cancelled.
void TestConfirmDlg::showAgain_data() {
    QTest::addColumn<bool>("showAgain");
    QTest::addColumn<unsigned>("type");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("startsTicked");
    QTest::addColumn<bool>("result");
    QTest::newRow("unticked, answered") << true << MB_YESNO << 0 << Answer::Yes << false << true;
    QTest::newRow("ticked by the user") << true << MB_YESNO << 1 << Answer::No << false << false;
    QTest::newRow("ticked and unticked") << true << MB_OK << 2 << Answer::Ok << false << true;
    QTest::newRow("starts ticked") << false << MB_OK << 0 << Answer::Ok << true << false;
    QTest::newRow("starts ticked, unticked")
        << false << MB_YESNO << 1 << Answer::Yes << true << true;
    QTest::newRow("ticked, then Escape")
        << true << MB_YESNO << 1 << Answer::Escape << false << false;
}

void TestConfirmDlg::showAgain() {
    QFETCH(bool, showAgain);
    QFETCH(unsigned, type);
    QFETCH(int, ticks);
    QFETCH(Answer, answer);
    QFETCH(bool, startsTicked);
    QFETCH(bool, result);
    CConfirmDlg box(QStringLiteral("Tarrow"), QStringLiteral("Proceed?"), nullptr, type, showAgain);
    // Starts wrong on purpose: RunBox's result is ignored here, so this is what exposes a box that
    // never came up.
    bool ticked = !startsTicked;
    RunBox(box, [&](QWidget* dialog) {
        QAbstractButton* check = Button(dialog, 1013);
        ticked = check->isChecked();
        for (int i = 0; i < ticks; ++i) {
            // Space toggles only the focused check box. Focus stays there afterwards, so a
            // following Escape is sent to the check box and has to reach the dialog from it.
            check->setFocus();
            QTest::keyClick(check, Qt::Key_Space);
        }
        Give(dialog, answer);
    });
    QCOMPARE(ticked, startsTicked);
    QCOMPARE(box.ShowAgain(), result);
}

// The message's \r\n pairs must reach the label as plain \n, with the empty line kept both in the
// text and in the height.
void TestConfirmDlg::messageKeepsEmptyLine() {
    CConfirmDlg box(QStringLiteral("Tarrow"), QStringLiteral("First part.\r\n\r\nSecond part."),
                    nullptr, MB_OK, true);
    QString shown;
    int height = 0;
    int minHeight = 0;
    RunBox(box, [&](QWidget* dialog) {
        auto* message = dialog->findChild<QLabel*>(QStringLiteral("idc1022"));
        shown = message->text();
        height = message->sizeHint().height();
        // Three lines: the two parts and the empty one between them.
        const QFontMetrics metrics(message->font());
        // Two steps from baseline to baseline plus one full line: with a height of 14 and a
        // spacing of 16 that is 46.
        minHeight = 2 * metrics.lineSpacing() + metrics.height();
    });
    QCOMPARE(shown, QStringLiteral("First part.\n\nSecond part."));
    QVERIFY2(
        height >= minHeight,
        qPrintable(
            QStringLiteral("message height %1, three lines need %2").arg(height).arg(minHeight)));
}

VARNHOLD_GUI_TEST_MAIN(TestConfirmDlg)
#include "ConfirmDlgTest.moc"
