/*
 * Drives the real main window through its Multi page with mouse and keyboard and checks the files,
 * the log pane, the boxes, the bars and the saved settings. For whole runs the command line tool
 * is the yardstick: it handles the same input with the same rules, and the window must give the
 * same files and the same log. A click on Start returns only when the run is over, so a test arms
 * everything it needs beforehand: a BoxAnswer or NoBox for the boxes, and timers for whatever has
 * to happen during the run. The tests share one temporary folder and one registry key, both
 * cleared by init() before each test.
 */
#include "GuiTest.h"

#include "ConfirmDlg.h"
#include "ControlIds.h"
#include "Corpus.h"
#include "LogEdit.h"
#include "MainDlg.h"
#include "ModalAnswer.h"
#include "MultiPage.h"
#include "PageAccess.h"
#include "PathEdit.h"
#include "Registry.h"
#include "RuleListCtrl.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

using namespace reg;

namespace {

// The main window with its Multi page, runs without the engine's pause.
struct Window {
    // The page and the log are looked up among the window's children, so both pointers end with
    // the window. The page is used at once: a window without it would crash here rather than fail
    // a check.
    Window() {
        window.show();
        page = window.findChild<CMultiPage*>();
        log = window.findChild<CLogEdit*>();
        page->SetReferencePause(std::chrono::milliseconds(0));
    }

    // The default type is enough for enabling, focus and clicks; a test names the class only when
    // it needs more of the control.
    template <class T = QWidget> T* Item(int id) const { return GetDlgItemAs<T>(page, id); }
    CPathEdit* Source() const { return Item<CPathEdit>(IDC_MULTI_SOURCE); }
    CPathEdit* Dest() const { return Item<CPathEdit>(IDC_MULTI_DEST); }
    CRuleListCtrl* Rules() const { return page->RuleList(); }

    void AddRule(const QString& pattern, const QString& replacement, const QString& location,
                 bool checked = true) {
        Rules()->Model().AppendRow(RuleRow{pattern, replacement, location, checked});
    }
    // Sends a real mouse click, which a disabled button ignores and which can move the focus.
    // Tests that need neither effect call the button's click() or the page's handler instead.
    void Click(int id) const { QTest::mouseClick(Item(id), Qt::LeftButton); }
    // What the log pane shows and holds, with Unix line ends.
    QString Log() const {
        // Text may still wait to be shown when a run ends. Shown and waiting text together give
        // the whole log without a wait for the pane.
        QString text = log->WindowText() + log->PendingText();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return text;
    }
    int FileBar() const { return Item<QProgressBar>(IDC_MULTI_FILE_PROGRESS)->value(); }
    int ContentBar() const { return Item<QProgressBar>(IDC_MULTI_CONTENT_PROGRESS)->value(); }

    CMainDlg window;
    CMultiPage* page = nullptr;
    CLogEdit* log = nullptr;
};

// Answers the next confirmation box with the button id, ticking "Do not show again." first
// when asked; notes the box's caption and text.
struct BoxAnswer {
    // The lambda keeps this, so the object must stay where it was built; the ModalAnswer member,
    // which cannot be copied, sees to that. Looking for the box starts with the construction, so
    // build it just before the click.
    BoxAnswer(int button, bool dontShowAgain = false)
        : answer([this, button, dontShowAgain](QWidget* widget) {
              // The box class has no meta-object of its own.
              auto* box = dynamic_cast<CConfirmDlg*>(widget);
              // For a modal that is no CConfirmDlg, caption and text stay empty.
              if (box == nullptr) {
                  return;
              }
              // Both are copied before the click on the button, because that click closes the box.
              caption = box->windowTitle();
              text = box->Text();
              if (dontShowAgain) {
                  GetDlgItemAs<QAbstractButton>(box, IDC_CONFIRM_SHOWAGAIN)->click();
              }
              GetDlgItemAs<QAbstractButton>(box, button)->click();
          }) {}

    bool Answered() const { return answer.Answered(); }

    QString caption;
    QString text;
    // Declared last, so caption and text exist before the timer starts and are still there when it
    // is destroyed.
    ModalAnswer answer;
};

// For a step that must not ask: any box that comes is closed, and counts as a failure.
struct NoBox {
    // The search ends about 300 ms after construction, so this has to be built right before the
    // step it watches. A test then checks that Answered() is false.
    NoBox() : answer([](QWidget* box) { box->close(); }, std::chrono::milliseconds(300)) {}
    ModalAnswer answer;
};

// A file that cannot be opened gives the same empty array as an empty file, so callers check that
// it exists or compare with bytes that are not empty.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The corpus models, copies times each, in a new folder named name under root.
QString CopyCorpus(const QDir& root, const QString& name, int copies) {
    root.mkpath(name);
    const QDir corpusDir(QString::fromStdString(corpus::Folder().string()));
    const QStringList models = corpusDir.entryList({QStringLiteral("*.nif")}, QDir::Files);
    for (int copy = 0; copy < copies; ++copy) {
        for (const QString& model : models) {
            // A single copy keeps the model's name. With more, the copy's number goes in front:
            // copy 2 of chair.nif becomes 2_chair.nif, so no copy meets the name of another.
            const QString target =
                copies == 1 ? model : QStringLiteral("%1_%2").arg(copy).arg(model);
            QFile::copy(corpusDir.filePath(model), root.filePath(name + QLatin1Char('/') + target));
        }
    }
    return root.filePath(name);
}

struct CliRun {
    QString log;
    // Stays -1 until a run has filled it in, so an unused CliRun does not look like success.
    int exitCode = -1;
};

// Waits up to a minute and takes standard output only; what the tool writes to standard error is
// not part of the log that is compared.
CliRun RunCli(const QStringList& arguments) {
    QProcess cli;
    cli.start(QStringLiteral(VARNHOLD_CLI_PATH), arguments);
    cli.waitForFinished(60000);
    return {QString::fromLatin1(cli.readAllStandardOutput()), cli.exitCode()};
}

// The same three rules, in the same order, as the ticked real rows of AddCliRules. Change both
// together, or the outputs no longer match.
const QStringList kCliRules = {"--beginning", "textures\\", "tex\\",     "--end", ".dds",
                               ".tga",        "--anywhere", "Furniture", "Chairs"};

// Five rows against the command line's three rules. The unticked row and the row of placeholders
// must change neither files nor log, yet they are saved like the others, which is why
// CheckRulesSaved looks for a fifth record.
void AddCliRules(Window& w) {
    w.AddRule(QStringLiteral("textures\\"), QStringLiteral("tex\\"), QStringLiteral("Beginning"));
    w.AddRule(QStringLiteral("unused"), QStringLiteral("never"), QStringLiteral("End"), false);
    w.AddRule(QStringLiteral(".dds"), QStringLiteral(".tga"), QStringLiteral("End"));
    w.AddRule(QStringLiteral("<invalid>"), QStringLiteral("<invalid>"), QStringLiteral("Anywhere"));
    w.AddRule(QStringLiteral("Furniture"), QStringLiteral("Chairs"), QStringLiteral("Anywhere"));
}

// A run of the window beside the command line's: copies of the corpus in root/src, the
// command line's outputs for them in root/cli, the window's destination root/window.
struct PairedRun {
    QString source;
    QString dest;
    QString reference;
    CliRun cli;
};

PairedRun RunCliFor(const QDir& root, int copies, bool onlyModified = false) {
    PairedRun run;
    run.source = CopyCorpus(root, QStringLiteral("src"), copies);
    run.dest = root.filePath(QStringLiteral("window"));
    run.reference = root.filePath(QStringLiteral("cli"));
    // Both destinations are made beforehand. The window then has no reason to ask about creating
    // its folder, and neither log gets a "Created directory" line, in which the two folder names
    // would differ.
    root.mkpath(QStringLiteral("window"));
    root.mkpath(QStringLiteral("cli"));
    QStringList arguments = {QStringLiteral("batch"), run.source, run.reference};
    if (onlyModified) {
        arguments << QStringLiteral("--only-modified");
    }
    // The rules come last, after the folders and the option.
    run.cli = RunCli(arguments + kCliRules);
    return run;
}

// Fills the page for the same run, with the product's pause: the run lasts long enough for
// the bars to be drawn on the way and for it to be stopped.
void SetUpRun(Window& w, const PairedRun& run, bool onlyModified = false) {
    // Replaces the pause of 0 that the Window constructor has set.
    w.page->SetReferencePause(std::chrono::milliseconds(1));
    w.Source()->setText(run.source);
    w.Dest()->setText(run.dest);
    w.Item<QCheckBox>(IDC_MULTI_ONLYMOD)->setChecked(onlyModified);
    AddCliRules(w);
}

// Every rule row was saved: the last of the five records is there.
void CheckRulesSaved() {
    HKEY patterns = nullptr;
    QCOMPARE(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Corvane\\Tarrow\\patterns", &patterns),
             ERROR_SUCCESS);
    DWORD size = 0;
    // Asks for the size only, since it is enough to know that the value exists. Records are
    // numbered from 0, so "4" is the fifth row.
    QCOMPARE(RegQueryValueExA(patterns, "4", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    RegCloseKey(patterns);
}

// Every entry of the folder is a whole output: a name of the reference folder with its bytes.
void CheckOnlyWholeOutputs(const QString& folder, const QString& reference) {
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString expected = QDir(reference).filePath(name);
        QVERIFY2(QFile::exists(expected), qPrintable(name + " is no output of the run"));
        QVERIFY2(ReadFile(dir.filePath(name)) == ReadFile(expected), qPrintable(name));
    }
}

// Calls action once, while the window serves its events during the run, as soon as the
// destination holds at least files files.
void WhenFilesWritten(QTimer& timer, const QString& dest, int files, std::function<void()> action) {
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&timer, dest, files, action] {
        if (QDir(dest).entryList(QDir::Files).size() >= files) {
            // Stopped before the action, because the action can serve events itself and would
            // otherwise be called again from inside.
            timer.stop();
            action();
        }
    });
    timer.start();
}

// A reference as models store it: the path's length, then its bytes.
QByteArray Reference(const QByteArray& path) {
    QByteArray field(4, '\0');
    const auto length = static_cast<uint32_t>(path.size());
    for (int i = 0; i < 4; ++i) {
        field[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    return field + path;
}

// A nested folder of small models whose paths begin with "textures\\" in several letter cases,
// one without any path, under root/src; the names of its files and folders, relative.
QStringList WriteTree(const QDir& root) {
    const std::pair<const char*, QByteArray> files[] = {
        {"a.nif", Reference("textures\\rock.dds") + "tail"},
        {"b.nif", QByteArray("no paths here")},
        {"sub/c.NIF", Reference("Textures\\tree.dds") + Reference("TEXTURES\\leaf.tga") + "tail"},
        {"sub/deeper/d.nif", Reference("texTures\\x\\y.dds") + "tail"},
        {"sub/skip.txt", QByteArray("not a model")},
        {"zz/e.nif", Reference("meshes\\keep.dds") + "tail"},
    };
    QStringList names;
    for (const auto& [name, bytes] : files) {
        const QString path = root.filePath(QStringLiteral("src/") + QLatin1String(name));
        // QFile does not create folders, so the parent has to be there before the file is opened.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        names << QLatin1String(name);
    }
    return names;
}

// Every file under folder, relative, with its bytes.
QMap<QString, QByteArray> TreeContents(const QString& folder) {
    QMap<QString, QByteArray> contents;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        contents.insert(QDir(folder).relativeFilePath(path), ReadFile(path));
    }
    return contents;
}

} // namespace

class MultiPageTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void refusals_data();
    void refusals();
    void createQuestion_data();
    void createQuestion();
    void equalFoldersQuestion_data();
    void equalFoldersQuestion();
    void runEqualsCommandLine_data();
    void runEqualsCommandLine();
    void optionsEqualCommandLine_data();
    void optionsEqualCommandLine();
    void newOptionsAreSaved();
    void mnemonicsAndNames();
    void anOpenEditTakesPartInTheRun_data();
    void anOpenEditTakesPartInTheRun();
    void completionBoxFlag();
    void noInputFiles();
    void stopInTheMiddle();
    void closingTheWindowDuringARun();
    void oneRunAtATime();
    void swapFolders_data();
    void swapFolders();
    void addAndRemoveRules();
    void enterAndEscapeNeverPressStart();

private:
    // One folder for the whole class; init() empties it, so no test can count on files of an
    // earlier one.
    QTemporaryDir m_dir;
};

// Qt Test calls this before each test function and again before each of its data rows.
void MultiPageTest::init() {
    QVERIFY(m_dir.isValid());
    // This removes the folder itself as well, so it is made again on the next line.
    QDir(m_dir.path()).removeRecursively();
    QDir().mkpath(m_dir.path());
    // The Check page keeps its values in a subkey of its own too.
    for (const char* sub : {"\\patterns", "\\check", ""}) {
        // The subkeys come first in the list and the key itself, the empty suffix, last, since a
        // key with subkeys is not deleted. Without this a "Do not show again." from one test would
        // silence the boxes of the next.
        RegDeleteKeyA(HKEY_CURRENT_USER, (std::string("Software\\Corvane\\Tarrow") + sub).c_str());
    }
}

// In these texts @file, @missing, @src and @dest stand for paths under the temporary folder, which
// is not known until the test runs. The third column names a set of rules that refusals() builds.
void MultiPageTest::refusals_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("dest");
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("log");
    QTest::newRow("empty source") << ""
                                  << "@dest"
                                  << "ok"
                                  << "No source directory specified!\n";
    // The folder failures with their reason, as the command line gives it on standard error.
    QTest::newRow("source names a file") << "@file"
                                         << "@dest"
                                         << "ok"
                                         << "Source directory \"@file\" is not a directory!\n"
                                            "@file: Not a directory\n";
    QTest::newRow("missing source") << "@missing"
                                    << "@dest"
                                    << "ok"
                                    << "Source directory \"@missing\" is not a directory!\n"
                                       "@missing: No such file or directory\n";
    QTest::newRow("empty destination") << "@src"
                                       << ""
                                       << "ok"
                                       << "No destination directory specified!\n";
    QTest::newRow("destination parent missing")
        << "@src"
        << "@missing/sub"
        << "ok"
        << "Destination directory \"@missing/sub\" could not be created!\n"
           "@missing/sub: No such file or directory\n";
    QTest::newRow("destination under a file")
        << "@src"
        << "@file/sub"
        << "ok"
        << "Destination directory \"@file/sub\" could not be created!\n"
           "@file/sub: Not a directory\n";
    QTest::newRow("only new rows") << "@src"
                                   << "@dest"
                                   << "placeholders"
                                   << "No replacements specified!\n";
    QTest::newRow("only unchecked rows") << "@src"
                                         << "@dest"
                                         << "unchecked"
                                         << "No replacements specified!\n";
    QTest::newRow("checked row with empty replacement") << "@src"
                                                        << "@dest"
                                                        << "empty"
                                                        << "No replacements specified!\n";
    // A replacement with a byte that is no path character would end every later scan.
    QTest::newRow("replacement of no path characters")
        << "@src"
        << "@dest"
        << "not path"
        << "The replacement of the rule for \"tex\" \"t\u00e9x/\" holds the byte 0xE9, which is "
           "not a path "
           "character!\n";
}

// Each row breaks one condition of a run and expects exactly the matching message, no saved
// settings, and the buttons as before the start.
void MultiPageTest::refusals() {
    QFETCH(QString, source);
    QFETCH(QString, dest);
    QFETCH(QString, rules);
    QFETCH(QString, log);
    const QDir root(m_dir.path());
    root.mkpath(QStringLiteral("src"));
    root.mkpath(QStringLiteral("dest"));
    QFile file(root.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Works on the folders and on the expected log alike: "@file/sub" becomes the path of the
    // plain file with /sub after it.
    const auto expand = [&](QString text) {
        for (const char* name : {"file", "missing", "src", "dest"}) {
            text.replace(QLatin1Char('@') + QLatin1String(name),
                         root.filePath(QLatin1String(name)));
        }
        return text;
    };
    Window w;
    // With this flag at 0 a missing destination is created without a question, so the rows whose
    // folder cannot be created reach their message without a box.
    PageAccess::CreateFolder(*w.page).SetValue(0);
    w.Source()->setText(expand(source));
    w.Dest()->setText(expand(dest));
    if (rules == "ok") {
        w.AddRule(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Anywhere"));
    } else if (rules == "placeholders") {
        // Rows added with the button and never edited keep their placeholder texts, which do not
        // count as rules.
        w.Click(IDC_MULTI_ADD);
        w.Click(IDC_MULTI_ADD);
    } else if (rules == "unchecked") {
        w.AddRule(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Anywhere"), false);
    } else if (rules == "not path") {
        // The first rule is good, so one bad rule among good ones is enough to refuse the run.
        w.AddRule(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Anywhere"));
        w.AddRule(QStringLiteral("tex"), QStringLiteral("t\u00e9x/"), QStringLiteral("Anywhere"));
    } else {
        // Covers both halves: a ticked row without a replacement and a ticked row without a
        // pattern. Neither counts as a rule.
        w.AddRule(QStringLiteral("a"), QString(), QStringLiteral("Anywhere"));
        w.AddRule(QString(), QStringLiteral("b"), QStringLiteral("Anywhere"));
    }
    // A line shown before is cleared by the start.
    LogPrintf("before\n");
    // Waits until the line has really reached the pane, so that the start has shown text to clear
    // and not only waiting text.
    QTRY_VERIFY(!w.log->HasPending());
    w.Click(IDC_MULTI_START);
    QCOMPARE(w.Log(), expand(log));
    // Nothing reaches the settings before the checks have passed.
    HKEY key = nullptr;
    // The key itself must be there again although init() deleted it; only the folder value may be
    // missing.
    QCOMPARE(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Corvane\\Tarrow", &key), ERROR_SUCCESS);
    DWORD size = 0;
    QCOMPARE(RegQueryValueExA(key, "src_dir", nullptr, nullptr, nullptr, &size),
             ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    QVERIFY(w.Item(IDC_MULTI_START)->isEnabled());
    QVERIFY(!w.Item(IDC_MULTI_STOP)->isEnabled());
}

void MultiPageTest::createQuestion_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("dontShowAgain");
    QTest::newRow("Yes") << int(IDYES) << false;
    QTest::newRow("Yes, do not show again") << int(IDYES) << true;
    QTest::newRow("No") << int(IDNO) << false;
    QTest::newRow("No, do not show again") << int(IDNO) << true;
}

// Goes through the question about a missing destination twice: once to see what the answer does,
// once to see whether the tick is remembered.
void MultiPageTest::createQuestion() {
    QFETCH(int, button);
    QFETCH(bool, dontShowAgain);
    const QDir root(m_dir.path());
    root.mkpath(QStringLiteral("src"));
    const QString dest = root.filePath(QStringLiteral("new"));
    Window w;
    PageAccess::Completion(*w.page).SetValue(0);
    w.Source()->setText(root.filePath(QStringLiteral("src")));
    w.Dest()->setText(dest);
    w.AddRule(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Anywhere"));
    {
        BoxAnswer answer(button, dontShowAgain);
        w.Click(IDC_MULTI_START);
        QVERIFY(answer.Answered());
        QCOMPARE(answer.caption, QStringLiteral("Tarrow"));
        // The box's text is compared with its own \r\n line ends; only Log() turns them into plain
        // ones.
        QCOMPARE(answer.text,
                 QStringLiteral("Destination directory does not exist.\r\n\r\nCreate it?"));
    }
    // After No nothing is logged or created, and the flag stays at 1 even when the box was ticked:
    // only a Yes can switch the question off.
    if (button == IDNO) {
        QCOMPARE(w.Log(), QString());
        QVERIFY(!QFileInfo::exists(dest));
        QCOMPARE(PageAccess::CreateFolder(*w.page).Value(), 1u);
        return;
    }
    // The source folder is empty, so the run gets as far as creating the destination and then ends
    // for want of files.
    QCOMPARE(w.Log(),
             QStringLiteral("Created directory \"%1\".\nNo input files found.\n").arg(dest));
    QVERIFY(QFileInfo(dest).isDir());
    QCOMPARE(PageAccess::CreateFolder(*w.page).Value(), dontShowAgain ? 0u : 1u);
    // The next run asks again only when the box was left to show.
    QVERIFY(QDir(dest).removeRecursively());
    if (dontShowAgain) {
        NoBox none;
        w.Click(IDC_MULTI_START);
        QVERIFY(!none.answer.Answered());
    } else {
        BoxAnswer again(IDYES);
        w.Click(IDC_MULTI_START);
        QVERIFY(again.Answered());
    }
    // Asked or not, the second run must have made the folder again.
    QVERIFY(QFileInfo(dest).isDir());
}

// The question depends on which folder is meant, not on the spelling. The row with DIR needs a
// file system that tells letter cases apart, since dir and DIR are made as two folders.
void MultiPageTest::equalFoldersQuestion_data() {
    QTest::addColumn<QString>("dest");
    QTest::addColumn<bool>("asked");
    // The same folder however it is written; another folder whatever the likeness.
    QTest::newRow("same text") << "dir" << true;
    QTest::newRow("other letter case") << "DIR" << false;
    QTest::newRow("trailing separator") << "dir/" << true;
    QTest::newRow("link to the folder") << "link" << true;
}

void MultiPageTest::equalFoldersQuestion() {
    QFETCH(QString, dest);
    QFETCH(bool, asked);
    const QDir root(m_dir.path());
    root.mkpath(QStringLiteral("dir"));
    root.mkpath(QStringLiteral("DIR"));
    // QFile::link takes the target first and the name of the new link second.
    QFile::link(root.filePath(QStringLiteral("dir")), root.filePath(QStringLiteral("link")));
    Window w;
    PageAccess::Completion(*w.page).SetValue(0);
    w.Source()->setText(root.filePath(QStringLiteral("dir")));
    w.Dest()->setText(root.filePath(dest));
    w.AddRule(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Anywhere"));
    if (asked) {
        // First No, which must leave the log empty, then Yes with the tick, which must let the run
        // go on and set the flag to 0.
        BoxAnswer answer(IDNO);
        w.Click(IDC_MULTI_START);
        QVERIFY(answer.Answered());
        QCOMPARE(answer.caption, QStringLiteral("Warning!"));
        QCOMPARE(answer.text,
                 QStringLiteral("Source and destination directories are equal. This can result "
                                "in data loss.\r\n\r\nDo you want to continue?"));
        QCOMPARE(w.Log(), QString());
        BoxAnswer yes(IDYES, true);
        w.Click(IDC_MULTI_START);
        QVERIFY(yes.Answered());
        QCOMPARE(PageAccess::SameFolder(*w.page).Value(), 0u);
    } else {
        NoBox none;
        w.Click(IDC_MULTI_START);
        QVERIFY(!none.answer.Answered());
    }
    // Reached by both branches: the folders hold no files, so a run that was let through ends with
    // this line and touches nothing.
    QCOMPARE(w.Log(), QStringLiteral("No input files found.\n"));
}

void MultiPageTest::runEqualsCommandLine_data() {
    QTest::addColumn<bool>("onlyModified");
    QTest::newRow("only modified") << true;
    QTest::newRow("copy unchanged files") << false;
}

// The main comparison with the command line: same log, same names, same bytes. It also follows the
// file bar during the run and checks that the page is back at rest afterwards.
void MultiPageTest::runEqualsCommandLine() {
    VARNHOLD_QSKIP_WITHOUT_CORPUS();
    QFETCH(bool, onlyModified);
    // Three copies of each model: enough files for the bars to be drawn several times.
    const PairedRun run = RunCliFor(QDir(m_dir.path()), 3, onlyModified);
    QCOMPARE(run.cli.exitCode, 0);

    Window w;
    SetUpRun(w, run, onlyModified);
    // One job with the product's pause: the run lasts long enough for the bars to be drawn
    // often.
    w.page->SetReferencePause(std::chrono::milliseconds(1));
    w.page->SetJobs(1);
    QList<int> fileBar;
    QTimer watch;
    // An interval of 0 fires on each pass of the event loop, so the bar is read as often as the
    // run serves events. Only changes are noted: readings of 0, 0, 4, 4, 9 leave 0, 4, 9.
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, [&] {
        if (fileBar.isEmpty() || fileBar.last() != w.FileBar()) {
            fileBar << w.FileBar();
        }
    });
    watch.start();
    // Armed before the click, because the click does not return until this box is closed.
    BoxAnswer done(IDOK);
    w.Click(IDC_MULTI_START);
    watch.stop();
    QVERIFY(done.Answered());
    QCOMPARE(done.caption, QStringLiteral("Tarrow"));
    QCOMPARE(done.text, QStringLiteral("Operation completed sucessfully."));
    QCOMPARE(w.Log(), run.cli.log);
    const QStringList written = QDir(run.dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Catches missing outputs, which CheckOnlyWholeOutputs does not report. Both lists come sorted
    // by name.
    QCOMPARE(written, QDir(run.reference).entryList(QDir::AllEntries | QDir::NoDotAndDotDot));
    // Two empty folders would pass the comparison above.
    QVERIFY(!written.isEmpty());
    CheckOnlyWholeOutputs(run.dest, run.reference);
    // The file bar went through the files, and both bars are back at 0.
    QVERIFY2(fileBar.size() > 2, qPrintable(QString::number(fileBar.size())));
    QCOMPARE(w.FileBar(), 0);
    QCOMPARE(w.ContentBar(), 0);
    QVERIFY(w.Item(IDC_MULTI_START)->isEnabled());
    QVERIFY(!w.Item(IDC_MULTI_STOP)->isEnabled());
    // Every setting, every row included, was saved before the run.
    CheckRulesSaved();
}

// The first three flags go to the page, and the last column holds the same choice as the command
// line spells it. In the row with four jobs the command line uses one, so neither files nor log
// may depend on how the work is shared out.
void MultiPageTest::optionsEqualCommandLine_data() {
    QTest::addColumn<bool>("recurse");
    QTest::addColumn<bool>("noCase");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("sub-folders, any case") << true << true << false << 0 << QStringList{"-r", "-i"};
    QTest::newRow("sub-folders, exact case") << true << false << false << 0 << QStringList{"-r"};
    QTest::newRow("flat, any case") << false << true << false << 0 << QStringList{"-i"};
    QTest::newRow("four jobs against one")
        << true << true << false << 4 << QStringList{"-r", "-i", "-j", "1"};
    QTest::newRow("preview") << true << true << true << 0 << QStringList{"-r", "-i", "-n"};
}

// The page's run with its new options gives the files and the log of the command line's batch
// with the same options; a preview writes and creates nothing and asks nothing.
void MultiPageTest::optionsEqualCommandLine() {
    QFETCH(bool, recurse);
    QFETCH(bool, noCase);
    QFETCH(bool, preview);
    QFETCH(int, jobs);
    QFETCH(QStringList, options);
    const QDir root(m_dir.path());
    WriteTree(root);
    const QString source = root.filePath(QStringLiteral("src"));
    const QString dest = root.filePath(QStringLiteral("dest"));
    // The command line first, into the folder the window then writes to: the logs name it.
    const CliRun cli = RunCli(QStringList{QStringLiteral("batch"), source, dest} + options +
                              QStringList{"--beginning", "textures\\", "tex\\"});
    QCOMPARE(cli.exitCode, 0);
    const QMap<QString, QByteArray> expected = TreeContents(dest);
    // A preview must not even create the destination.
    QCOMPARE(QFileInfo::exists(dest), !preview);
    // Removed so that the window starts from the same state as the command line did, and its log
    // gets the same line about creating the folder.
    QVERIFY(QDir(dest).removeRecursively());

    Window w;
    // For a preview the question is left switched on, so a preview that wanted the folder would be
    // caught by NoBox. For a real run it is off, and the completion box is the only one to answer.
    PageAccess::CreateFolder(*w.page).SetValue(preview ? 1 : 0);
    w.page->SetJobs(jobs);
    w.Source()->setText(source);
    w.Dest()->setText(dest);
    // The command line is called without --only-modified, so the page has to copy unchanged files
    // too.
    w.Item<QCheckBox>(IDC_MULTI_ONLYMOD)->setChecked(false);
    w.Item<QCheckBox>(IDC_MULTI_RECURSE)->setChecked(recurse);
    w.Item<QCheckBox>(IDC_MULTI_NOCASE)->setChecked(noCase);
    w.AddRule(QStringLiteral("textures\\"), QStringLiteral("tex\\"), QStringLiteral("Beginning"));
    if (preview) {
        NoBox none;
        w.Click(IDC_MULTI_PREVIEW);
        QVERIFY(!none.answer.Answered());
        QVERIFY(!QFileInfo::exists(dest));
    } else {
        BoxAnswer done(IDOK);
        w.Click(IDC_MULTI_START);
        QVERIFY(done.Answered());
    }
    QCOMPARE(w.Log(), cli.log);
    // After a preview both maps are empty, since neither side wrote a file.
    QCOMPARE(TreeContents(dest), expected);
    QVERIFY(w.Item(IDC_MULTI_PREVIEW)->isEnabled());
    QVERIFY(w.Item(IDC_MULTI_START)->isEnabled());
}

// The new check boxes are kept under the tab's key; a key without them leaves both clear.
void MultiPageTest::newOptionsAreSaved() {
    {
        Window w;
        QVERIFY(!w.Item<QCheckBox>(IDC_MULTI_RECURSE)->isChecked());
        QVERIFY(!w.Item<QCheckBox>(IDC_MULTI_NOCASE)->isChecked());
        w.Item<QCheckBox>(IDC_MULTI_RECURSE)->setChecked(true);
        // Closing the window is what saves here; no run is started.
        w.window.close();
    }
    HKEY key = nullptr;
    QCOMPARE(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Corvane\\Tarrow", &key), ERROR_SUCCESS);
    // The box left clear must be stored as 0 and not left out.
    const std::pair<const char*, DWORD> values[] = {{"recurse", 1}, {"nocase", 0}};
    for (const auto& [name, stored] : values) {
        DWORD type = 0;
        DWORD value = 0;
        // Set for each value, since the call writes the size it found back into it.
        DWORD size = sizeof value;
        QCOMPARE(
            RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
        QCOMPARE(type, static_cast<DWORD>(REG_DWORD));
        QCOMPARE(value, stored);
    }
    RegCloseKey(key);
    Window again;
    QVERIFY(again.Item<QCheckBox>(IDC_MULTI_RECURSE)->isChecked());
    QVERIFY(!again.Item<QCheckBox>(IDC_MULTI_NOCASE)->isChecked());
}

// Every mnemonic of the tab is its own, and the new controls are named by their texts.
void MultiPageTest::mnemonicsAndNames() {
    Window w;
    QSet<QChar> mnemonics;
    // Buttons, check boxes among them, and labels give their text. Any other widget leaves it
    // empty and so adds nothing.
    for (QWidget* widget : w.page->findChildren<QWidget*>()) {
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
        }
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        if (amp >= 0 && amp + 1 < text.size()) {
            // The letter after the & in lower case, so that &S and &s count as the same key.
            const QChar key = text.at(amp + 1).toLower();
            QVERIFY2(!mnemonics.contains(key), qPrintable(text));
            mnemonics.insert(key);
        }
    }
    // The exact number also catches a mnemonic that got lost. A control added with one of its own
    // means raising it.
    QCOMPARE(mnemonics.size(), 9);
    const std::pair<int, const char*> named[] = {{IDC_MULTI_RECURSE, "Sub-folders"},
                                                 {IDC_MULTI_NOCASE, "Ignore case"},
                                                 {IDC_MULTI_PREVIEW, "Preview"}};
    for (const auto& [id, name] : named) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w.Item(id));
        QVERIFY(accessible != nullptr);
        // The accessible name has to come without the & of the button's text.
        QCOMPARE(accessible->text(QAccessible::Name), QString::fromLatin1(name));
    }
    // Alt and the letter reach them.
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QTest::keyClick(&w.window, Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(w.Item<QCheckBox>(IDC_MULTI_RECURSE)->hasFocus());
}

void MultiPageTest::anOpenEditTakesPartInTheRun_data() {
    QTest::addColumn<QString>("how");
    // As Alt+T does it: the button is pressed while the focus stays in the cell.
    QTest::newRow("pressed, focus in the cell") << "press";
    QTest::newRow("a click on Start") << "click";
}

// A rule's cell still open when the run starts takes part with what was typed, however the run
// is started; and the bars show the finished run before the completion box opens.
void MultiPageTest::anOpenEditTakesPartInTheRun() {
    QFETCH(QString, how);
    const QDir root(m_dir.path());
    root.mkpath(QStringLiteral("src"));
    QFile model(root.filePath(QStringLiteral("src/a.nif")));
    QVERIFY(model.open(QIODevice::WriteOnly));
    // The word iron appears in the path, so the rule applies, and the output tells which
    // replacement was used: Iron as first entered or Gold as typed.
    model.write(Reference("textures\\iron.dds") + "tail");
    model.close();
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.Source()->setText(root.filePath(QStringLiteral("src")));
    w.Dest()->setText(root.filePath(QStringLiteral("dst")));
    PageAccess::CreateFolder(*w.page).SetValue(0);
    w.AddRule(QStringLiteral("iron"), QStringLiteral("Iron"), QStringLiteral("Anywhere"));
    CRuleListCtrl* list = w.Rules();
    // Column 1 holds the replacement. The double click opens its editor, and selecting all lets
    // the typed word replace the old one. No Enter follows, so the edit is still open when the run
    // starts.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualRect(list->Model().index(0, 1)).center());
    QVERIFY(list->TextEditor() != nullptr);
    list->TextEditor()->selectAll();
    QTest::keyClicks(list->TextEditor(), QStringLiteral("Gold"));
    // The start value -1 is no position of the bar, so it shows when the box was never reached.
    int filesAtBox = -1;
    int maximumAtBox = 0;
    // A plain ModalAnswer instead of a BoxAnswer, because the bars have to be read while the box
    // is still open; after the run they are back at 0.
    ModalAnswer done([&](QWidget* widget) {
        auto* box = dynamic_cast<CConfirmDlg*>(widget);
        if (box == nullptr) {
            return;
        }
        filesAtBox = w.FileBar();
        maximumAtBox = w.Item<QProgressBar>(IDC_MULTI_FILE_PROGRESS)->maximum();
        GetDlgItemAs<QAbstractButton>(box, IDOK)->click();
    });
    if (how == QLatin1String("press")) {
        // Triggers the button without a mouse press and without moving the focus, so the editor
        // does not close by losing it. The page has to take over the open text itself.
        w.Item<QPushButton>(IDC_MULTI_START)->click();
    } else {
        w.Click(IDC_MULTI_START);
    }
    QVERIFY(done.Answered());
    QCOMPARE(ReadFile(root.filePath(QStringLiteral("dst/a.nif"))),
             Reference("textures\\Gold.dds") + "tail");
    // The typed text must also stay in the list, not just be used for the run.
    QCOMPARE(list->GetItemText(0, 1), QStringLiteral("Gold"));
    // There is one model, so a finished run stands at 1 of 1.
    QCOMPARE(maximumAtBox, 1);
    QCOMPARE(filesAtBox, 1);
}

void MultiPageTest::completionBoxFlag() {
    const QDir root(m_dir.path());
    root.mkpath(QStringLiteral("src"));
    QFile model(root.filePath(QStringLiteral("src/a.nif")));
    QVERIFY(model.open(QIODevice::WriteOnly));
    // The length 0f is 15: the 14 characters of the path and its NUL. The size 19 is the 4 bytes
    // of the length and these 15, the last one being the NUL that ends the literal.
    model.write(QByteArray("\x0f\x00\x00\x00textures\\a.dds", 19));
    model.close();
    Window w;
    w.Source()->setText(root.filePath(QStringLiteral("src")));
    // Source and destination are the same folder, so the flag set to 0 on the next line is needed
    // to keep the warning from coming up first.
    w.Dest()->setText(root.filePath(QStringLiteral("src")));
    PageAccess::SameFolder(*w.page).SetValue(0);
    w.AddRule(QStringLiteral("a.dds"), QStringLiteral("b.dds"), QStringLiteral("End"));
    {
        BoxAnswer done(IDOK, true);
        w.Click(IDC_MULTI_START);
        QVERIFY(done.Answered());
    }
    // The tick must have set the flag to 0, and the second run then ends without a box but still
    // writes its closing line to the log.
    QCOMPARE(PageAccess::Completion(*w.page).Value(), 0u);
    NoBox none;
    w.Click(IDC_MULTI_START);
    QVERIFY(!none.answer.Answered());
    QVERIFY(w.Log().endsWith(QStringLiteral("Operation completed successfully.\n")));
}

void MultiPageTest::noInputFiles() {
    const QDir root(m_dir.path());
    root.mkpath(QStringLiteral("src"));
    root.mkpath(QStringLiteral("dest"));
    Window w;
    w.Source()->setText(root.filePath(QStringLiteral("src")));
    w.Dest()->setText(root.filePath(QStringLiteral("dest")));
    w.AddRule(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Anywhere"));
    // The completion flag is left at its default of 1, so a run that finds no files must end
    // without the box on its own account.
    NoBox none;
    w.Click(IDC_MULTI_START);
    QVERIFY(!none.answer.Answered());
    QCOMPARE(w.Log(), QStringLiteral("No input files found.\n"));
    QCOMPARE(w.FileBar(), 0);
    QCOMPARE(w.ContentBar(), 0);
}

void MultiPageTest::stopInTheMiddle() {
    VARNHOLD_QSKIP_WITHOUT_CORPUS();
    // Thirty copies of each model, so that plenty of work is left when the fifth file has been
    // written.
    const PairedRun run = RunCliFor(QDir(m_dir.path()), 30);
    QCOMPARE(run.cli.exitCode, 0);
    const QString& dest = run.dest;
    const int total = static_cast<int>(QDir(run.source).entryList(QDir::Files).size());
    Window w;
    SetUpRun(w, run);
    QTimer timer;
    bool stopFocused = false;
    WhenFilesWritten(timer, dest, 5, [&] {
        // Noted here and checked after the run, because a QVERIFY inside the lambda would leave
        // only the lambda. While a run goes on, Stop has the focus and Start is disabled.
        stopFocused = w.Item(IDC_MULTI_STOP)->hasFocus() && !w.Item(IDC_MULTI_START)->isEnabled();
        // This click is handled inside the run, while the click on Start below has not returned
        // yet.
        w.Click(IDC_MULTI_STOP);
    });
    NoBox none;
    w.Click(IDC_MULTI_START);
    QVERIFY(!none.answer.Answered());
    QVERIFY(stopFocused);
    QVERIFY2(w.Log().endsWith(QStringLiteral("\nAborted.\n")), qPrintable(w.Log().right(200)));
    QCOMPARE(w.FileBar(), 0);
    QCOMPARE(w.ContentBar(), 0);
    // Files finished before the stop are kept, so at least the five that set it off remain, and
    // fewer than the input files, since the run did not get through.
    const int written = static_cast<int>(QDir(dest).entryList(QDir::Files).size());
    QVERIFY(written >= 5);
    QVERIFY2(written < total, qPrintable(QString::number(written)));
    // Whatever is there must be complete: a model half written when the run stopped would differ
    // from the reference.
    CheckOnlyWholeOutputs(dest, run.reference);
    QVERIFY(w.Item(IDC_MULTI_START)->isEnabled());
    QVERIFY(!w.Item(IDC_MULTI_STOP)->isEnabled());
}

void MultiPageTest::closingTheWindowDuringARun() {
    VARNHOLD_QSKIP_WITHOUT_CORPUS();
    const PairedRun run = RunCliFor(QDir(m_dir.path()), 30);
    QCOMPARE(run.cli.exitCode, 0);
    const QString& dest = run.dest;
    const int total = static_cast<int>(QDir(run.source).entryList(QDir::Files).size());
    // Kept on the heap so that the test can destroy the window at a chosen point and look at the
    // registry afterwards.
    auto w = std::make_unique<Window>();
    SetUpRun(*w, run);
    QTimer timer;
    // A folder text changed during the run: the run keeps its own, the closing saves this one.
    const QString laterDest = dest + QStringLiteral("-later");
    bool closedInsideRun = true;
    WhenFilesWritten(timer, dest, 5, [&] {
        w->Dest()->setText(laterDest);
        // During a run close() must not take the window away at once. It stops the run, and the
        // window goes only after that has ended, so it is still visible on the next line.
        w->window.close();
        closedInsideRun = !w->window.isVisible();
    });
    // The window ends after the run's closing line and the handler's unwinding, with the
    // settings just saved.
    QString logAtEnd;
    bool runningAtEnd = true;
    QByteArray savedDest;
    // Takes its notes at the moment the window finishes, which shows the order: the run over, its
    // last line logged and the settings saved, all before this signal.
    QObject::connect(&w->window, &QDialog::finished, [&] {
        logAtEnd = w->Log();
        runningAtEnd = ToolApp()->Runs().IsRunning();
        HKEY key = nullptr;
        if (RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Corvane\\Tarrow", &key) == ERROR_SUCCESS) {
            char text[4096] = {};
            // One byte less than the zeroed buffer, so the text read is closed by a NUL in any
            // case.
            DWORD size = sizeof text - 1;
            if (RegQueryValueExA(key, "dst_dir", nullptr, nullptr, reinterpret_cast<BYTE*>(text),
                                 &size) == ERROR_SUCCESS) {
                savedDest = text;
            }
            RegCloseKey(key);
        }
    });
    NoBox none;
    w->Click(IDC_MULTI_START);
    // The handler has unwound; the window is closed but still whole.
    QVERIFY(!none.answer.Answered());
    // Still visible right after close(), gone once the click on Start has returned.
    QVERIFY(!closedInsideRun);
    QVERIFY(!w->window.isVisible());
    QVERIFY2(logAtEnd.endsWith(QStringLiteral("\nAborted.\n")), qPrintable(logAtEnd.right(200)));
    QVERIFY(!runningAtEnd);
    // The saved folder is the one typed during the run, while the outputs checked below lie in the
    // folder the run began with.
    QCOMPARE(savedDest, QFile::encodeName(laterDest));
    QVERIFY2(w->Log().endsWith(QStringLiteral("\nAborted.\n")), qPrintable(w->Log().right(200)));
    const int written = static_cast<int>(QDir(dest).entryList(QDir::Files).size());
    QVERIFY2(written < total, qPrintable(QString::number(written)));
    CheckOnlyWholeOutputs(dest, run.reference);
    w.reset();
    QApplication::processEvents();
    // The rules were saved with the window.
    CheckRulesSaved();
}

void MultiPageTest::oneRunAtATime() {
    VARNHOLD_QSKIP_WITHOUT_CORPUS();
    const PairedRun run = RunCliFor(QDir(m_dir.path()), 3);
    const QString& dest = run.dest;
    Window w;
    // Without a completion box the test needs no answer for the end of the run.
    PageAccess::Completion(*w.page).SetValue(0);
    SetUpRun(w, run);
    QTimer timer;
    bool nestedReturned = false;
    // The handler is called directly, because Start is disabled during a run and would ignore a
    // click.
    WhenFilesWritten(timer, dest, 2, [&] {
        // A second start while the run goes on does nothing and logs nothing.
        w.page->OnStart();
        nestedReturned = true;
    });
    w.Click(IDC_MULTI_START);
    // Shows that the second start was really tried and came back while the first run was still
    // under way.
    QVERIFY(nestedReturned);
    // A start normally clears the log, so a second one that got past the check would have lost
    // lines or added some.
    QCOMPARE(w.Log(), run.cli.log);
    CheckOnlyWholeOutputs(dest, run.reference);
    QVERIFY(!ToolApp()->Runs().IsRunning());
}

void MultiPageTest::swapFolders_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("dest");
    QTest::newRow("both set") << "/a/src"
                              << "/b/dest";
    // An empty field has to be swapped like any other: the full one must end up empty, not keep
    // its text.
    QTest::newRow("source empty") << ""
                                  << "/b/dest";
    QTest::newRow("destination empty") << "/a/src"
                                       << "";
}

void MultiPageTest::swapFolders() {
    QFETCH(QString, source);
    QFETCH(QString, dest);
    Window w;
    w.Source()->setText(source);
    w.Dest()->setText(dest);
    w.Click(IDC_MULTI_SWAP);
    QCOMPARE(w.Source()->text(), dest);
    QCOMPARE(w.Dest()->text(), source);
}

// Follows the "-" button through its states: it may be pressed only while a row is selected.
// Adding rows does not select them.
void MultiPageTest::addAndRemoveRules() {
    Window w;
    QWidget* remove = w.Item(IDC_MULTI_REMOVE);
    QVERIFY(!remove->isEnabled());
    w.Click(IDC_MULTI_ADD);
    w.Click(IDC_MULTI_ADD);
    QCOMPARE(w.Rules()->GetItemCount(), 2);
    const RuleRow& row = w.Rules()->Model().Row(1);
    QCOMPARE(row.pattern, QStringLiteral("<invalid>"));
    QCOMPARE(row.replacement, QStringLiteral("<invalid>"));
    QCOMPARE(row.location, QStringLiteral("Anywhere"));
    QVERIFY(row.checked);
    QVERIFY(!remove->isEnabled());
    // A cell of row 0 in column 1, clicked as a user would to select the row.
    const QPoint cell = w.Rules()->visualRect(w.Rules()->Model().index(0, 1)).center();
    QTest::mouseClick(w.Rules()->viewport(), Qt::LeftButton, {}, cell);
    QVERIFY(remove->isEnabled());
    w.Rules()->clearSelection();
    QVERIFY(!remove->isEnabled());
    QTest::mouseClick(w.Rules()->viewport(), Qt::LeftButton, {}, cell);
    // Both rows hold the same placeholders, so the first is given a name. If the row left
    // afterwards still shows the placeholder, the selected row was the one deleted.
    w.Rules()->Model().SetText(0, 0, QStringLiteral("first"));
    w.Click(IDC_MULTI_REMOVE);
    QCOMPARE(w.Rules()->GetItemCount(), 1);
    QCOMPARE(w.Rules()->GetItemText(0, 0), QStringLiteral("<invalid>"));
    QVERIFY(!remove->isEnabled());
    // With no row selected "-" deletes nothing, even when called.
    w.page->OnRemoveRule();
    QCOMPARE(w.Rules()->GetItemCount(), 1);
}

void MultiPageTest::enterAndEscapeNeverPressStart() {
    Window w;
    w.AddRule(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Anywhere"));
    auto* start = w.Item<QPushButton>(IDC_MULTI_START);
    // Makes Start the default button, the one Qt presses for Enter in a dialog, so the page has to
    // hold the key back itself.
    start->setDefault(true);
    QSignalSpy clicked(start, &QPushButton::clicked);
    const QPoint cell = w.Rules()->visualRect(w.Rules()->Model().index(0, 1)).center();
    QTest::mouseDClick(w.Rules()->viewport(), Qt::LeftButton, {}, cell);
    QVERIFY(w.Rules()->TextEditor() != nullptr);
    // The first Escape belongs to the open cell and must end only the edit.
    QTest::keyClick(w.Rules()->TextEditor(), Qt::Key_Escape);
    QTest::keyClick(w.Rules(), Qt::Key_Return);
    QTest::keyClick(w.Rules(), Qt::Key_Escape);
    QTest::keyClick(w.Source(), Qt::Key_Return);
    QCOMPARE(clicked.count(), 0);
    // Escape normally closes a dialog, so the window being visible shows that the key was held
    // back from it too.
    QVERIFY(w.window.isVisible());
    // An empty log also rules out a start that was refused, since the source is empty and a
    // message would have been written.
    QCOMPARE(w.Log(), QString());
}

VARNHOLD_GUI_TEST_MAIN(MultiPageTest)
#include "MultiPageTest.moc"
