/*
 * Opens the real main dialog and checks its opening size, layout, keys, tool tips and context
 * menu, and what it stores on closing. Before each test, init points the registry functions at a
 * file in a fresh temporary folder. A test that needs stored values must therefore write them with
 * SetValue before Open, and one that checks saving must close the window before reading StoredRect
 * or StoredTab. Within a test the file outlives the window, so a second Open finds what the first
 * one stored. The application's stop flag and the log sink are shared by all tests and are reset
 * around each of them.
 */
#include "GuiTest.h"

#include "ByteOrder.h"
#include "ControlIds.h"
#include "DialogUnits.h"
#include "Log.h"
#include "LogEdit.h"
#include "MainDlg.h"
#include "ModalAnswer.h"
#include "PathEdit.h"
#include "Registry.h"
#include "TabCtrl.h"
#include "Version.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QToolTip>

#include <algorithm>
#include <climits>
#include <memory>

using namespace reg;

namespace {

// Has to be the key the dialog itself reads and writes, or planted values would go unnoticed and
// stored ones would come back empty.
constexpr const char* kKey = "Software\\Corvane\\Tarrow";

// Gives an empty array when the key cannot be opened or the query fails, so a missing value and
// one of zero length look alike. With no key the type is left untouched, which is why callers set
// it to 0 first.
QByteArray QueryValue(const char* name, DWORD* type) {
    HKEY key = nullptr;
    if (RegOpenKeyA(HKEY_CURRENT_USER, kKey, &key) != ERROR_SUCCESS) {
        return {};
    }
    QByteArray data(64, '\0');
    // Goes in as the buffer's capacity and comes back as the value's length, to which the result
    // is then cut: a 16-byte rectangle gives 16 bytes, not 64.
    DWORD size = static_cast<DWORD>(data.size());
    const LONG status =
        RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? data.left(static_cast<int>(size)) : QByteArray();
}

// Stores the bytes exactly as given, with no check that they suit the type, so tests can plant
// values of a wrong type or length. A failing QCOMPARE here marks the test as failed but returns
// only from this function; the caller runs on.
void SetValue(const char* name, DWORD type, const QByteArray& data) {
    HKEY key = nullptr;
    QCOMPARE(RegCreateKeyA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.constData()),
                   static_cast<DWORD>(data.size()));
    RegCloseKey(key);
}

// The cast to unsigned keeps the bit pattern, so negative edges survive: -1 becomes FF FF FF FF,
// and 500 becomes F4 01 00 00.
QByteArray Le32(int32_t value) {
    QByteArray bytes(4, '\0');
    StoreLe32(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(value));
    return bytes;
}

// The last two edges lie one past the rectangle, hence left plus width instead of QRect::right(),
// which is one less. QRect(10, 20, 700, 600) is written as 10, 20, 710, 620.
QByteArray RectBytes(const QRect& outer) {
    return Le32(outer.left()) + Le32(outer.top()) + Le32(outer.left() + outer.width()) +
           Le32(outer.top() + outer.height());
}

// The reverse of RectBytes: edges 10, 20, 710, 620 give a size of 700 by 600. A value that is
// missing, of another type or not 16 bytes long gives a null rectangle, which makes a comparison
// with a real window fail.
QRect StoredRect() {
    DWORD type = 0;
    const QByteArray bytes = QueryValue("dlg_rc", &type);
    if (type != REG_BINARY || bytes.size() != 16) {
        return {};
    }
    int32_t edges[4] = {};
    for (int i = 0; i < 4; ++i) {
        ReadLe32(reinterpret_cast<const uint8_t*>(bytes.constData()), 16, i * 4, edges[i]);
    }
    return QRect(QPoint(edges[0], edges[1]), QSize(edges[2] - edges[0], edges[3] - edges[1]));
}

int StoredTab() {
    DWORD type = 0;
    const QByteArray bytes = QueryValue("tab", &type);
    // Stays -1 when no DWORD is stored, which keeps "nothing stored" apart from 0, the first tab.
    int32_t tab = -1;
    if (type == REG_DWORD) {
        ReadLe32(reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size(), 0, tab);
    }
    return tab;
}

// The template's client size, raised to the smallest outer size the window may have.
QSize OpeningSize(const QWidget* window) {
    // The minimum of 428 by 450 counts the frame while the template's size does not, so the frame
    // is taken off before the two are compared. With a frame 10 wide and 30 high, the client would
    // be at least 418 by 420. Width and height are raised independently. The window must already
    // be shown, or its frame is not known.
    const QSize frame = window->frameGeometry().size() - window->size();
    return QSize(DialogUnitsToPixelsX(271), DialogUnitsToPixelsY(254))
        .expandedTo(QSize(428, 450) - frame);
}

// Looks among the window's direct children only, so a widget of the same name deeper inside is not
// taken for a page. Null when there is none.
QWidget* Page(QWidget* window, const char* name) {
    return window->findChild<QWidget*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

// Null when control 1030 is missing or of another class; callers use the result unchecked.
CTabCtrl* Tabs(QWidget* window) {
    return dynamic_cast<CTabCtrl*>(GetDlgItem(window, 1030));
}

// Shows the tab whose page is page.
void SelectTab(QWidget* window, QWidget* page) {
    // The order must be that of the tabs, since the position in this list is the index passed to
    // SelectPage. A widget that is not one of the three gives -1.
    const QList<QWidget*> pages = {Page(window, "MultiPage"), Page(window, "SinglePage"),
                                   Page(window, "CheckPage")};
    dynamic_cast<CMainDlg*>(window)->SelectPage(static_cast<int>(pages.indexOf(page)));
}

// Goes through a mouse click on the strip, as a user would, where SelectTab calls the dialog
// directly. Clicking the tab that is already current is therefore no change of tab.
void ClickTab(QWidget* window, int index) {
    QTabBar* bar = Tabs(window)->TabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

} // namespace

// Qt Test runs the private slots as tests, with init before and cleanup after each; a slot ending
// in _data supplies the rows for the slot it is named after. Helpers such as Open must stay
// outside the slots section or they would be run as tests.
class MainDlgTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_settings;
    int m_nRun = 0;

    // Waits until the window is really on screen, so that its frame and layout can be measured.
    // Gives null when that takes too long, so callers check the result before using it. The dialog
    // is destroyed when the returned pointer goes out of scope.
    std::unique_ptr<CMainDlg> Open() {
        auto window = std::make_unique<CMainDlg>(nullptr);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) {
            return nullptr;
        }
        return window;
    }

private slots:
    void init() {
        // Replacing the pointer deletes the previous test's folder along with its registry file,
        // so nothing stored by one test reaches the next.
        m_settings = std::make_unique<QTemporaryDir>();
        SetRegistryFiles({m_settings->filePath(QStringLiteral("user.reg")).toStdString(), ""});
        // The flag belongs to the application and closing a window raises it, so without this a
        // test expecting it unset would depend on which tests ran earlier.
        ToolApp()->Stop().Clear();
    }

    // Runs after a failed test too. By then the test's window is gone together with its log pane,
    // and later log output must not be sent there.
    void cleanup() { SetLogSink(nullptr); }

    void firstStartOpensAtTemplateSizeAndStoresOnClose() {
        auto window = Open();
        QVERIFY(window);
        QCOMPARE(window->size(), OpeningSize(window.get()));
        QCOMPARE(window->windowTitle(), QStringLiteral("Varnhold"));
        QCOMPARE(Tabs(window.get())->GetCurSel(), 0);
        QCOMPARE(Tabs(window.get())->TabBar()->tabText(0), QStringLiteral("Multi"));
        QCOMPARE(Tabs(window.get())->TabBar()->tabText(1), QStringLiteral("Single"));
        QVERIFY(Page(window.get(), "MultiPage")->isVisible());
        QVERIFY(!Page(window.get(), "SinglePage")->isVisible());
        // Control 1032 marks the area of the pages: a page is expected to cover it exactly.
        QCOMPARE(Page(window.get(), "MultiPage")->geometry(),
                 GetDlgItem(window.get(), 1032)->geometry());
        // A window opened larger than its template, at the minimum, still has the log pane
        // as far from the bottom right corner as the template has it.
        const QRect log = GetDlgItem(window.get(), 1008)->geometry();
        // The template leaves 254 - 190 - 55 = 9 units below the pane, and 271 - 12 - 255 = 4
        // units to its right. Each number is converted on its own because converting the
        // difference could round to another pixel.
        QCOMPARE(window->height() - (log.y() + log.height()),
                 DialogUnitsToPixelsY(254) - DialogUnitsToPixelsY(190) - DialogUnitsToPixelsY(55));
        QCOMPARE(window->width() - (log.x() + log.width()),
                 DialogUnitsToPixelsX(271) - DialogUnitsToPixelsX(12) - DialogUnitsToPixelsX(255));
        QVERIFY(!ToolApp()->Stop().Requested());
        // Taken before closing, as the rectangle to be stored is that of the window while it was
        // open, frame included.
        const QRect outer = window->frameGeometry();
        window->close();
        QVERIFY(ToolApp()->Stop().Requested());
        QCOMPARE(StoredRect(), outer);
        QCOMPARE(StoredTab(), 0);
    }

    void restoresRectangleAndTab() {
        QRect outer;
        {
            // The inner block destroys the first window before the second one opens, so the
            // rectangle and the tab can only come back through the registry.
            auto window = Open();
            QVERIFY(window);
            ClickTab(window.get(), 1);
            QVERIFY(Page(window.get(), "SinglePage")->isVisible());
            window->resize(600, 560);
            window->move(30, 40);
            outer = window->frameGeometry();
            window->close();
        }
        auto window = Open();
        QVERIFY(window);
        QCOMPARE(window->frameGeometry(), outer);
        QCOMPARE(Tabs(window.get())->GetCurSel(), 1);
        QVERIFY(Page(window.get(), "SinglePage")->isVisible());
        QVERIFY(!Page(window.get(), "MultiPage")->isVisible());
        QCOMPARE(Page(window.get(), "SinglePage")->geometry(),
                 GetDlgItem(window.get(), 1032)->geometry());
    }

    void ignoresValuesOfAnotherTypeOrLength_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<uint>("type");
        QTest::addColumn<QByteArray>("data");
        // A rectangle that would be accepted as it stands, so that in the rows below only the
        // length or the type can be the reason for ignoring it.
        const QByteArray rect = RectBytes(QRect(10, 20, 700, 600));
        QTest::newRow("dlg_rc of 12 bytes")
            << QByteArray("dlg_rc") << uint(REG_BINARY) << rect.left(12);
        QTest::newRow("dlg_rc of 20 bytes")
            << QByteArray("dlg_rc") << uint(REG_BINARY) << rect + Le32(0);
        QTest::newRow("dlg_rc as a DWORD") << QByteArray("dlg_rc") << uint(REG_DWORD) << Le32(500);
        // The length of 2 takes in the terminating zero, as a registry text is stored.
        QTest::newRow("tab as a text") << QByteArray("tab") << uint(REG_SZ) << QByteArray("1", 2);
    }

    void ignoresValuesOfAnotherTypeOrLength() {
        QFETCH(QByteArray, name);
        QFETCH(uint, type);
        QFETCH(QByteArray, data);
        SetValue(name.constData(), type, data);
        auto window = Open();
        QVERIFY(window);
        QCOMPARE(window->size(), OpeningSize(window.get()));
        QCOMPARE(Tabs(window.get())->GetCurSel(), 0);
        QVERIFY(Page(window.get(), "MultiPage")->isVisible());
    }

    // A tab the strip does not have: no page shows until one is chosen, and it is kept.
    void unknownTabHidesBothPages() {
        // The strip has tabs 0 to 2, so 5 names none of them.
        SetValue("tab", REG_DWORD, Le32(5));
        {
            auto window = Open();
            QVERIFY(window);
            QCOMPARE(Tabs(window.get())->GetCurSel(), 0);
            QVERIFY(!Page(window.get(), "MultiPage")->isVisible());
            QVERIFY(!Page(window.get(), "SinglePage")->isVisible());
            // The strip already has tab 0 as its current one, so this click changes nothing and no
            // page appears. That is also why 5 is still stored on closing; only a move to another
            // tab, as in the second window, replaces it.
            ClickTab(window.get(), 0);
            QVERIFY(!Page(window.get(), "MultiPage")->isVisible());
            window->close();
            QCOMPARE(StoredTab(), 5);
        }
        auto window = Open();
        QVERIFY(window);
        ClickTab(window.get(), 1);
        QVERIFY(Page(window.get(), "SinglePage")->isVisible());
        window->close();
        QCOMPARE(StoredTab(), 1);
    }

    void cannotBeSmallerThanTheMinimumTrackingSize() {
        // Written as the edges 5, 5, 205, 155. The size is raised to the minimum while the top
        // left corner stays where it was stored.
        SetValue("dlg_rc", REG_BINARY, RectBytes(QRect(5, 5, 200, 150)));
        auto window = Open();
        QVERIFY(window);
        QCOMPARE(window->frameGeometry().size(), QSize(428, 450));
        QCOMPARE(window->frameGeometry().topLeft(), QPoint(5, 5));
        window->resize(100, 100);
        QCOMPARE(window->frameGeometry().size(), QSize(428, 450));
    }

    // Hand-edited edges: sizes that overflow 32 bits, right left of left, a window far off
    // every screen. The window opens on the screen, at least at its minimum size.
    void handEditedRectangleIsFitted_data() {
        QTest::addColumn<QByteArray>("data");
        // The width here is INT32_MAX - INT32_MIN = 4294967295, which does not fit a signed 32-bit
        // number; the reversed row gives the same with a minus sign.
        QTest::newRow("the widest edges")
            << Le32(INT32_MIN) + Le32(INT32_MIN) + Le32(INT32_MAX) + Le32(INT32_MAX);
        QTest::newRow("the widest edges reversed")
            << Le32(INT32_MAX) + Le32(INT32_MAX) + Le32(INT32_MIN) + Le32(INT32_MIN);
        QTest::newRow("far off at the high end")
            << Le32(INT32_MAX - 5) + Le32(INT32_MAX - 5) + Le32(INT32_MAX) + Le32(INT32_MAX);
        // Gives a width of 100 - 300 = -200 and a height of 50 - 200 = -150.
        QTest::newRow("right left of left") << Le32(300) + Le32(200) + Le32(100) + Le32(50);
    }

    void handEditedRectangleIsFitted() {
        QFETCH(QByteArray, data);
        SetValue("dlg_rc", REG_BINARY, data);
        auto window = Open();
        QVERIFY(window);
        const QRect outer = window->frameGeometry();
        const QRect area = window->screen()->availableGeometry();
        // Only the top left corner has to be on the screen, since a window at its minimum size may
        // be larger than a small screen. The upper bounds below allow for the same case by taking
        // the larger of the area and the minimum.
        QVERIFY2(area.contains(outer.topLeft()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                .arg(outer.x())
                                                                .arg(outer.y())
                                                                .arg(outer.width())
                                                                .arg(outer.height())));
        QVERIFY(outer.width() >= 428 && outer.width() <= std::max(area.width(), 428));
        QVERIFY(outer.height() >= 450 && outer.height() <= std::max(area.height(), 450));
        window->close();
        // The fitted rectangle replaces the hand-edited one, so the odd values do not come back at
        // the next start.
        QCOMPARE(StoredRect(), outer);
    }

    void resizingKeepsTheControlsAnchored() {
        auto window = Open();
        QVERIFY(window);
        QWidget* log = GetDlgItem(window.get(), 1008);
        QWidget* tabs = GetDlgItem(window.get(), 1030);
        const QRect client = window->rect();
        const QRect logBefore = log->geometry();
        const QRect tabsBefore = tabs->geometry();
        window->resize(client.width() + 100, client.height() + 80);
        const QRect logAfter = log->geometry();
        QCOMPARE(logAfter.left(), logBefore.left());
        // The distances to the right and bottom edges stay the same while the left edge stays put,
        // so the pane takes up the 100 extra pixels of width itself.
        QCOMPARE(client.right() - logBefore.right(), window->rect().right() - logAfter.right());
        QCOMPARE(client.bottom() - logBefore.bottom(), window->rect().bottom() - logAfter.bottom());
        QCOMPARE(tabs->geometry().topLeft(), tabsBefore.topLeft());
        QCOMPARE(tabs->geometry().width(), tabsBefore.width() + 100);
        QCOMPARE(Page(window.get(), "MultiPage")->geometry(),
                 GetDlgItem(window.get(), 1032)->geometry());
        // Minimize and restore put everything back where it was.
        const QRect logNormal = log->geometry();
        window->showMinimized();
        window->showNormal();
        QTRY_COMPARE(log->geometry(), logNormal);
    }

    void closedMaximizedStoresTheNormalRectangle() {
        auto window = Open();
        QVERIFY(window);
        window->move(40, 30);
        // Noted before maximizing, because afterwards the frame geometry is that of the maximized
        // window.
        const QRect normal = window->frameGeometry();
        window->showMaximized();
        QTRY_VERIFY(window->isMaximized());
        window->close();
        QCOMPARE(StoredRect(), normal);
    }

    void enterEscapeAndF1DoNothing() {
        auto window = Open();
        QVERIFY(window);
        QWidget* start = GetDlgItem(Page(window.get(), "MultiPage"), 1007);
        QVERIFY(start);
        // The keys go to the window and to a control inside it, because a key pressed in a control
        // may be handled there before the window sees it. In an ordinary dialog Escape closes and
        // Enter presses the default button.
        for (QWidget* target : {static_cast<QWidget*>(window.get()), start}) {
            for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_F1}) {
                QTest::keyClick(target, static_cast<Qt::Key>(key));
            }
        }
        QVERIFY(window->isVisible());
        QVERIFY(!ToolApp()->Stop().Requested());
    }

    // Ctrl+Tab and Ctrl+Page Down go to the next tab, with Shift or Page Up to the one before,
    // from wherever the focus is.
    void keysSwitchTabs() {
        auto window = Open();
        QVERIFY(window);
        window->activateWindow();
        // Without an active window QApplication::focusWidget() is null and the key clicks below
        // would have no target.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto* tab = window->findChild<CTabCtrl*>();
        QWidget* multi = Page(window.get(), "MultiPage");
        QWidget* single = Page(window.get(), "SinglePage");
        QWidget* check = Page(window.get(), "CheckPage");
        QWidget* edit = GetDlgItem(multi, 1009);
        edit->setFocus();
        // Starting at tab 0, the third step wraps from the last tab to the first and the fourth
        // from the first back to the last. Qt reports Tab with Shift as Key_Backtab, so the last
        // step uses that key.
        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int tab;
        } steps[] = {
            {Qt::Key_Tab, Qt::ControlModifier, 1},
            {Qt::Key_Tab, Qt::ControlModifier, 2},
            {Qt::Key_Tab, Qt::ControlModifier, 0},
            {Qt::Key_PageUp, Qt::ControlModifier, 2},
            {Qt::Key_PageDown, Qt::ControlModifier, 0},
            {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2},
        };
        for (const auto& step : steps) {
            // The focus is looked up anew at each step, because changing the tab hides the page
            // that held it.
            QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
            QCOMPARE(tab->GetCurSel(), step.tab);
            QCOMPARE(multi->isVisible(), step.tab == 0);
            QCOMPARE(single->isVisible(), step.tab == 1);
            QCOMPARE(check->isVisible(), step.tab == 2);
        }
    }

    // Every button whose text is a sign or nothing says what it does.
    void signButtonsAreNamed() {
        auto window = Open();
        QVERIFY(window);
        int named = 0;
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            const QString text = button->text().remove(QLatin1Char('&'));
            // The template's buttons; Qt's own (the tab strip's arrows) name themselves.
            if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }) ||
                !button->property("controlId").isValid()) {
                continue;
            }
            QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->objectName()));
            QCOMPARE(button->toolTip(), button->accessibleName());
            ++named;
        }
        // Guards against a loop that skips everything and so passes without checking. The search
        // covers hidden pages too, so adding or removing a sign button on any page changes this
        // number.
        QCOMPARE(named, 8);
        QCOMPARE(GetDlgItem(Page(window.get(), "MultiPage"), 1014)->accessibleName(),
                 QStringLiteral("Swap the folders"));
    }

    // The buttons with a text say what they do too, as the mouse resting on them shows.
    void runButtonsHaveToolTips() {
        auto window = Open();
        QVERIFY(window);
        const struct {
            const char* page;
            int id;
        } buttons[] = {
            {"MultiPage", IDC_MULTI_START}, {"MultiPage", IDC_MULTI_PREVIEW},
            {"MultiPage", IDC_MULTI_STOP},  {"SinglePage", IDC_SINGLE_REPLACE},
            {"CheckPage", IDC_CHECK_START}, {"CheckPage", IDC_CHECK_STOP},
        };
        for (const auto& button : buttons) {
            QWidget* page = Page(window.get(), button.page);
            // The button's page has to be showing, as a user can only rest the mouse on a visible
            // button.
            SelectTab(window.get(), page);
            QWidget* widget = GetDlgItem(page, button.id);
            const QString where = QStringLiteral("%1 %2").arg(button.page).arg(button.id);
            QToolTip::hideText();
            // Sent straight to the button, which spares the test the delay of a resting mouse. The
            // event carries the same point twice, in the button's coordinates and in the screen's.
            QHelpEvent help(QEvent::ToolTip, widget->rect().center(),
                            widget->mapToGlobal(widget->rect().center()));
            QCoreApplication::sendEvent(widget, &help);
            QTRY_VERIFY2(QToolTip::isVisible(), qPrintable(where));
            QVERIFY2(!QToolTip::text().isEmpty(), qPrintable(where));
            // The tip and the description given to screen readers must be one and the same text.
            QCOMPARE(QToolTip::text(), widget->accessibleDescription());
        }
    }

    // Only the Multi page's folder edits take drops; the Single page's file edits do not.
    void pathEditsOfThePages() {
        auto window = Open();
        QVERIFY(window);
        QWidget* multi = Page(window.get(), "MultiPage");
        QWidget* single = Page(window.get(), "SinglePage");
        for (int id : {1009, 1010}) {
            auto* edit = dynamic_cast<CPathEdit*>(GetDlgItem(multi, id));
            QVERIFY(edit);
            QVERIFY(edit->TakesFolders());
            QVERIFY(edit->acceptDrops());
        }
        for (int id : {1028, 1031, 1039}) {
            auto* edit = dynamic_cast<CPathEdit*>(GetDlgItem(single, id));
            QVERIFY(edit);
            QVERIFY(!edit->TakesFolders());
            QVERIFY(!edit->acceptDrops());
        }
    }

    void logPaneIsTheLogSink() {
        auto window = Open();
        QVERIFY(window);
        auto* log = dynamic_cast<CLogEdit*>(GetDlgItem(window.get(), 1008));
        QVERIFY(log);
        LogPrintf("first\nsecond\n");
        // The pane takes in logged text on a timer, so the check is repeated until the lines show.
        // Looking for them inside the text allows for other lines in the pane.
        QTRY_VERIFY(log->toPlainText().contains(QStringLiteral("first\nsecond")));
    }

    void contextMenuOpensTheAboutBox() {
        auto window = Open();
        QVERIFY(window);
        QStringList entries;
        QString version;
        // A QVERIFY that fails inside the lambda below returns only from the lambda. This then
        // stays false, and the check after the event fails as well.
        bool aboutAnswered = false;
        ModalAnswer menuAnswer([&](QWidget* popup) {
            auto* menu = qobject_cast<QMenu*>(popup);
            QVERIFY(menu);
            for (QAction* action : menu->actions()) {
                entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
            }
            // Has to be in place before the menu entry is triggered, because the modal about box
            // holds up that call until it is closed, here by clicking its button.
            ModalAnswer aboutAnswer([&](QWidget* about) {
                for (QLabel* label : about->findChildren<QLabel*>()) {
                    // The two literals join at compile time: a version "1.2" would make this look
                    // for "v1.2".
                    if (label->text().contains(QStringLiteral("v" VARNHOLD_VERSION))) {
                        version = label->text();
                    }
                }
                about->findChild<QPushButton*>()->click();
            });
            menu->actions().last()->trigger();
            aboutAnswered = aboutAnswer.Answered();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                window->mapToGlobal(QPoint(5, 5)));
        // Does not return until the menu is closed, so the answer is set up before it and the
        // collected entries and version are checked after it.
        QApplication::sendEvent(window.get(), &event);
        QVERIFY(menuAnswer.Answered());
        QVERIFY(aboutAnswered);
        QCOMPARE(entries, (QStringList{QStringLiteral("-"), QStringLiteral("&About Varnhold...")}));
        QVERIFY(version.contains(QStringLiteral("v" VARNHOLD_VERSION)));
    }
};

VARNHOLD_GUI_TEST_MAIN(MainDlgTest)
#include "MainDlgTest.moc"
