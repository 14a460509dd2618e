#include "LogEdit.h"
#include "AutoScrollEdit.h"
#include "GuiTest.h"
#include "Log.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

namespace {

// The panes live inside a shown window, as in the main window, so that resizing them takes
// effect at once.
class Host {
public:
    Host() {
        m_window.resize(800, 600);
        m_window.show();
    }
    QWidget* Window() { return &m_window; }

private:
    QWidget m_window;
};

// Starts from the state the main window gives the pane: both bars hidden.
void HideBars(CAutoScrollEdit& edit) {
    edit.ShowHorzBar(false);
    edit.ShowVertBar(false);
}

// Resizes the edit so that its viewport, the area the text is measured against, gets
// exactly this size.
void SetClientSize(CAutoScrollEdit& edit, QSize client) {
    edit.resize(edit.size() + (client - edit.viewport()->size()));
    QCOMPARE(edit.viewport()->size(), client);
}

// The height the edit's document really gives a line of its font, as drawn.
int LineHeight(const CAutoScrollEdit& edit) {
    QPlainTextEdit probe;
    probe.setFont(edit.font());
    probe.document()->setDocumentMargin(0);
    probe.setPlainText(QStringLiteral("one\ntwo"));
    QTextDocument* document = probe.document();
    // Blocks of a plain text document have no position; the first one's height is a line's.
    return qRound(document->documentLayout()->blockBoundingRect(document->firstBlock()).height());
}

// A font of the edit's family whose lines are drawn higher than its metrics' height, where
// the two ways of measuring differ; the point size when none is found.
QFont FontWithTallLines(const QFont& base) {
    QFont font = base;
    for (int pixels = 8; pixels <= 40; ++pixels) {
        font.setPixelSize(pixels);
        CAutoScrollEdit edit;
        edit.setFont(font);
        if (LineHeight(edit) != QFontMetrics(font).height()) {
            return font;
        }
    }
    return base;
}

} // namespace

class TestLogEdit : public QObject {
    Q_OBJECT

private slots:
    void startsWithBothBars();
    void appendConvertsLineEnds_data();
    void appendConvertsLineEnds();
    void flushShowsLinesAndScrollsToEnd();
    void appendsWithinOneTickAppearTogether();
    void clearWhilePending();
    void scrollBars_data();
    void scrollBars();
    void verticalBarCountsLinesAsDrawn_data();
    void verticalBarCountsLinesAsDrawn();
    void textKeepsALeftMargin();
    void shrinkingKeepsBarsUntilFlush();
    void appendingInPiecesDecidesAsTheWholeText_data();
    void appendingInPiecesDecidesAsTheWholeText();
    void typingRechecksBars();
    void ctrlASelectsAll();
    void logPrintfReachesPane_data();
    void logPrintfReachesPane();
};

void TestLogEdit::startsWithBothBars() {
    CAutoScrollEdit edit;
    QVERIFY(edit.HorzBarShown());
    QVERIFY(edit.VertBarShown());
    QCOMPARE(edit.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(edit.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // A bar is only touched when its state changes.
    edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    edit.ShowHorzBar(true);
    QCOMPARE(edit.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    edit.ShowVertBar(false);
    QVERIFY(!edit.VertBarShown());
    QCOMPARE(edit.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

void TestLogEdit::appendConvertsLineEnds_data() {
    QTest::addColumn<QByteArray>("appended");
    QTest::addColumn<QString>("pending");
    QTest::addColumn<QString>("shown");

    QTest::newRow("line feed") << QByteArray("one\ntwo") << QStringLiteral("one\r\ntwo")
                               << QStringLiteral("one\ntwo");
    QTest::newRow("existing CR LF")
        << QByteArray("one\r\ntwo") << QStringLiteral("one\r\r\ntwo") << QStringLiteral("one\ntwo");
    QTest::newRow("empty lines") << QByteArray("\n\n") << QStringLiteral("\r\n\r\n")
                                 << QStringLiteral("\n\n");
    QTest::newRow("lone CR") << QByteArray("one\rtwo") << QStringLiteral("one\rtwo")
                             << QStringLiteral("onetwo");
}

void TestLogEdit::appendConvertsLineEnds() {
    QFETCH(QByteArray, appended);
    QFETCH(QString, pending);
    QFETCH(QString, shown);

    CLogEdit edit;
    edit.Append(appended.constData());
    QCOMPARE(edit.PendingText(), pending);
    QVERIFY(edit.HasPending());
    QCOMPARE(edit.WindowText(), QString());

    QTRY_VERIFY(!edit.HasPending());
    QCOMPARE(edit.PendingText(), QString());
    QCOMPARE(edit.WindowText(), pending);
    QCOMPARE(edit.toPlainText(), shown);
}

void TestLogEdit::flushShowsLinesAndScrollsToEnd() {
    Host host;
    CLogEdit edit(host.Window());
    edit.show();
    HideBars(edit);
    SetClientSize(edit, QSize(300, 3 * LineHeight(edit)));

    edit.Append("first\nsecond");
    QTRY_COMPARE(edit.toPlainText(), QStringLiteral("first\nsecond"));
    QCOMPARE(edit.document()->blockCount(), 2);

    for (int i = 0; i < 20; ++i) {
        edit.Append("another line\n");
    }
    QTRY_VERIFY(!edit.HasPending());
    QVERIFY(edit.VertBarShown());
    const QScrollBar* bar = edit.verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
}

void TestLogEdit::appendsWithinOneTickAppearTogether() {
    CLogEdit edit;
    edit.Append("one ");
    edit.Append("two\n");
    QCOMPARE(edit.PendingText(), QStringLiteral("one two\r\n"));
    QCOMPARE(edit.WindowText(), QString());
    QTRY_COMPARE(edit.WindowText(), QStringLiteral("one two\r\n"));

    edit.Append("three");
    QTRY_COMPARE(edit.WindowText(), QStringLiteral("one two\r\nthree"));
}

void TestLogEdit::clearWhilePending() {
    CLogEdit edit;
    edit.Append("old\n");
    QTRY_COMPARE(edit.WindowText(), QStringLiteral("old\r\n"));

    edit.Append("new\n");
    edit.Clear();
    QCOMPARE(edit.WindowText(), QString());
    QCOMPARE(edit.toPlainText(), QString());
    QVERIFY(edit.HasPending());
    QTRY_COMPARE(edit.WindowText(), QStringLiteral("new\r\n"));
}

void TestLogEdit::scrollBars_data() {
    // The client is given as the width of a text plus some pixels and as a number of lines
    // plus some pixels, so that the rows hold whatever the font is.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("widthOf");
    QTest::addColumn<int>("extraWidth");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("extraHeight");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<bool>("vertical");

    const QString wide = QStringLiteral("a rather long line of text");
    QTest::newRow("3 lines, pane 2 high")
        << QStringLiteral("one\r\ntwo\r\nsix") << wide << 0 << 2 << 0 << false << true;
    QTest::newRow("3 lines, pane 10 high")
        << QStringLiteral("one\r\ntwo\r\nsix") << wide << 0 << 10 << 0 << false << false;
    QTest::newRow("trailing line feed is one more line")
        << QStringLiteral("one\r\ntwo\r\n") << wide << 0 << 3 << 0 << false << true;
    QTest::newRow("2 lines, pane 3 high")
        << QStringLiteral("one\r\ntwo") << wide << 0 << 3 << 0 << false << false;
    QTest::newRow("empty text is one line") << QString() << wide << 0 << 1 << 0 << false << true;
    QTest::newRow("line as wide as the client") << wide << wide << 0 << 5 << 0 << true << false;
    QTest::newRow("line one pixel narrower") << wide << wide << 1 << 5 << 0 << false << false;
    QTest::newRow("wide line after a short one")
        << QStringLiteral("one\r\n") + wide << wide << 0 << 5 << 0 << true << false;
    // The horizontal bar takes height from the viewport; the vertical decision still uses the
    // height measured before.
    QTest::newRow("client measured before the bars change")
        << wide + QStringLiteral("\r\nx") << wide << 0 << 2 << 1 << true << false;
}

void TestLogEdit::scrollBars() {
    QFETCH(QString, text);
    QFETCH(QString, widthOf);
    QFETCH(int, extraWidth);
    QFETCH(int, lines);
    QFETCH(int, extraHeight);
    QFETCH(bool, horizontal);
    QFETCH(bool, vertical);

    Host host;
    CAutoScrollEdit edit(host.Window());
    edit.show();
    HideBars(edit);
    SetClientSize(edit, QSize(edit.fontMetrics().horizontalAdvance(widthOf) + extraWidth,
                              lines * LineHeight(edit) + extraHeight));

    edit.SetTextAndCheck(text);
    QCOMPARE(edit.HorzBarShown(), horizontal);
    QCOMPARE(edit.VertBarShown(), vertical);
    QCOMPARE(edit.horizontalScrollBarPolicy(),
             horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    QCOMPARE(edit.verticalScrollBarPolicy(),
             vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    QCOMPARE(edit.WindowText(), text);
}

void TestLogEdit::verticalBarCountsLinesAsDrawn_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("extraHeight"); // beyond the lines' drawn height
    QTest::addColumn<bool>("vertical");
    // A line short by a pixel is out of view: the bar must come.
    for (int lines : {2, 10, 21, 22}) {
        QTest::addRow("%d lines, a pixel short", lines) << lines << -1 << true;
        QTest::addRow("%d lines, a pixel to spare", lines) << lines << 1 << false;
    }
}

// Lines drawn a pixel higher than the font's height: at some heights a line scrolled out of
// view with no bar to reach it.
void TestLogEdit::verticalBarCountsLinesAsDrawn() {
    QFETCH(int, lines);
    QFETCH(int, extraHeight);
    QFETCH(bool, vertical);
    Host host;
    CLogEdit edit(host.Window());
    edit.setFont(FontWithTallLines(edit.font()));
    QVERIFY2(LineHeight(edit) > QFontMetrics(edit.font()).height(),
             "no font draws its lines higher than its height here");
    edit.show();
    HideBars(edit);
    const int lineHeight = LineHeight(edit);
    SetClientSize(edit, QSize(400, lines * lineHeight + extraHeight));
    QStringList text;
    for (int i = 0; i < lines; ++i) {
        text << QStringLiteral("line %1").arg(i);
    }
    edit.SetTextAndCheck(text.join(QStringLiteral("\r\n")));
    QCOMPARE(edit.VertBarShown(), vertical);
    QVERIFY(!edit.HorzBarShown());
}

void TestLogEdit::textKeepsALeftMargin() {
    Host host;
    CLogEdit edit(host.Window());
    edit.show();
    edit.SetTextAndCheck(QStringLiteral("rock.nif"));
    // Where the first character starts, seen from the edit's frame.
    const QRect caret = edit.cursorRect(QTextCursor(edit.document()));
    const int textLeft = edit.viewport()->mapTo(&edit, caret.topLeft()).x();
    const int frameLeft = edit.frameWidth();
    QVERIFY2(
        textLeft - frameLeft >= 2,
        qPrintable(QStringLiteral("text starts %1 px inside the frame").arg(textLeft - frameLeft)));
    // The margin is the text's background, not the window's.
    const QImage shown = edit.grab().toImage();
    QCOMPARE(shown.pixelColor(frameLeft, edit.height() / 2), edit.palette().color(QPalette::Base));
}

void TestLogEdit::shrinkingKeepsBarsUntilFlush() {
    Host host;
    CLogEdit edit(host.Window());
    edit.show();
    HideBars(edit);
    SetClientSize(edit, QSize(400, 10 * LineHeight(edit)));
    edit.Append("one\ntwo\nthree");
    QTRY_VERIFY(!edit.HasPending());
    QVERIFY(!edit.HorzBarShown());
    QVERIFY(!edit.VertBarShown());

    SetClientSize(edit, QSize(10, LineHeight(edit)));
    // Let a few ticks pass with nothing pending.
    QTest::qWait(100);
    QVERIFY(!edit.HorzBarShown());
    QVERIFY(!edit.VertBarShown());
    QCOMPARE(edit.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    edit.Append("\nfour");
    QTRY_VERIFY(edit.VertBarShown());
    QVERIFY(edit.HorzBarShown());
}

void TestLogEdit::typingRechecksBars() {
    Host host;
    CAutoScrollEdit edit(host.Window());
    edit.show();
    HideBars(edit);
    SetClientSize(edit, QSize(edit.fontMetrics().horizontalAdvance(QStringLiteral("abcd")),
                              2 * LineHeight(edit) + 1));
    edit.SetTextAndCheck(QStringLiteral("abc"));
    QVERIFY(!edit.HorzBarShown());
    edit.moveCursor(QTextCursor::End);
    edit.setFocus();

    QTest::keyClick(&edit, Qt::Key_D);
    QCOMPARE(edit.WindowText(), QStringLiteral("abcd"));
    QTRY_VERIFY(edit.HorzBarShown());
    QVERIFY(!edit.VertBarShown());

    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClick(&edit, Qt::Key_E);
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(edit.WindowText(), QStringLiteral("abcd\r\ne\r\n"));
    QTRY_VERIFY(edit.VertBarShown());
}

void TestLogEdit::ctrlASelectsAll() {
    Host host;
    CLogEdit edit(host.Window());
    edit.show();
    SetClientSize(edit, QSize(300, 3 * LineHeight(edit)));
    for (int i = 0; i < 20; ++i) {
        edit.Append("line\n");
    }
    QTRY_VERIFY(!edit.HasPending());
    const QString text = edit.WindowText();
    edit.setFocus();
    QScrollBar* bar = edit.verticalScrollBar();
    bar->setValue(0);

    // The whole text is selected and the caret, at its end, is scrolled into view.
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    const QTextCursor selection = edit.textCursor();
    QCOMPARE(selection.selectionStart(), 0);
    QCOMPARE(selection.selectionEnd(), edit.document()->characterCount() - 1);
    QVERIFY(selection.hasSelection());
    QVERIFY(bar->value() > 0);
    QVERIFY(edit.viewport()->rect().contains(edit.cursorRect()));

    edit.moveCursor(QTextCursor::End);
    QTest::keyClick(&edit, Qt::Key_A);
    QCOMPARE(edit.WindowText(), text);
    QVERIFY(!edit.textCursor().hasSelection());

    // Read-only still has a caret that the keyboard moves and extends.
    QTest::keyClick(&edit, Qt::Key_Up, Qt::ShiftModifier);
    QVERIFY(edit.textCursor().hasSelection());
}

void TestLogEdit::logPrintfReachesPane_data() {
    QTest::addColumn<QByteArray>("name");    // logged with LogPrintf
    QTest::addColumn<QByteArray>("texture"); // logged with LogTexturePrintf
    QTest::addColumn<QString>("shown");

    QTest::newRow("ASCII") << QByteArray("rocks.nif") << QByteArray("tex\\a.dds")
                           << QStringLiteral("rocks.nif|tex\\a.dds");
    QTest::newRow("UTF-8 name, Latin-1 path")
        << QByteArray("M\xc3\xb6rk\xc3\xb6/st\xc3\xbchl.nif") << QByteArray("\xc3\xbc.dds")
        << QStringLiteral("M\u00f6rk\u00f6/st\u00fchl.nif|\u00c3\u00bc.dds");
    QTest::newRow("four-byte character") << QByteArray("\xf0\x9f\x98\x80.nif") << QByteArray("a")
                                         << QStringLiteral("\U0001F600.nif|a");
    QTest::newRow("bytes of no character escaped")
        << QByteArray("caf\xe9 \xc3 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xff")
        << QByteArray("caf\xe9")
        << QStringLiteral("caf\\xE9 \\xC3 \\xC0\\xAF \\xED\\xA0\\x80 "
                          "\\xF4\\x90\\x80\\x80 \\xFF|caf\u00e9");
    QTest::newRow("a character cut off at the end")
        << QByteArray("z\xe2\x82") << QByteArray("") << QStringLiteral("z\\xE2\\x82|");
}

void TestLogEdit::logPrintfReachesPane() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, texture);
    QFETCH(QString, shown);

    CLogEdit edit;
    SetLogSink(&edit);
    const auto uninstall = qScopeGuard([] { SetLogSink(nullptr); });

    LogPrintf("%s|", name.constData());
    LogTexturePrintf("%s\n", texture.constData());
    QTRY_COMPARE(edit.WindowText(), shown + QStringLiteral("\r\n"));

    ClearLog();
    QCOMPARE(edit.WindowText(), QString());
}

VARNHOLD_GUI_TEST_MAIN(TestLogEdit)
#include "LogEditTest.moc"

void TestLogEdit::appendingInPiecesDecidesAsTheWholeText_data() {
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QList<int>>("widths"); // the client width before each piece
    const QString wide(60, u'W');
    QTest::newRow("lines") << QStringList{"a\r\n", "b\r\n", "c\r\n"} << QList<int>{300, 300, 300};
    QTest::newRow("a line completed later")
        << QStringList{"rock.nif", wide, " copied.\r\n"} << QList<int>{300, 300, 300};
    // Neither half is as wide as the pane; the whole line is.
    QTest::newRow("a line wide only when completed")
        << QStringList{wide.left(25), wide.left(25), "\r\n"} << QList<int>{300, 300, 300};
    QTest::newRow("a line end split between pieces")
        << QStringList{"x\r", "\n" + wide, "\r\n"} << QList<int>{300, 300, 300};
    QTest::newRow("wide line seen, then the pane widens")
        << QStringList{wide + "\r\n", "short\r\n", wide + wide + "\r\n"}
        << QList<int>{200, 4000, 300};
    QTest::newRow("the pane narrows")
        << QStringList{"abc\r\n", "abcdef\r\n", "ab"} << QList<int>{4000, 4000, 5};
    QTest::newRow("empty pieces") << QStringList{"", "\r\n", ""} << QList<int>{300, 300, 300};
}

// The log pane extends its text rather than setting it anew; what it shows and the bars it
// decides must be those of setting the whole text each time.
void TestLogEdit::appendingInPiecesDecidesAsTheWholeText() {
    QFETCH(QStringList, pieces);
    QFETCH(QList<int>, widths);
    Host host;
    CAutoScrollEdit appended(host.Window());
    CAutoScrollEdit whole(host.Window());
    appended.show();
    whole.show();
    QString text;
    for (int i = 0; i < pieces.size(); ++i) {
        for (CAutoScrollEdit* edit : {&appended, &whole}) {
            HideBars(*edit);
            SetClientSize(*edit, QSize(widths[i], 5 * LineHeight(*edit)));
        }
        text += pieces[i];
        appended.AppendTextAndCheck(pieces[i]);
        whole.SetTextAndCheck(text);
        QCOMPARE(appended.WindowText(), whole.WindowText());
        QCOMPARE(appended.toPlainText(), whole.toPlainText());
        QCOMPARE(appended.HorzBarShown(), whole.HorzBarShown());
        QCOMPARE(appended.VertBarShown(), whole.VertBarShown());
    }
}
