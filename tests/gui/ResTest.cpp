/*
 * Checks the dialog templates and the widgets built from them, along with the scaling function,
 * the resource strings, the application icon and the tab control. Most tests look up a template by
 * id, have BuildDialog fill a widget from it, and fetch controls with GetDlgItem or GetDlgItemAs
 * to compare class, place, flags and text. Each test builds its own widgets, so no state passes
 * from one to the next. Tests about keyboard focus or window geometry first wait until the window
 * is active or exposed.
 */
#include "GuiTest.h"

#include "DialogBuilder.h"
#include "DialogUnits.h"
#include "TabCtrl.h"
#include "Version.h"
#include "WinStyles.h"

#include <QCheckBox>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTabBar>
#include <QWheelEvent>

#include <climits>
#include <memory>

namespace {

// Walked by the checks that apply to a template as a whole. A new template has to be added here to
// be covered by them.
constexpr int kTemplateIds[] = {IDD_ABOUTBOX, IDD_MAIN,  IDD_CONFIRM,
                                IDD_SINGLE,   IDD_MULTI, IDD_CHECK};

// A child dialog built from a template, as a page is.
std::unique_ptr<QWidget> BuildPage(int templateId) {
    // The id must belong to a known template, as the lookup result is dereferenced at once. The
    // controls are children of the page and are deleted with it.
    auto page = std::make_unique<QWidget>();
    BuildDialog(page.get(), *FindDialogTemplate(templateId));
    return page;
}

// Gives the exact class, where a cast would also let subclasses pass. Null gives an empty string,
// so a control that is not there fails a comparison instead of crashing.
QString ClassOf(const QWidget* widget) {
    return widget != nullptr ? QString::fromLatin1(widget->metaObject()->className()) : QString();
}

} // namespace

class TestRes : public QObject {
    Q_OBJECT

private slots:
    void mulDiv_data();
    void mulDiv();
    void templatesAreWellFormed();
    void resourceStrings();
    void controlsOfPage_data();
    void controlsOfPage();
    void pageFlags();
    void tabOrderAndMnemonics();
    void mainAndBoxTemplates();
    void textsFitTheirControls();
    void factoryAndHiddenControls();
    void appIcon();
    void tabCtrlSelection();
    void tabCtrlIgnoresTheWheel();
    void modalBoxesHaveAFixedSizeCaptionAndClose_data();
    void modalBoxesHaveAFixedSizeCaptionAndClose();
};

// Expected is number * numerator / denominator, rounded to the nearest integer with halves going
// away from zero. A zero denominator or a result beyond int gives -1.
void TestRes::mulDiv_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("numerator");
    QTest::addColumn<int>("denominator");
    QTest::addColumn<int>("expected");

    QTest::newRow("exact") << 8 << 6 << 4 << 12;
    // 1 * 6 / 4 is 1.5 and becomes 2; plain integer division would give 1.
    QTest::newRow("half up") << 1 << 6 << 4 << 2;
    QTest::newRow("4.5 up") << 3 << 6 << 4 << 5;
    // 4 * 13 / 8 is 6.5 and becomes 7, where rounding halves to even would give 6.
    QTest::newRow("6.5 up") << 4 << 13 << 8 << 7;
    QTest::newRow("below half") << 4 << 1 << 3 << 1;
    QTest::newRow("above half") << 5 << 1 << 3 << 2;
    // -1.5 goes to -2, the mirror image of the positive case; adding a half and rounding down
    // would give -1.
    QTest::newRow("negative half") << -1 << 6 << 4 << -2;
    QTest::newRow("negative 4.5") << -3 << 6 << 4 << -5;
    // -4 / 3 is about -1.33, so -1 is also a proper result here. The value alone does not tell a
    // caller that the call failed.
    QTest::newRow("negative below half") << -4 << 1 << 3 << -1;
    QTest::newRow("negative numerator") << 1 << -6 << 4 << -2;
    QTest::newRow("negative denominator") << 1 << 6 << -4 << -2;
    QTest::newRow("two negatives") << -1 << -6 << 4 << 2;
    QTest::newRow("negative over negative") << -3 << 6 << -4 << 5;
    // A negative denominator must not let the rounding push a zero away from zero.
    QTest::newRow("zero number") << 0 << 6 << -4 << 0;
    QTest::newRow("zero denominator") << 7 << 3 << 0 << -1;
    QTest::newRow("all zero") << 0 << 0 << 0 << -1;
    // The product is 10,000,000,000, too large for 32 bits, while the quotient fits again. The
    // multiplication has to be done in a wider type.
    QTest::newRow("product beyond 32 bits") << 100000 << 100000 << 100000 << 100000;
    QTest::newRow("largest") << INT_MAX << INT_MAX << INT_MAX << INT_MAX;
    // The quotient 4294967294 does not fit an int, and -1 is expected instead of a wrapped value.
    QTest::newRow("overflow") << INT_MAX << 2 << 1 << -1;
    QTest::newRow("negative overflow") << -INT_MAX << 2 << 1 << -1;
}

void TestRes::mulDiv() {
    QFETCH(int, number);
    QFETCH(int, numerator);
    QFETCH(int, denominator);
    QFETCH(int, expected);
    QCOMPARE(MulDiv(number, numerator, denominator), expected);
}

void TestRes::templatesAreWellFormed() {
    for (int id : kTemplateIds) {
        const DialogTemplate* dialogTemplate = FindDialogTemplate(id);
        QVERIFY2(dialogTemplate != nullptr, qPrintable(QString::number(id)));
        QCOMPARE(dialogTemplate->id, id);
        // The pixel sizes expected further down use a base unit of 6 by 13, which goes with this
        // font at 8 points.
        QCOMPARE(dialogTemplate->fontName, "MS Sans Serif");
        QCOMPARE(dialogTemplate->fontPoints, 8);
        // Ids must be unique within one template because controls are looked up by them. Across
        // templates they may repeat: 1013 is a progress bar in IDD_MULTI and a check box in
        // IDD_CONFIRM.
        QSet<int> ids;
        for (const DialogItem& item : dialogTemplate->items) {
            const QString where = QStringLiteral("template %1, control %2").arg(id).arg(item.id);
            QVERIFY2(!ids.contains(item.id), qPrintable(where));
            ids.insert(item.id);
            QVERIFY2(item.x >= 0 && item.y >= 0 && item.cx > 0 && item.cy > 0, qPrintable(where));
            // Both edges are compared in dialog units, before any rounding to pixels.
            QVERIFY2(item.x + item.cx <= dialogTemplate->cx, qPrintable(where));
            QVERIFY2(item.y + item.cy <= dialogTemplate->cy, qPrintable(where));
            // The shipped templates have no hidden controls; factoryAndHiddenControls brings a
            // template of its own for that case.
            QVERIFY2((item.style & (WS_CHILD | WS_VISIBLE)) == (WS_CHILD | WS_VISIBLE),
                     qPrintable(where));
        }
    }
    // The id of a string is not taken for that of a dialog, and an unknown id gives null, not some
    // default template.
    QCOMPARE(FindDialogTemplate(IDS_ABOUTBOX), nullptr);
    QCOMPARE(FindDialogTemplate(0), nullptr);
}

void TestRes::resourceStrings() {
    QCOMPARE(LoadResourceString(IDS_ABOUTBOX), "&About Varnhold...");
    // An id without a string gives an empty text.
    QCOMPARE(LoadResourceString(IDD_MAIN), "");
}

void TestRes::controlsOfPage_data() {
    QTest::addColumn<int>("templateId");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");

    // Pixel rectangles worked out by hand from the dialog units: x * 6 / 4, y * 13 / 8, each
    // rounded half away from zero, width and height mapped on their own.
    QTest::newRow("131 source label") << IDD_MULTI << 1018 << "QLabel" << QRect(0, 0, 113, 13);
    QTest::newRow("131 source edit") << IDD_MULTI << 1009 << "QLineEdit" << QRect(0, 16, 357, 20);
    QTest::newRow("131 browse") << IDD_MULTI << 1001 << "QPushButton" << QRect(360, 16, 23, 20);
    QTest::newRow("131 swap") << IDD_MULTI << 1014 << "QPushButton" << QRect(363, 39, 17, 16);
    // The pages here are built without a factory, and this control then comes out as a plain
    // QWidget that holds the place. The same goes for 1025 and 1054 below.
    QTest::newRow("131 rules") << IDD_MULTI << 1015 << "QWidget" << QRect(0, 96, 383, 65);
    QTest::newRow("131 minus") << IDD_MULTI << 1017 << "QPushButton" << QRect(15, 164, 15, 16);
    QTest::newRow("131 files bar") << IDD_MULTI << 1012 << "QProgressBar" << QRect(0, 187, 383, 10);
    QTest::newRow("131 content bar")
        << IDD_MULTI << 1013 << "QProgressBar" << QRect(0, 200, 383, 10);
    QTest::newRow("131 stop") << IDD_MULTI << 1011 << "QPushButton" << QRect(75, 219, 75, 23);
    QTest::newRow("131 only modified")
        << IDD_MULTI << 1024 << "QCheckBox" << QRect(159, 219, 90, 23);
    QTest::newRow("130 replace") << IDD_SINGLE << 1033 << "QPushButton" << QRect(0, 364, 75, 23);
    QTest::newRow("130 textures") << IDD_SINGLE << 1025 << "QWidget" << QRect(0, 140, 383, 185);
    QTest::newRow("130 textures label") << IDD_SINGLE << 1026 << "QLabel" << QRect(0, 122, 42, 13);
    // 239 du maps to 358.5 px: the right edge is 359 + 23, not the rounded 254 du (381).
    QTest::newRow("130 browse") << IDD_SINGLE << 1029 << "QPushButton" << QRect(359, 16, 23, 20);
    QTest::newRow("130 destination") << IDD_SINGLE << 1031 << "QLineEdit" << QRect(0, 57, 357, 20);
    QTest::newRow("130 prefix label") << IDD_SINGLE << 1038 << "QLabel" << QRect(0, 81, 27, 13);
    QTest::newRow("130 prefix") << IDD_SINGLE << 1039 << "QLineEdit" << QRect(0, 98, 383, 20);
    QTest::newRow("130 progress") << IDD_SINGLE << 1034 << "QProgressBar" << QRect(0, 349, 383, 10);
    QTest::newRow("132 folder label") << IDD_CHECK << 1050 << "QLabel" << QRect(0, 0, 113, 13);
    QTest::newRow("132 folder") << IDD_CHECK << 1051 << "QLineEdit" << QRect(0, 16, 357, 20);
    QTest::newRow("132 browse") << IDD_CHECK << 1052 << "QPushButton" << QRect(360, 16, 23, 20);
    QTest::newRow("132 list label") << IDD_CHECK << 1053 << "QLabel" << QRect(0, 41, 113, 13);
    QTest::newRow("132 list") << IDD_CHECK << 1054 << "QWidget" << QRect(0, 57, 383, 140);
    QTest::newRow("132 progress") << IDD_CHECK << 1056 << "QProgressBar" << QRect(0, 203, 383, 10);
    QTest::newRow("132 start") << IDD_CHECK << 1057 << "QPushButton" << QRect(0, 219, 75, 23);
    QTest::newRow("132 stop") << IDD_CHECK << 1058 << "QPushButton" << QRect(75, 219, 75, 23);
    QTest::newRow("132 missing only")
        << IDD_CHECK << 1055 << "QCheckBox" << QRect(159, 219, 90, 23);
    QTest::newRow("132 fix") << IDD_CHECK << 1061 << "QPushButton" << QRect(255, 219, 75, 23);
}

void TestRes::controlsOfPage() {
    QFETCH(int, templateId);
    QFETCH(int, id);
    QFETCH(QString, className);
    QFETCH(QRect, geometry);

    const auto page = BuildPage(templateId);
    QWidget* control = GetDlgItem(page.get(), id);
    QVERIFY(control != nullptr);
    QCOMPARE(ClassOf(control), className);
    QCOMPARE(control->geometry(), geometry);
    // The object name and the controlId property are both derived from the template's id. Looking
    // at both keeps lookups by name and by number in step.
    QCOMPARE(control->objectName(), QStringLiteral("idc%1").arg(id));
    QCOMPARE(control->property("controlId").toInt(), id);
    // The page is not shown, so isVisible would be false; isVisibleTo asks whether the control
    // would appear along with the page.
    QVERIFY(control->isVisibleTo(page.get()));
}

void TestRes::pageFlags() {
    const auto multi = BuildPage(IDD_MULTI);
    QCOMPARE(multi->size(), QSize(383, 245));
    QCOMPARE(multi->windowTitle(), QString());
    // Counts direct children only. One control per template item means that the builder adds no
    // helpers of its own and nests nothing.
    QCOMPARE(multi->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(),
             int(FindDialogTemplate(IDD_MULTI)->items.size()));
    // These two start out disabled, while the ones in the next loop must be usable at once.
    for (int id : {1017, 1011}) {
        QVERIFY2(!GetDlgItem(multi.get(), id)->isEnabled(), qPrintable(QString::number(id)));
    }
    for (int id : {1016, 1007, 1009, 1015}) {
        QVERIFY2(GetDlgItem(multi.get(), id)->isEnabled(), qPrintable(QString::number(id)));
    }
    for (int id : {1009, 1010}) {
        QVERIFY2(GetDlgItem(multi.get(), id)->acceptDrops(), qPrintable(QString::number(id)));
    }
    // No default button on this page, unlike IDD_SINGLE, where 1033 is the default.
    QCOMPARE(GetDlgItemAs<QPushButton>(multi.get(), 1007)->isDefault(), false);
    QCOMPARE(GetDlgItemAs<QPushButton>(multi.get(), 1014)->text(), QString());
    // Labels and progress bars stay out of the focus order, while a push button can be reached by
    // Tab and by click.
    QCOMPARE(GetDlgItem(multi.get(), 1018)->focusPolicy(), Qt::NoFocus);
    QCOMPARE(GetDlgItem(multi.get(), 1001)->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(GetDlgItem(multi.get(), 1012)->focusPolicy(), Qt::NoFocus);

    auto* files = GetDlgItemAs<QProgressBar>(multi.get(), 1012);
    QCOMPARE(files->minimum(), 0);
    QCOMPARE(files->maximum(), 100);
    QCOMPARE(files->value(), 0);
    QVERIFY(!files->isTextVisible());

    const auto single = BuildPage(IDD_SINGLE);
    QCOMPARE(single->size(), QSize(383, 388));
    // QLineEdit accepts drops by itself, so the builder has to switch them off for edits whose
    // template does not ask for them.
    for (int id : {1028, 1031, 1039}) {
        QVERIFY2(!GetDlgItem(single.get(), id)->acceptDrops(), qPrintable(QString::number(id)));
    }
    auto* replace = GetDlgItemAs<QPushButton>(single.get(), 1033);
    QVERIFY(replace->isDefault());
    QCOMPARE(GetDlgItem(single.get(), 1034)->isEnabled(), true);

    const auto check = BuildPage(IDD_CHECK);
    QCOMPARE(check->size(), QSize(383, 245));
    QCOMPARE(check->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(),
             int(FindDialogTemplate(IDD_CHECK)->items.size()));
    // Disabled until there is something to stop or to fix.
    for (int id : {1058, 1061}) {
        QVERIFY2(!GetDlgItem(check.get(), id)->isEnabled(), qPrintable(QString::number(id)));
    }
    QCOMPARE(GetDlgItemAs<QPushButton>(check.get(), 1061)->text(), QStringLiteral("&Fix..."));
    for (int id : {1051, 1052, 1054, 1055, 1057}) {
        QVERIFY2(GetDlgItem(check.get(), id)->isEnabled(), qPrintable(QString::number(id)));
    }
    QVERIFY(GetDlgItem(check.get(), 1051)->acceptDrops());
    QCOMPARE(GetDlgItemAs<QPushButton>(check.get(), 1057)->isDefault(), false);
    QCOMPARE(GetDlgItemAs<QPushButton>(check.get(), 1052)->text(), QStringLiteral("..."));
    QCOMPARE(GetDlgItem(check.get(), 1056)->focusPolicy(), Qt::NoFocus);
}

void TestRes::tabOrderAndMnemonics() {
    QWidget window;
    window.resize(500, 450);
    auto* page = new QWidget(&window);
    BuildDialog(page, *FindDialogTemplate(IDD_SINGLE));

    // Tab visits the tab stops in template order, which starts at the bottom of the page.
    QList<int> order;
    // The focus chain is a ring, so walking on from 1033 comes back to it and ends the loop. The
    // body runs first because the end condition already holds at the start.
    QWidget* widget = GetDlgItem(page, 1033);
    do {
        // The chain also holds the window, the labels and children inside controls; only the
        // page's own tab stops are recorded.
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->parentWidget() == page) {
            order << widget->property("controlId").toInt();
        }
        widget = widget->nextInFocusChain();
    } while (widget != GetDlgItem(page, 1033));
    QCOMPARE(order, (QList<int>{1033, 1025, 1028, 1029, 1031, 1032, 1039}));

    // A label hands its mnemonic to the next tab stop after it in template order.
    QCOMPARE(GetDlgItemAs<QLabel>(page, 1027)->buddy(), GetDlgItem(page, 1028));
    QCOMPARE(GetDlgItemAs<QLabel>(page, 1030)->buddy(), GetDlgItem(page, 1031));
    // "&Textures" comes after the list in template order, so its next tab stop is the
    // source edit.
    QCOMPARE(GetDlgItemAs<QLabel>(page, 1026)->buddy(), GetDlgItem(page, 1028));

    window.show();
    // Mnemonics and focusWidget need an active window.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    GetDlgItem(page, 1033)->setFocus();
    // The key goes to the window, not to a control, so it is the label's shortcut that has to move
    // the focus.
    QTest::keyClick(&window, Qt::Key_P, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), GetDlgItem(page, 1039));
    QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), GetDlgItem(page, 1031));
}

void TestRes::mainAndBoxTemplates() {
    QDialog main;
    BuildDialog(&main, *FindDialogTemplate(IDD_MAIN));
    QCOMPARE(main.windowTitle(), QStringLiteral("Varnhold"));
    QCOMPARE(main.size(), QSize(407, 413));
    auto* log = GetDlgItemAs<QPlainTextEdit>(&main, 1008);
    QVERIFY(log != nullptr);
    QVERIFY(log->isReadOnly());
    QCOMPARE(log->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Drops reach a scroll area through its viewport, so both must refuse them.
    QVERIFY(!log->acceptDrops());
    QVERIFY(!log->viewport()->acceptDrops());
    QCOMPARE(log->geometry(), QRect(18, 309, 383, 89));
    auto* tab = GetDlgItemAs<CTabCtrl>(&main, 1030);
    QVERIFY(tab != nullptr);
    QCOMPARE(tab->geometry(), QRect(18, 8, 383, 293));
    // Reached by click, but left out when Tab moves through the dialog.
    QCOMPARE(tab->TabBar()->focusPolicy(), Qt::ClickFocus);
    auto* frame = GetDlgItemAs<QLabel>(&main, 1032);
    QVERIFY(frame != nullptr);
    QCOMPARE(frame->text(), QString());
    // The frame lies within the tab control: its right edge is 29 + 363 = 392 against 18 + 383 =
    // 401, its lower edge 41 + 245 = 286 against 8 + 293 = 301.
    QCOMPARE(frame->geometry(), QRect(29, 41, 363, 245));

    QDialog about;
    BuildDialog(&about, *FindDialogTemplate(IDD_ABOUTBOX));
    QCOMPARE(about.windowTitle(), QStringLiteral("About Varnhold"));
    QCOMPARE(about.size(), QSize(251, 124));
    auto* version = GetDlgItemAs<QLabel>(&about, IDC_ABOUT_VERSION);
    // The version is joined on by the preprocessor, so VARNHOLD_VERSION has to be a string
    // literal.
    QCOMPARE(version->text(), QStringLiteral("Varnhold v" VARNHOLD_VERSION));
    // Without a mnemonic a label gets no buddy, even though a button exists in the same dialog.
    QCOMPARE(version->buddy(), nullptr);
    QVERIFY(GetDlgItemAs<QPushButton>(&about, 1)->isDefault());

    QDialog confirm;
    BuildDialog(&confirm, *FindDialogTemplate(IDD_CONFIRM));
    QCOMPARE(confirm.windowTitle(), QStringLiteral("Dialog"));
    QCOMPARE(ClassOf(GetDlgItem(&confirm, 1013)), QStringLiteral("QCheckBox"));
    QCOMPARE(GetDlgItemAs<QCheckBox>(&confirm, 1013)->text(), QStringLiteral("Do not show again."));
    QCOMPARE(GetDlgItemAs<QLabel>(&confirm, 1022)->text(), QStringLiteral("MESSAGE"));
    QCOMPARE(GetDlgItemAs<QPushButton>(&confirm, 7)->text(), QStringLiteral("&No"));
    QVERIFY(!GetDlgItemAs<QPushButton>(&confirm, 7)->isDefault());
    // In a dialog Qt makes every push button press on Enter unless told otherwise.
    QVERIFY(!GetDlgItemAs<QPushButton>(&confirm, 7)->autoDefault());
}

void TestRes::textsFitTheirControls() {
    // The stand-in for the templates' font must not clip a text its control was sized for.
    for (int id : kTemplateIds) {
        QDialog dialog;
        BuildDialog(&dialog, *FindDialogTemplate(id));
        // QFontInfo tells which font is really used, not which was requested. With another font
        // the measurements would say nothing about the templates, so the test is skipped.
        if (QFontInfo(dialog.font()).family() != QStringLiteral("DejaVu Sans")) {
            QSKIP("DejaVu Sans is not installed (Debian package fonts-dejavu-core)");
        }
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            const QFontMetrics metrics(label->font());
            // With this flag the "&" of a mnemonic is not measured as a character. Wrapping is
            // allowed just where the label itself wraps.
            const int flags = Qt::TextShowMnemonic | (label->wordWrap() ? Qt::TextWordWrap : 0);
            // The label's width limits the line length, while 1000 leaves ample height, so a text
            // with too many lines shows up as too tall.
            const QRect needed = metrics.boundingRect(QRect(QPoint(), QSize(label->width(), 1000)),
                                                      flags, label->text());
            QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                     qPrintable(label->objectName()));
        }
        for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) {
            // The size hint includes the box and its spacing, not just the text.
            QVERIFY2(box->sizeHint().width() <= box->width(), qPrintable(box->objectName()));
        }
    }
}

// Builds from a made-up template to reach cases the real ones lack: a hidden control, widgets
// supplied by the caller, and a mnemonic after the last tab stop.
void TestRes::factoryAndHiddenControls() {
    constexpr DialogItem kItems[] = {
        {10, kClassEdit, nullptr, 0, 0, 40, 12, WS_CHILD | WS_TABSTOP, 0},
        {11, kClassButton, "&Go", 0, 20, 40, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0},
        {12, kClassEdit, nullptr, 0, 40, 40, 12, WS_CHILD | WS_VISIBLE, WS_EX_ACCEPTFILES},
        {13, kClassStatic, "&Last", 0, 52, 40, 8, WS_CHILD | WS_VISIBLE, 0},
    };
    const DialogTemplate custom{1, nullptr, 50, 60, WS_CHILD, 0, "MS Sans Serif", 8, kItems};

    QWidget outer;
    auto* dialog = new QWidget(&outer);
    // A widget the builder does not make has no control id, not id 0.
    auto* stranger = new QWidget(dialog);
    // Made before the controls, so only the builder's tab order puts it after control 10.
    auto* early = new QPushButton(QStringLiteral("early"), dialog);
    QList<int> asked;
    // The factory is asked about each item first. A widget it returns is used as the control; null
    // leaves the item to the builder.
    BuildDialog(dialog, custom, [&](const DialogItem& item, QWidget* parent) -> QWidget* {
        asked << item.id;
        if (item.id == 11) {
            return early;
        }
        if (item.id == 12) {
            auto* edit = new QPlainTextEdit(parent);
            // Switched off on purpose, so that the check below can pass only if the builder
            // switches it on.
            edit->setAcceptDrops(false);
            return edit;
        }
        return nullptr;
    });
    // Asked once per item, in template order, hidden ones included.
    QCOMPARE(asked, (QList<int>{10, 11, 12, 13}));
    QCOMPARE(GetDlgItem(dialog, 0), nullptr);
    QCOMPARE(stranger->objectName(), QString());
    // Only direct children are the dialog's controls.
    QCOMPARE(GetDlgItem(dialog, 11), early);
    QCOMPARE(GetDlgItem(&outer, 11), nullptr);

    QCOMPARE(early->objectName(), QStringLiteral("idc11"));
    // The builder names and places a widget from the factory but leaves its text alone: "&Go" from
    // the template is not applied.
    QCOMPARE(early->text(), QStringLiteral("early"));
    QCOMPARE(GetDlgItem(dialog, 10)->nextInFocusChain(), early);

    QWidget* hidden = GetDlgItem(dialog, 10);
    QCOMPARE(ClassOf(hidden), QStringLiteral("QLineEdit"));
    QVERIFY(!hidden->isVisibleTo(dialog));
    QVERIFY(!hidden->acceptDrops());

    auto* own = GetDlgItemAs<QPlainTextEdit>(dialog, 12);
    QVERIFY(own != nullptr);
    QCOMPARE(own->objectName(), QStringLiteral("idc12"));
    // 40 * 13 / 8 = 65 for y, 40 * 6 / 4 = 60 for the width, and 12 * 13 / 8 = 19.5, rounded up to
    // 20, for the height.
    QCOMPARE(own->geometry(), QRect(0, 65, 60, 20));
    QVERIFY(own->acceptDrops());
    // Drops reach the text through the viewport, so enabling them on the edit alone would not be
    // enough.
    QVERIFY(own->viewport()->acceptDrops());
    QCOMPARE(own->focusPolicy(), Qt::ClickFocus);

    // The last static's mnemonic wraps around to the first tab stop.
    QCOMPARE(GetDlgItemAs<QLabel>(dialog, 13)->buddy(), hidden);
}

void TestRes::appIcon() {
    const QIcon icon = LoadAppIcon();
    QCOMPARE(icon.availableSizes().size(), 2);
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
    for (const QSize size : icon.availableSizes()) {
        const QImage image = icon.pixmap(size).toImage();
        QVERIFY(image.hasAlphaChannel());
        // A clear corner and a solid centre show that the transparency survived loading in both
        // sizes.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(image.pixelColor(size.width() / 2, size.height() / 2).alpha(), 255);
    }
}

void TestRes::tabCtrlSelection() {
    CTabCtrl tab;
    tab.resize(300, 200);
    // Tabs inserted while the control is hidden, after it was shown once: no resize follows.
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    tab.hide();
    QSignalSpy changes(&tab, &CTabCtrl::SelChange);
    QCOMPARE(tab.GetCurSel(), -1);
    // SetCurSel returns the previous selection, or -1 if there was none or the index is out of
    // range. Here there are no tabs yet.
    QCOMPARE(tab.SetCurSel(0), -1);
    QCOMPARE(tab.InsertItem(0, QStringLiteral("Multi")), 0);
    // A position past the end appends, and the result is the index really used: 1, not 7. A
    // negative position is refused.
    QCOMPARE(tab.InsertItem(7, QStringLiteral("Single")), 1);
    QCOMPARE(tab.InsertItem(-1, QStringLiteral("None")), -1);
    QCOMPARE(tab.TabBar()->count(), 2);
    // The first tab inserted becomes the current one without a call to SetCurSel.
    QCOMPARE(tab.GetCurSel(), 0);

    QCOMPARE(tab.SetCurSel(1), 0);
    QCOMPARE(tab.GetCurSel(), 1);
    // An index out of range in either direction leaves the selection where it was.
    QCOMPARE(tab.SetCurSel(5), -1);
    QCOMPARE(tab.SetCurSel(-1), -1);
    QCOMPARE(tab.GetCurSel(), 1);
    // Selecting from code is silent. SelChange reports what the user does, as the clicks and keys
    // below show.
    QCOMPARE(changes.count(), 0);

    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QTabBar* bar = tab.TabBar();
    QVERIFY(bar->sizeHint().height() > 0);
    // The strip must have its full width and preferred height, although its tabs came while the
    // control was hidden.
    QCOMPARE(bar->geometry(), QRect(0, 0, 300, bar->sizeHint().height()));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    QCOMPARE(tab.GetCurSel(), 0);
    QCOMPARE(changes.count(), 1);
    // Clicking the selected tab again is no change.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    QCOMPARE(changes.count(), 1);
    QTest::keyClick(bar, Qt::Key_Right);
    QCOMPARE(tab.GetCurSel(), 1);
    QCOMPARE(changes.count(), 2);

    // A larger font makes the strip taller.
    const int oldHeight = bar->height();
    QFont larger = tab.font();
    larger.setPixelSize(30);
    tab.setFont(larger);
    // Retried, as the new height may take effect only once events have been processed.
    QTRY_COMPARE(bar->height(), bar->sizeHint().height());
    QVERIFY(bar->height() > oldHeight);
}

void TestRes::tabCtrlIgnoresTheWheel() {
    CTabCtrl tab;
    tab.resize(300, 200);
    tab.InsertItem(0, QStringLiteral("Multi"));
    tab.InsertItem(1, QStringLiteral("Single"));
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QSignalSpy changes(&tab, &CTabCtrl::SelChange);
    QTabBar* bar = tab.TabBar();
    const QPointF inside = bar->tabRect(0).center();
    // A plain QTabBar would step to the second tab on the first -120. Turning both ways leaves no
    // direction untested.
    for (int delta : {-120, 120, -120}) {
        QWheelEvent wheel(inside, bar->mapToGlobal(inside), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &wheel);
        // Left unaccepted, the event can go on to whatever lies behind the tab bar.
        QVERIFY(!wheel.isAccepted());
    }
    QCOMPARE(tab.GetCurSel(), 0);
    QCOMPARE(changes.count(), 0);
}

void TestRes::modalBoxesHaveAFixedSizeCaptionAndClose_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("fixed");
    QTest::newRow("About box") << IDD_ABOUTBOX << true;
    QTest::newRow("confirmation box") << IDD_CONFIRM << true;
    // The main window has a sizing border and both buttons of its own.
    QTest::newRow("main window") << IDD_MAIN << false;
}

void TestRes::modalBoxesHaveAFixedSizeCaptionAndClose() {
    QFETCH(int, id);
    QFETCH(bool, fixed);
    QDialog box;
    BuildDialog(&box, *FindDialogTemplate(id));
    // Taken before the box is shown, to prove that showing it does not change the size the
    // template gave.
    const QSize size = box.size();
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const Qt::WindowFlags flags = box.windowFlags();
    if (!fixed) {
        // For the main window it is enough that the limits differ, which leaves it resizable; the
        // flags below concern the boxes.
        QVERIFY(box.maximumSize() != box.minimumSize());
        return;
    }
    QCOMPARE(box.size(), size);
    QCOMPARE(box.minimumSize(), size);
    QCOMPARE(box.maximumSize(), size);
    // This hint turns off the default decorations, so the title and the close button have to be
    // requested explicitly.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
}

VARNHOLD_GUI_TEST_MAIN(TestRes)

#include "ResTest.moc"
