/*
 * Checks how the main window's Single page loads and saves its settings. Query and Set reach the
 * same registry key directly, while a Window built afterwards shows what the page made of the
 * stored values. Values therefore have to be set before the Window is constructed, and they are
 * read back after close() or SaveSettings() has stored them. The registry file, the stop flag and
 * the log sink are shared by the whole process, so init() and cleanup() reset them around each
 * test function and data row.
 */
#include "GuiTest.h"

#include "ByteOrder.h"
#include "ConfirmDlg.h"
#include "ControlIds.h"
#include "Corpus.h"
#include "LogEdit.h"
#include "MainDlg.h"
#include "ModalAnswer.h"
#include "PageAccess.h"
#include "PathEdit.h"
#include "Registry.h"
#include "SinglePage.h"
#include "SinglePageWindow.h"
#include "TextureListCtrl.h"

#include <QPushButton>

#include <memory>

#include <cstdio>
#include <unistd.h>

using namespace reg;

namespace {

// Both Query and Set use this key, and it has to be the one the page stores under, or the tests
// would look at values the page never touches.
constexpr const char* kKey = "Software\\Corvane\\Tarrow";

// found tells a missing value from one that is stored empty: a stored REG_SZ of no characters
// still has found set and holds its terminating zero.
struct Value {
    DWORD type = 0;
    QByteArray data;
    bool found = false;
};

Value Query(const char* name) {
    Value value;
    HKEY key = nullptr;
    if (RegOpenKeyA(HKEY_CURRENT_USER, kKey, &key) != ERROR_SUCCESS) {
        return value;
    }
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.data.resize(size);
        value.found =
            RegQueryValueExA(key, name, nullptr, &value.type,
                             reinterpret_cast<BYTE*>(value.data.data()), &size) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return value;
}

// Creates the key when it is not there yet, as in a fresh registry file. A failed QCOMPARE marks
// the test as failed but returns from this helper, not from its caller.
void Set(const char* name, DWORD type, const QByteArray& data) {
    HKEY key = nullptr;
    QCOMPARE(RegCreateKeyA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
    QCOMPARE(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.constData()),
                            static_cast<DWORD>(data.size())),
             ERROR_SUCCESS);
    RegCloseKey(key);
}

// The data of a REG_SZ value includes its terminating zero, so Text("") is one byte long. That
// differs from an empty QByteArray, which stores a value without any bytes.
QByteArray Text(const QByteArray& text) {
    return text + QByteArray(1, '\0');
}

// REG_DWORD data is little-endian whatever the host: Le32(7) gives the bytes 07 00 00 00.
QByteArray Le32(uint32_t value) {
    QByteArray bytes(4, '\0');
    StoreLe32(reinterpret_cast<uint8_t*>(bytes.data()), value);
    return bytes;
}

// The main window as it starts, showing its Single page.
struct Window : SinglePageWindow {
    // What the pane shows once everything given to it is shown.
    QString SettledLog() const {
        // The wait runs the event loop, so lines still on their way to the pane arrive before it
        // is read. Without it a check for an empty log could pass just because it came too early.
        QTest::qWait(60);
        return Log();
    }
};

} // namespace

class SinglePageSettingsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_settings;
    // Holds the model files, apart from the registry file. Replacing the pointer in init() deletes
    // the previous folder with all its contents.
    std::unique_ptr<QTemporaryDir> m_files;

    // Needs the corpus, so callers skip without it first. QFile::copy does not overwrite, which is
    // no obstacle here because m_files is a new folder for each data row.
    QString CopyChair() {
        const QString path = m_files->filePath(QStringLiteral("chair.nif"));
        QFile::copy(QString::fromStdString((corpus::Folder() / "oblivion_chair.nif").string()),
                    path);
        // The copy keeps the sample's read-only mode, which only root writes past.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

private slots:
    void init() {
        m_settings = std::make_unique<QTemporaryDir>();
        m_files = std::make_unique<QTemporaryDir>();
        SetRegistryFiles({m_settings->filePath(QStringLiteral("user.reg")).toStdString(), ""});
        // The stop flag belongs to the application and outlives the windows, so a stop requested
        // in one test would otherwise still be set in the next.
        ToolApp()->Stop().Clear();
    }

    void cleanup() { SetLogSink(nullptr); }

    // Nothing stored: empty edits, the default prefix, the notice on, no rows; closing stores
    // all four values, empty texts included.
    void firstStart() {
        {
            // The block destroys this window before the registry is read, so the values below come
            // from closing it and not from a window still open.
            Window w;
            QCOMPARE(w.Source()->text(), QString());
            QCOMPARE(w.Dest()->text(), QString());
            QCOMPARE(w.Prefix()->text(), QStringLiteral("textures\\"));
            QCOMPARE(w.List()->Prefix(), QStringLiteral("textures\\"));
            QCOMPARE(PageAccess::Completion(*w.page).Value(), 1);
            QCOMPARE(w.List()->GetItemCount(), 0);
            QCOMPARE(w.SettledLog(), QString());
            w.window.close();
        }
        // The types are compared as well as the bytes, because a value stored under another type
        // is ignored at the next start, as unusableValuesIgnored shows.
        const struct {
            const char* name;
            DWORD type;
            QByteArray data;
        } expected[] = {{"srcfile", REG_SZ, Text("")},
                        {"dstfile", REG_SZ, Text("")},
                        {"prfx", REG_SZ, Text("textures\\")},
                        {"scpop", REG_DWORD, Le32(1)}};
        for (const auto& value : expected) {
            const Value stored = Query(value.name);
            QVERIFY2(stored.found, value.name);
            QCOMPARE(stored.type, value.type);
            QCOMPARE(stored.data, value.data);
        }
    }

    // What the page holds comes back at the next start, at any length; file names in the
    // local encoding, the prefix as Latin-1.
    void roundTrip_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("dest");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("popup");
        QTest::newRow("plain") << QStringLiteral("/games/Data/meshes/chair.nif")
                               << QStringLiteral("/games/Data/meshes/chair2.nif")
                               << QStringLiteral("tex\\") << 0;
        // The source has characters outside Latin-1, which the file name encoding must carry. The
        // prefix stays within Latin-1, where U+00EB is the single byte 0xEB.
        QTest::newRow("non-ASCII names")
            << QString::fromUtf8("/games/Donn\u00e9es/\u6905\u5b50.nif")
            << QString::fromUtf8("/tmp/\u00e9.nif") << QString::fromUtf8("t\u00ebx\\") << 1;
        // The slash and 4095 letters make 4096 bytes, or 4097 with the terminating zero, one more
        // than Linux's PATH_MAX. A buffer of that fixed size would cut them.
        QTest::newRow("4096-byte paths") << QStringLiteral("/") + QString(4095, QLatin1Char('s'))
                                         << QStringLiteral("/") + QString(4095, QLatin1Char('d'))
                                         << QString(3000, QLatin1Char('p')) << 1;
    }

    void roundTrip() {
        QFETCH(QString, source);
        QFETCH(QString, dest);
        QFETCH(QString, prefix);
        QFETCH(int, popup);
        {
            Window w;
            w.Item<CPathEdit>(IDC_SINGLE_SOURCE)->setText(source);
            w.Item<CPathEdit>(IDC_SINGLE_DEST)->setText(dest);
            w.Item<CPathEdit>(IDC_SINGLE_PREFIX)->setText(prefix);
            PageAccess::Completion(*w.page).SetValue(popup);
            w.window.close();
        }
        // The raw bytes are checked too: an encoding that is wrong in the same way on saving and
        // loading would still bring the texts back unchanged.
        QCOMPARE(Query("srcfile").data, Text(QFile::encodeName(source)));
        QCOMPARE(Query("prfx").data, Text(prefix.toLatin1()));
        // A second window, built after the first has gone, so that what it shows can only have
        // come from the registry.
        Window w;
        QCOMPARE(w.Source()->text(), source);
        QCOMPARE(w.Dest()->text(), dest);
        QCOMPARE(w.Prefix()->text(), prefix);
        QCOMPARE(w.List()->Prefix(), prefix);
        QCOMPARE(PageAccess::Completion(*w.page).Value(), popup);
        // A source that does not exist is kept without a word.
        QCOMPARE(w.List()->GetItemCount(), 0);
        QCOMPARE(w.SettledLog(), QString());
    }

    // Values that cannot be used leave the edits empty and the flag on; an empty prefix is
    // the default one.
    void unusableValuesIgnored_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<uint>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("srcfile REG_EXPAND_SZ")
            << QByteArray("srcfile") << uint(REG_EXPAND_SZ) << Text("/games/a.nif");
        QTest::newRow("dstfile REG_BINARY")
            << QByteArray("dstfile") << uint(REG_BINARY) << Text("/games/a.nif");
        QTest::newRow("prfx REG_EXPAND_SZ")
            << QByteArray("prfx") << uint(REG_EXPAND_SZ) << Text("x\\");
        QTest::newRow("prfx empty") << QByteArray("prfx") << uint(REG_SZ) << Text("");
        QTest::newRow("prfx without bytes") << QByteArray("prfx") << uint(REG_SZ) << QByteArray();
        QTest::newRow("scpop REG_SZ") << QByteArray("scpop") << uint(REG_SZ) << Text("0");
        // The bytes are all zero on purpose. A loader that took them in spite of their size would
        // set the flag to 0, and the test expects 1.
        QTest::newRow("scpop of 2 bytes")
            << QByteArray("scpop") << uint(REG_DWORD) << QByteArray(2, '\0');
        QTest::newRow("scpop of 8 bytes")
            << QByteArray("scpop") << uint(REG_DWORD) << QByteArray(8, '\0');
    }

    // One value is stored per row and the other three are missing, so the same four defaults are
    // expected whichever row runs.
    void unusableValuesIgnored() {
        QFETCH(QByteArray, name);
        QFETCH(uint, type);
        QFETCH(QByteArray, data);
        Set(name.constData(), type, data);
        Window w;
        QCOMPARE(w.Source()->text(), QString());
        QCOMPARE(w.Dest()->text(), QString());
        QCOMPARE(w.Prefix()->text(), QStringLiteral("textures\\"));
        QCOMPARE(PageAccess::Completion(*w.page).Value(), 1);
    }

    // The flag keeps the stored number as it is: any nonzero value shows the notice.
    void noticeFlag_data() {
        QTest::addColumn<uint>("stored");
        QTest::addColumn<bool>("shown");
        QTest::newRow("0") << 0u << false;
        QTest::newRow("1") << 1u << true;
        QTest::newRow("7") << 7u << true;
    }

    void noticeFlag() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        QFETCH(uint, stored);
        QFETCH(bool, shown);
        const QString chair = CopyChair();
        Set("scpop", REG_DWORD, Le32(stored));
        // The source is listed when the window starts, so Replace can be pressed without entering
        // the path first.
        Set("srcfile", REG_SZ, Text(QFile::encodeName(chair)));
        Set("dstfile", REG_SZ, Text(QFile::encodeName(m_files->filePath(QStringLiteral("o.nif")))));
        Window w;
        QCOMPARE(PageAccess::Completion(*w.page).Value(), static_cast<int32_t>(stored));
        // Set up before the click, because the notice is modal and the click does not return until
        // it is answered. When no notice is expected the deadline is short, 300 ms instead of 10
        // s.
        ModalAnswer notice(
            [](QWidget* box) {
                if (dynamic_cast<CConfirmDlg*>(box) != nullptr) {
                    GetDlgItemAs<QPushButton>(box, IDOK)->click();
                }
            },
            std::chrono::milliseconds(shown ? 10000 : 300));
        w.SettledLog();
        QTest::mouseClick(w.Item(IDC_SINGLE_REPLACE), Qt::LeftButton);
        if (!shown) {
            // Outlasts the 300 ms deadline, so that an unanswered ModalAnswer really means that no
            // notice came up.
            QTest::qWait(350);
        }
        QCOMPARE(notice.Answered(), shown);
        QVERIFY(w.SettledLog().endsWith(QStringLiteral("Operation completed successfully.\n")));
    }

    // The saved source is listed again at start-up, and a successful listing leaves the log
    // empty; one that cannot be opened is not listed, one whose listing fails keeps its lines.
    void startupListing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("log");
        QTest::newRow("model") << QStringLiteral("model") << 5 << QString();
        QTest::newRow("vanished") << QStringLiteral("vanished") << 0 << QString();
        QTest::newRow("a folder") << QStringLiteral("folder") << 0 << QString();
        QTest::newRow("empty file")
            << QStringLiteral("empty") << 0 << QStringLiteral("Reading file.\n");
    }

    void startupListing() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        QFETCH(QString, kind);
        QFETCH(int, rows);
        QFETCH(QString, log);
        QString source = CopyChair();
        if (kind == QLatin1String("vanished")) {
            QFile::remove(source);
        } else if (kind == QLatin1String("folder")) {
            source = m_files->path();
        } else if (kind == QLatin1String("empty")) {
            // The file is closed at the end of this branch, so the window later finds it with a
            // size of 0.
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        }
        Set("srcfile", REG_SZ, Text(QFile::encodeName(source)));
        Window w;
        QCOMPARE(w.Source()->text(), source);
        QCOMPARE(w.List()->GetItemCount(), rows);
        QCOMPARE(PageAccess::Textures(*w.page).size(), static_cast<size_t>(rows));
        QVERIFY(w.SettledLog().startsWith(log));
        // Each text starts with an empty string, so the check above proves nothing for these rows
        // and silence needs a comparison of its own.
        if (log.isEmpty()) {
            QCOMPARE(w.SettledLog(), QString());
        }
    }

    // File names that are no UTF-8 keep their bytes while the user leaves them be: the run
    // reads and writes those files and the settings store them unchanged.
    void namesOfAnotherEncodingKeepTheirBytes() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        const QByteArray folder = QFile::encodeName(m_files->path());
        // 0xE8 followed by a plain letter is not valid UTF-8, so the name cannot pass through a
        // QString by ordinary decoding and encoding without loss.
        const QByteArray source = folder + "/mod\xe8le.nif";
        const QByteArray dest = folder + "/mod\xe8le-out.nif";
        // Qt's own file names would carry the byte 0xE8 as a replacement character.
        QVERIFY(::rename(QFile::encodeName(CopyChair()).constData(), source.constData()) == 0);
        Set("srcfile", REG_SZ, Text(source));
        Set("dstfile", REG_SZ, Text(dest));
        Window w;
        QCOMPARE(w.List()->GetItemCount(), 5);
        // The notice is switched off because nothing here would answer it, and OnReplace() would
        // wait for it.
        PageAccess::Completion(*w.page).SetValue(0);
        w.page->OnReplace();
        QVERIFY(w.Log().endsWith(QStringLiteral("Operation completed successfully.\n")));
        // The C library takes the name as raw bytes, which QFile with a QString would not.
        QVERIFY(::access(dest.constData(), F_OK) == 0);
        w.window.SaveSettings();
        QCOMPARE(Query("srcfile").data, Text(source));
        QCOMPARE(Query("dstfile").data, Text(dest));
        // An edited text is the text.
        w.Dest()->setText(QStringLiteral("/tmp/other.nif"));
        w.window.SaveSettings();
        QCOMPARE(Query("dstfile").data, Text("/tmp/other.nif"));
    }

    // The destination and the flag come back whatever the lengths of the texts before them.
    void laterValuesWhateverEarlierLengths() {
        // RegQueryValueExA takes the buffer size and returns the data size in one variable, so a
        // size left over from one value must not limit the reading of the next. The long texts
        // come first to show that it does not.
        Set("srcfile", REG_SZ, Text(QByteArray(10000, 's')));
        Set("prfx", REG_SZ, Text(QByteArray(10000, 'p')));
        Set("dstfile", REG_SZ, Text("/games/out.nif"));
        Set("scpop", REG_DWORD, Le32(0));
        Window w;
        QCOMPARE(w.Source()->text().size(), 10000);
        QCOMPARE(w.Prefix()->text().size(), 10000);
        QCOMPARE(w.Dest()->text(), QStringLiteral("/games/out.nif"));
        QCOMPARE(PageAccess::Completion(*w.page).Value(), 0);
    }
};

VARNHOLD_GUI_TEST_MAIN(SinglePageSettingsTest)
#include "SinglePageSettingsTest.moc"
