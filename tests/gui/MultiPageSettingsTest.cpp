/*
 * Checks how CMultiPage writes its settings to the registry and reads them back. A test builds a
 * Fixture, fills the page or writes raw values, calls SaveSettings or LoadSettings, and compares
 * the other side: Query and ValueNames show what is stored, PageAccess and the fixture's accessors
 * show the page. Round trips use two fixtures in turn, the second built with fresh set to false so
 * that it reads what the first one left. The tests share one key under HKEY_CURRENT_USER, so they
 * must not run side by side. Folders and flags are values of that key, while the rules are
 * numbered binary records in its patterns subkey.
 */
#include "GuiTest.h"

#include "PageAccess.h"

#include "ControlIds.h"
#include "MultiPage.h"
#include "PathEdit.h"
#include "Registry.h"
#include "RuleListCtrl.h"

#include <QCheckBox>

#include <memory>

using namespace reg;

namespace {

constexpr const char* kKey = "Software\\Corvane\\Tarrow";

// A page built from its template, as the main window builds it, and the settings key open.
struct Fixture {
    // fresh: the settings key starts empty; otherwise it keeps what was saved before.
    explicit Fixture(bool fresh = true) {
        page.Create(IDD_MULTI, &host);
        if (fresh) {
            // The subkey goes first, because the Win32 RegDeleteKeyA does not delete a key that
            // still has subkeys. The results are not looked at: on a first run neither key is
            // there.
            RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(kKey) + "\\patterns").c_str());
            RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
        }
        // Creates the key when it is missing and opens it when it is there, so the same line
        // serves a fresh fixture and one that keeps the saved values.
        RegCreateKeyA(HKEY_CURRENT_USER, kKey, &key);
    }
    ~Fixture() { RegCloseKey(key); }

    CPathEdit* Edit(int id) const { return GetDlgItemAs<CPathEdit>(&page, id); }
    QCheckBox* OnlyModified() const { return GetDlgItemAs<QCheckBox>(&page, IDC_MULTI_ONLYMOD); }
    CRuleListModel& Rules() { return page.RuleList()->Model(); }

    // The order of these two matters: members are destroyed in reverse, so page goes before host,
    // the widget it was created with.
    QWidget host;
    CMultiPage page;
    HKEY key = nullptr;
};

// Asks twice: the first call, without a buffer, gives only the size, the second fills an array of
// just that size. A missing value gives an empty array, the same as a stored value of no bytes, so
// a test that must tell them apart has to look at more than the result. The type is passed on only
// when the caller wants it.
QByteArray Query(HKEY key, const char* name, DWORD* type = nullptr) {
    DWORD size = 0;
    DWORD dummy = 0;
    if (RegQueryValueExA(key, name, nullptr, type ? type : &dummy, nullptr, &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    QByteArray data(static_cast<int>(size), '\0');
    RegQueryValueExA(key, name, nullptr, type ? type : &dummy, reinterpret_cast<BYTE*>(data.data()),
                     &size);
    return data;
}

// Writes exactly the bytes given, so a text needs its closing NUL inside data. A failing QCOMPARE
// marks the test as failed but returns from this helper only; the test itself goes on.
void Set(HKEY key, const char* name, DWORD type, const QByteArray& data) {
    QCOMPARE(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.constData()),
                            static_cast<DWORD>(data.size())),
             ERROR_SUCCESS);
}

// Collects names by rising index until the enumeration reports anything but success, which is how
// the end of the list shows. Names have to fit in 63 characters and a NUL; that is plenty for the
// short record numbers read here.
QStringList ValueNames(HKEY key) {
    QStringList names;
    for (DWORD index = 0;; ++index) {
        char name[64];
        // Set anew for each value, since RegEnumValueA replaces the buffer size with the length of
        // the name it found.
        DWORD nameSize = sizeof name;
        if (RegEnumValueA(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            return names;
        }
        names << QString::fromLatin1(name);
    }
}

// Opens the subkey without creating it, so only a save can have made it. The caller closes the
// handle.
HKEY Patterns(HKEY key) {
    HKEY patterns = nullptr;
    RegOpenKeyA(key, "patterns", &patterns);
    return patterns;
}

} // namespace

// Qt Test pairs a slot with the slot of the same name ending in _data and runs it once for each
// row. As a class with Q_OBJECT in a source file, it needs the .moc include at the end.
class MultiPageSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void firstStartDefaults();
    void recordBytes_data();
    void recordBytes();
    void recordsLoad_data();
    void recordsLoad();
    void valuesOfOtherTypesKeepTheState();
    void longTextsRoundTrip();
    void foldersOfAnotherEncodingKeepTheirBytes();
    void saveReplacesTheWholeRuleSet();
    void flagsAndCheckStateRoundTrip();
};

// With an empty key LoadSettings has to fall back on its defaults: all three question flags at 1,
// the check box ticked, no rules and no folders.
void MultiPageSettingsTest::firstStartDefaults() {
    Fixture fixture;
    fixture.page.LoadSettings(fixture.key);
    QCOMPARE(PageAccess::SameFolder(fixture.page).Value(), 1u);
    QCOMPARE(PageAccess::CreateFolder(fixture.page).Value(), 1u);
    QCOMPARE(PageAccess::Completion(fixture.page).Value(), 1u);
    QVERIFY(fixture.OnlyModified()->isChecked());
    QCOMPARE(fixture.Rules().rowCount(), 0);
    // No game is installed in the test's prefix.
    QCOMPARE(fixture.Edit(IDC_MULTI_SOURCE)->text(), QString());
    QCOMPARE(fixture.Edit(IDC_MULTI_DEST)->text(), QString());
}

// The layout of a record is a flag word of four bytes, low byte first, then pattern and
// replacement, each closed by a NUL. Bit 0 of the word is the tick, the bits above hold the
// location: 0 Anywhere, 1 Beginning, 2 End. A ticked Beginning is thus 1 + 2 * 1 = 3, an unticked
// End 0 + 2 * 2 = 4, a ticked End 5. The spaces in some hex texts are skipped by fromHex.
void MultiPageSettingsTest::recordBytes_data() {
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ticked Beginning") << true << "Beginning"
                                      << "abc"
                                      << "xy" << QByteArray::fromHex("0300000061626300787900");
    QTest::newRow("ticked Anywhere") << true << "Anywhere"
                                     << "a"
                                     << "b" << QByteArray::fromHex("01000000610062 00");
    QTest::newRow("unticked End") << false << "End"
                                  << "a"
                                  << "b" << QByteArray::fromHex("04000000610062 00");
    QTest::newRow("empty replacement") << true << "End"
                                       << "a"
                                       << "" << QByteArray::fromHex("050000006100 00");
    QTest::newRow("placeholders") << true << "Anywhere"
                                  << "<invalid>"
                                  << "<invalid>"
                                  << QByteArray::fromHex("01000000") + "<invalid>" +
                                         QByteArray(1, '\0') + "<invalid>" + QByteArray(1, '\0');
    // The two UTF-8 bytes C3 A9 make the one character U+00E9 in the QString, and the record must
    // hold it as the single byte E9.
    QTest::newRow("Latin-1 byte") << false << "Anywhere" << QString::fromUtf8("\xc3\xa9") << "e"
                                  << QByteArray::fromHex("00000000e9006500");
}

// Each row is tested both ways: the page's save must give exactly these bytes, and a second page
// must read them back to the same rule.
void MultiPageSettingsTest::recordBytes() {
    QFETCH(bool, checked);
    QFETCH(QString, location);
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(QByteArray, bytes);
    {
        Fixture fixture;
        fixture.Rules().AppendRow(RuleRow{pattern, replacement, location, checked});
        fixture.page.SaveSettings(fixture.key);
        HKEY patterns = Patterns(fixture.key);
        DWORD type = 0;
        // Compared as spaced hex, so that a failure prints readable bytes. The first rule is
        // stored under the name "0".
        QCOMPARE(Query(patterns, "0", &type).toHex(' '), bytes.toHex(' '));
        QCOMPARE(type, REG_BINARY);
        RegCloseKey(patterns);
    }
    // Built only after the block above has closed the first page and its key, so what it shows can
    // come from the registry alone.
    Fixture reloaded(false);
    reloaded.page.LoadSettings(reloaded.key);
    QCOMPARE(reloaded.Rules().rowCount(), 1);
    const RuleRow& row = reloaded.Rules().Row(0);
    QCOMPARE(row.pattern, pattern);
    QCOMPARE(row.replacement, replacement);
    QCOMPARE(row.location, location);
    QCOMPARE(row.checked, checked);
}

// Records that SaveSettings does not write in this form but LoadSettings must still take. The word
// 0a is 10, that is location 5 with the tick clear, and an unknown location falls back to
// Anywhere. A text without its NUL runs to the end of the record, and a text that is missing
// altogether is read as empty.
void MultiPageSettingsTest::recordsLoad_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("checked");
    QTest::newRow("location code 5") << QByteArray::fromHex("0a000000610062 00") << "a"
                                     << "b"
                                     << "Anywhere" << false;
    QTest::newRow("pattern without NUL") << QByteArray::fromHex("03000000616263") << "abc"
                                         << ""
                                         << "Beginning" << true;
    QTest::newRow("replacement without NUL") << QByteArray::fromHex("050000006100 7879") << "a"
                                             << "xy"
                                             << "End" << true;
    QTest::newRow("flag word only") << QByteArray::fromHex("01000000") << ""
                                    << ""
                                    << "Anywhere" << true;
}

// Puts the record in by hand instead of saving a rule, because the page itself would write a
// well-formed one. The key is fresh, so exactly one row may come out.
void MultiPageSettingsTest::recordsLoad() {
    QFETCH(QByteArray, record);
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(QString, location);
    QFETCH(bool, checked);
    Fixture fixture;
    HKEY patterns = nullptr;
    RegCreateKeyA(fixture.key, "patterns", &patterns);
    Set(patterns, "0", REG_BINARY, record);
    RegCloseKey(patterns);
    fixture.page.LoadSettings(fixture.key);
    QCOMPARE(fixture.Rules().rowCount(), 1);
    const RuleRow& row = fixture.Rules().Row(0);
    QCOMPARE(row.pattern, pattern);
    QCOMPARE(row.replacement, replacement);
    QCOMPARE(row.location, location);
    QCOMPARE(row.checked, checked);
}

// A stored value of the wrong type or size must leave the page as it was. Each value written here
// differs from the page's state, so a wrongly accepted one would show: a 0 in sd_warn, for
// example, would turn the flag from 1 to 0.
void MultiPageSettingsTest::valuesOfOtherTypesKeepTheState() {
    Fixture fixture;
    fixture.Edit(IDC_MULTI_SOURCE)->setText(QStringLiteral("/kept"));
    // The size 7 takes in the NUL of the literal, so only the type REG_BINARY is wrong, not the
    // text.
    Set(fixture.key, "src_dir", REG_BINARY, QByteArray("/other", 7));
    Set(fixture.key, "sd_warn", REG_SZ, QByteArray("0", 2));
    // Here the type is right and the size is not: two bytes instead of the four of a DWORD.
    Set(fixture.key, "dc_warn", REG_DWORD, QByteArray(2, '\0'));
    Set(fixture.key, "onlymod", REG_BINARY, QByteArray(4, '\0'));
    // An empty stored text is read, and then replaced by the game's folder (none here).
    Set(fixture.key, "dst_dir", REG_SZ, QByteArray(1, '\0'));
    fixture.Edit(IDC_MULTI_DEST)->setText(QStringLiteral("/before"));
    HKEY patterns = nullptr;
    RegCreateKeyA(fixture.key, "patterns", &patterns);
    // Records 0 and 3 are good; record 1 has the wrong type and record 2 is shorter than the flag
    // word. The bad ones are passed over without ending the load, so the rule from record 3 ends
    // up as row 1. Its word 4 means End, unticked.
    Set(patterns, "0", REG_BINARY, QByteArray::fromHex("0100000061006200"));
    Set(patterns, "1", REG_SZ, QByteArray("text", 5));
    Set(patterns, "2", REG_BINARY, QByteArray::fromHex("0100"));
    Set(patterns, "3", REG_BINARY, QByteArray::fromHex("0400000063006400"));
    RegCloseKey(patterns);
    fixture.page.LoadSettings(fixture.key);
    QCOMPARE(fixture.Edit(IDC_MULTI_SOURCE)->text(), QStringLiteral("/kept"));
    QCOMPARE(fixture.Edit(IDC_MULTI_DEST)->text(), QString());
    QCOMPARE(PageAccess::SameFolder(fixture.page).Value(), 1u);
    QCOMPARE(PageAccess::CreateFolder(fixture.page).Value(), 1u);
    QVERIFY(fixture.OnlyModified()->isChecked());
    QCOMPARE(fixture.Rules().rowCount(), 2);
    QCOMPARE(fixture.Rules().Row(0).pattern, QStringLiteral("a"));
    QCOMPARE(fixture.Rules().Row(1).pattern, QStringLiteral("c"));
    QCOMPARE(fixture.Rules().Row(1).location, QStringLiteral("End"));
}

// Texts far beyond usual path lengths must come back uncut. One record here takes 4 + 5002 + 301 =
// 5307 bytes: the flag word, 5000 letters with a digit and a NUL, then 300 letters and a NUL.
void MultiPageSettingsTest::longTextsRoundTrip() {
    const QString folder = QStringLiteral("/deep") + QString(4000, QLatin1Char('d'));
    const QString pattern(5000, QLatin1Char('p'));
    const QString replacement(300, QLatin1Char('r'));
    {
        Fixture fixture;
        fixture.Edit(IDC_MULTI_SOURCE)->setText(folder);
        fixture.Edit(IDC_MULTI_DEST)->setText(folder + QStringLiteral("/out"));
        for (int i = 0; i < 3; ++i) {
            fixture.Rules().AppendRow(
                RuleRow{pattern + QString::number(i), replacement, QStringLiteral("End"), true});
        }
        fixture.page.SaveSettings(fixture.key);
        DWORD type = 0;
        // The stored size counts the closing NUL: 4005 characters give 4006 bytes.
        QCOMPARE(Query(fixture.key, "src_dir", &type).size(), folder.size() + 1);
        QCOMPARE(type, REG_SZ);
    }
    Fixture reloaded(false);
    reloaded.page.LoadSettings(reloaded.key);
    QCOMPARE(reloaded.Edit(IDC_MULTI_SOURCE)->text(), folder);
    QCOMPARE(reloaded.Edit(IDC_MULTI_DEST)->text(), folder + QStringLiteral("/out"));
    QCOMPARE(reloaded.Rules().rowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(reloaded.Rules().Row(i).pattern, pattern + QString::number(i));
        QCOMPARE(reloaded.Rules().Row(i).replacement, replacement);
    }
}

void MultiPageSettingsTest::foldersOfAnotherEncodingKeepTheirBytes() {
    // The byte E8 followed by "les" is not valid UTF-8, so this path cannot survive a plain trip
    // through UTF-8 text. The l also ends the hex escape, as it is no hex digit.
    const QByteArray source = "/srv/mod\xe8les/meshes";
    {
        Fixture fixture;
        Set(fixture.key, "src_dir", REG_SZ, source + QByteArray(1, '\0'));
        fixture.page.LoadSettings(fixture.key);
        QCOMPARE(fixture.Edit(IDC_MULTI_SOURCE)->Bytes(), source.toStdString());
        // Saving without an edit must write back the bytes that were loaded, not a new encoding of
        // the text shown.
        fixture.page.SaveSettings(fixture.key);
        QCOMPARE(Query(fixture.key, "src_dir"), source + QByteArray(1, '\0'));
        // Swapped, the bytes go along.
        fixture.page.OnSwapFolders();
        QCOMPARE(fixture.Edit(IDC_MULTI_DEST)->Bytes(), source.toStdString());
        // Swapped back, so that the source field holds the foreign bytes again when the next line
        // replaces them. Typed text must drop the kept bytes, or the save would bring the old
        // folder back.
        fixture.page.OnSwapFolders();
        fixture.Edit(IDC_MULTI_SOURCE)->setText(QStringLiteral("/srv/typed"));
        fixture.page.SaveSettings(fixture.key);
        // Ten characters and the NUL make 11 bytes.
        QCOMPARE(Query(fixture.key, "src_dir"), QByteArray("/srv/typed", 11));
    }
}

// Records are named by row number, so removing a row moves the later ones down. If a save only
// overwrote records, the old "2" would stay behind and load as an extra rule.
void MultiPageSettingsTest::saveReplacesTheWholeRuleSet() {
    Fixture fixture;
    for (const char* text : {"one", "two", "three"}) {
        fixture.Rules().AppendRow(RuleRow{text, text, QStringLiteral("Anywhere"), true});
    }
    fixture.page.SaveSettings(fixture.key);
    HKEY patterns = Patterns(fixture.key);
    QCOMPARE(ValueNames(patterns), QStringList({"0", "1", "2"}));
    RegCloseKey(patterns);
    // Takes out "two". After the save "three" must be record 1, and no record 2 may be left.
    fixture.page.RuleList()->DeleteItem(1);
    fixture.page.SaveSettings(fixture.key);
    patterns = Patterns(fixture.key);
    QCOMPARE(ValueNames(patterns), QStringList({"0", "1"}));
    QCOMPARE(Query(patterns, "1"), QByteArray::fromHex("01000000") + "three" + QByteArray(1, 0) +
                                       "three" + QByteArray(1, 0));
    RegCloseKey(patterns);
}

void MultiPageSettingsTest::flagsAndCheckStateRoundTrip() {
    {
        Fixture fixture;
        PageAccess::SameFolder(fixture.page).SetValue(0);
        // The value 7 shows that a flag is stored and read as a whole number; a page that cut it
        // to true or false would give back 1.
        PageAccess::CreateFolder(fixture.page).SetValue(7);
        PageAccess::Completion(fixture.page).SetValue(0);
        fixture.OnlyModified()->setChecked(false);
        fixture.page.SaveSettings(fixture.key);
        DWORD type = 0;
        QCOMPARE(Query(fixture.key, "sd_warn", &type), QByteArray(4, '\0'));
        QCOMPARE(type, REG_DWORD);
        // A DWORD is stored with its low byte first, hence 07 in front.
        QCOMPARE(Query(fixture.key, "dc_warn"), QByteArray::fromHex("07000000"));
        QCOMPARE(Query(fixture.key, "onlymod"), QByteArray(4, '\0'));
    }
    Fixture reloaded(false);
    reloaded.page.LoadSettings(reloaded.key);
    QCOMPARE(PageAccess::SameFolder(reloaded.page).Value(), 0u);
    QCOMPARE(PageAccess::CreateFolder(reloaded.page).Value(), 7u);
    QCOMPARE(PageAccess::Completion(reloaded.page).Value(), 0u);
    QVERIFY(!reloaded.OnlyModified()->isChecked());
}

VARNHOLD_GUI_TEST_MAIN(MultiPageSettingsTest)
#include "MultiPageSettingsTest.moc"
