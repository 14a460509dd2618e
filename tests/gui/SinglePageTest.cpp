/*
 * Drives the Single page of a real main window as a user would: a path entered in the source edit
 * fills the list, cells are edited in place, and Replace writes the destination. The results are
 * held against the command line program, run on the same files, and against the exact lines in the
 * log pane. Clicks run the page's handlers synchronously, so whatever has to act during a run, a
 * timer or an answer to a modal box, is set up before the click. The registry file, stop flag, log
 * sink and run state are process-wide, and init() and cleanup() reset the first three around each
 * data row.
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
#include "SinglePage.h"
#include "SinglePageWindow.h"
#include "TextureListCtrl.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

#include <map>
#include <memory>

using namespace reg;

namespace {

// New paths by row index.
using Edits = std::map<int, QString>;

// The main window showing its Single page, active.
struct Window : SinglePageWindow {
    // Key events and setFocus() need an active window; without one the focus would not reach the
    // edits.
    Window() { window.activateWindow(); }

    // Types the path into the source edit and presses Enter there.
    void EnterSource(const QString& path) const {
        Settle();
        Source()->setFocus();
        // Setting the text lists nothing by itself. The listing starts with Enter, and some tests
        // use setText() alone to make the edit and the listed file differ.
        Source()->setText(path);
        QTest::keyClick(Source(), Qt::Key_Return);
        // The edit reports Enter once the key has unwound.
        QCoreApplication::processEvents();
    }

    // Gives a row a new path with the in-place editor, as a user does.
    bool EditRow(int row, const QString& path) const {
        CTextureListCtrl* list = List();
        // visualRect() of a row outside the visible part gives a point where a click would miss
        // it, so the row is scrolled into view first. Column 1 holds the path, column 0 the row
        // number and column 2 the browse cell.
        list->scrollTo(list->Model().index(row, 1));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                           list->visualRect(list->Model().index(row, 1)).center());
        QLineEdit* editor = list->TextEditor();
        if (editor == nullptr) {
            return false;
        }
        // A single Delete clears the old path because the editor opens with its whole text
        // selected. For an empty new path this is the entire edit.
        QTest::keyClick(editor, Qt::Key_Delete);
        // Key events with their text: QTest::keyClicks knows ASCII keys only.
        for (const QChar c : path) {
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), {});
        }
        QTest::keyClick(editor, Qt::Key_Return);
        // False when the cell ended up with something else than asked for, for instance because a
        // character was refused while typing.
        return list->GetItemText(row) == path;
    }

    // Returns when the run is over, including a completion notice if one is shown. Callers
    // therefore create a NoticeAnswer first or switch the notice off.
    void Replace() const {
        Settle();
        QTest::mouseClick(Item(IDC_SINGLE_REPLACE), Qt::LeftButton);
    }
};

// A file that cannot be read gives the same empty result as an empty file. Two unreadable files
// would compare as equal, so a test has to check that at least one side has content.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Rewrites an existing file in place, truncating it but keeping the same file on disk.
// changedSourceRefused relies on this to tell a rewritten file from a replaced one.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Empty when equal, else where the two first differ.
QString FirstDifference(const QByteArray& actual, const QByteArray& expected) {
    // Reports a position instead of letting QCOMPARE print binary data: "abc" against "abd" gives
    // offset 2. When one is the beginning of the other, as "ab" and "abc", the sizes 2 and 3 are
    // reported.
    const qsizetype common = std::min(actual.size(), expected.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (actual[i] != expected[i]) {
            return QStringLiteral("first difference at offset %1").arg(i);
        }
    }
    if (actual.size() != expected.size()) {
        return QStringLiteral("sizes %1 and %2").arg(actual.size()).arg(expected.size());
    }
    return {};
}

// The command line's listing: offset and path per entry.
QList<QPair<uint, QString>> CliList(const QString& file) {
    QProcess cli;
    cli.start(QStringLiteral(VARNHOLD_CLI_PATH), {QStringLiteral("list"), file});
    cli.waitForFinished(60000);
    QList<QPair<uint, QString>> entries;
    for (const QByteArray& line : cli.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // Field 1 is the offset and field 2 the path. Lines without exactly three fields are
        // passed over, among them the empty piece that split() leaves after the last newline. A
        // program that fails to start gives an empty list, just like a file without references.
        if (fields.size() == 3) {
            entries.append({fields[1].toUInt(), QString::fromLatin1(fields[2])});
        }
    }
    return entries;
}

// The page's entries stand at the offsets the command line lists in the file.
void CheckOffsetsFollow(const Window& w, const QString& file) {
    const auto listed = CliList(file);
    // Comes before the loop to keep the row index in range for both lists, since a failing
    // QCOMPARE leaves the function.
    QCOMPARE(PageAccess::Textures(*w.page).size(), static_cast<size_t>(listed.size()));
    for (int row = 0; row < listed.size(); ++row) {
        // Offsets move when a path written earlier in the file changes its length: one that grows
        // by 10 bytes shifts all later entries by 10. Stale offsets would make the next Replace
        // over the source write in the wrong places.
        QCOMPARE(PageAccess::Textures(*w.page)[row].offset, listed[row].first);
    }
}

// What the command line writes for the same edits.
QByteArray CliReplace(const QString& source, const QString& dest, const Edits& edits) {
    QStringList arguments = {QStringLiteral("replace"), source, dest};
    // Edits is ordered by row, so the arguments come in ascending order. An empty new path for row
    // 3 becomes "3=".
    for (const auto& [row, path] : edits) {
        arguments.append(QStringLiteral("%1=%2").arg(row).arg(path));
    }
    QProcess cli;
    cli.start(QStringLiteral(VARNHOLD_CLI_PATH), arguments);
    cli.waitForFinished(60000);
    // A failing program gives an empty array rather than an old or partial file, so that the
    // comparison with the page's output cannot pass by accident.
    return cli.exitCode() == 0 ? ReadFile(dest) : QByteArray();
}

// Answers the completion notice with OK, ticking "Do not show again." first when asked.
struct NoticeAnswer {
    // Has to exist before the click that leads to the notice. The handler stores into this object
    // through the captured pointer, so the object must stay where it was built.
    explicit NoticeAnswer(bool dontShowAgain = false,
                          std::chrono::milliseconds deadline = std::chrono::seconds(10))
        : answer(
              [this, dontShowAgain](QWidget* widget) {
                  // The box class has no meta-object of its own.
                  auto* box = dynamic_cast<CConfirmDlg*>(widget);
                  // Some other modal box is left alone; the text and caption then stay empty, and
                  // the test notices it by them.
                  if (box == nullptr) {
                      return;
                  }
                  caption = box->windowTitle();
                  text = GetDlgItemAs<QLabel>(box, IDC_CONFIRM_MESSAGE)->text();
                  yesVisible = GetDlgItem(box, IDYES)->isVisible();
                  // The box has to be ticked before OK, which closes the dialog.
                  if (dontShowAgain) {
                      GetDlgItemAs<QAbstractButton>(box, IDC_CONFIRM_SHOWAGAIN)->click();
                  }
                  QTest::mouseClick(GetDlgItem(box, IDOK), Qt::LeftButton);
              },
              deadline) {}

    bool Answered() const { return answer.Answered(); }

    QString caption;
    QString text;
    // Starts as true, so a test expecting the Yes button to be hidden cannot pass unless the
    // handler has really looked.
    bool yesVisible = true;
    // Declared last so that the members its handler writes to are constructed before it and
    // destroyed after it.
    ModalAnswer answer;
};

const QString kDone = QStringLiteral("Operation completed successfully.\n");

} // namespace

// Qt Test calls init() and cleanup() around each function and each of its data rows, so every row
// starts with fresh folders and no stored settings, and with the completion notice on.
class SinglePageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_settings;
    std::unique_ptr<QTemporaryDir> m_files;

    QString FilePath(const QString& name) const { return m_files->filePath(name); }

    // A writable copy of a sample model.
    QString CopyModel(const QString& model, const QString& name = QStringLiteral("model.nif")) {
        const QString path = FilePath(name);
        // QFile::copy refuses an existing target. unchangedReplaceReproducesSource copies one
        // model after another to the same name and would otherwise keep the first.
        QFile::remove(path);
        if (!QFile::copy(QString::fromStdString((corpus::Folder() / model.toStdString()).string()),
                         path)) {
            // A null path tells the caller that the copy failed.
            return {};
        }
        // Tests that replace over the source or rewrite it behind the page's back need write
        // permission on the copy.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }

    // A model large enough that a run over it still goes on when the window has served its
    // next events: the chair's bytes many times over, its five paths in each copy.
    QString CopyLargeModel(int copies = 150) {
        const QString chair = CopyModel(QStringLiteral("oblivion_chair.nif"), "chair.nif");
        QFile in(chair);
        QFile out(FilePath(QStringLiteral("large.nif")));
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
            return {};
        }
        // Each copy brings five rows, so the default of 150 copies gives 750. The output file is
        // closed when the function returns, before the page opens it.
        const QByteArray bytes = in.readAll();
        for (int i = 0; i < copies; ++i) {
            out.write(bytes);
        }
        return out.fileName();
    }

private slots:
    void init() {
        m_settings = std::make_unique<QTemporaryDir>();
        m_files = std::make_unique<QTemporaryDir>();
        SetRegistryFiles({m_settings->filePath(QStringLiteral("user.reg")).toStdString(), ""});
        // Tests here leave the stop flag set after an aborted run, and it belongs to the
        // application rather than to a window.
        ToolApp()->Stop().Clear();
    }

    void cleanup() { SetLogSink(nullptr); }

    void listingFillsRowsLikeCommandLine_data() {
        QTest::addColumn<QString>("model");
        QTest::newRow("chair") << QStringLiteral("oblivion_chair.nif");
        QTest::newRow("box shape") << QStringLiteral("test_opt_collision_to_boxshape.nif");
        QTest::newRow("duplicates") << QStringLiteral("test_opt_mergeduplicates.nif");
        // With no references the expected list is empty, so the row loop does not run and the test
        // checks the log, the counts and the progress bar.
        QTest::newRow("no references") << QStringLiteral("test.nif");
    }

    void listingFillsRowsLikeCommandLine() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        QFETCH(QString, model);
        const QString source = CopyModel(model);
        Window w;
        w.EnterSource(source);
        QCOMPARE(w.Log(), QStringLiteral("Reading file.\nSearching for textures.\n") + kDone);
        // The command line program reads the same copy, which a listing leaves unchanged, so row
        // order, paths and offsets can be compared one by one.
        const auto expected = CliList(source);
        QCOMPARE(w.List()->GetItemCount(), expected.size());
        QCOMPARE(PageAccess::Textures(*w.page).size(), static_cast<size_t>(expected.size()));
        for (int row = 0; row < expected.size(); ++row) {
            QCOMPARE(w.List()->Model().index(row, 0).data().toString(), QString::number(row));
            QCOMPARE(w.List()->GetItemText(row), expected[row].second);
            QCOMPARE(w.List()->Model().index(row, 2).data().toString(), QStringLiteral("..."));
            QCOMPARE(PageAccess::Textures(*w.page)[row].offset, expected[row].first);
        }
        // A finished listing puts the bar back to 0, while a stopped one leaves it where it was.
        QCOMPARE(w.Progress(), 0);
        // The destination is not touched by a listing from the edit.
        QCOMPARE(w.Dest()->text(), QString());
    }

    // The page's Replace writes what the command line writes for the same new paths.
    void replaceMatchesCommandLine_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<Edits>("edits");
        // A longer and an empty path in one run move the following bytes in both directions, so an
        // offset that ignored the earlier change would show in the comparison.
        QTest::newRow("chair: longer, empty")
            << QStringLiteral("oblivion_chair.nif")
            << Edits{{1, QStringLiteral("textures\\furniture\\a\\much\\longer\\path_n.dds")},
                     {3, QString()}};
        QTest::newRow("box shape: first and last")
            << QStringLiteral("test_opt_collision_to_boxshape.nif")
            << Edits{{0, QStringLiteral("a.dds")}, {6, QStringLiteral("textures\\x\\y.tga")}};
        // Two entries hold the same path and one of them changes. Replacing by text instead of by
        // entry would alter both.
        QTest::newRow("duplicates: one of two")
            << QStringLiteral("test_opt_mergeduplicates.nif")
            << Edits{{2, QStringLiteral("textures\\stone\\wall.dds")}};
    }

    void replaceMatchesCommandLine() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        QFETCH(QString, model);
        QFETCH(Edits, edits);
        const QString source = CopyModel(model);
        const QString dest = FilePath(QStringLiteral("out.nif"));
        Window w;
        w.EnterSource(source);
        w.Dest()->setText(dest);
        QStringList lines;
        for (const auto& [row, path] : edits) {
            // The expected line is built before the edit, while the cell still shows the old path.
            // For an empty new path nothing stands between the arrow and the line break.
            lines.append(QStringLiteral("  %1 => %2\n").arg(w.List()->GetItemText(row), path));
            QVERIFY(w.EditRow(row, path));
        }
        // Created before Replace(), which does not return until the notice has been answered.
        NoticeAnswer notice;
        w.Replace();
        QVERIFY(notice.Answered());
        QCOMPARE(notice.caption, QStringLiteral("Tarrow"));
        QCOMPARE(notice.text, QStringLiteral("Operation completed sucessfully."));
        QVERIFY(!notice.yesVisible);
        QCOMPARE(w.Log(), QStringLiteral("Reading file.\nReplacing textures.\n") +
                              lines.join(QString()) + QStringLiteral("Writing output.\n") + kDone);
        QCOMPARE(w.Progress(), 0);
        const QByteArray written = ReadFile(dest);
        // Works on the same source, which is possible because the page wrote to another file. The
        // output has a name of its own, so neither result overwrites the other.
        const QByteArray expected = CliReplace(source, FilePath(QStringLiteral("cli.nif")), edits);
        // CliReplace() returns an empty array on failure, and ReadFile() does so for a missing
        // file. Without this check two failures would count as a match.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(FirstDifference(written, expected), QString());
        // The rows keep their text; the source is untouched.
        for (const auto& [row, path] : edits) {
            QCOMPARE(w.List()->GetItemText(row), path);
        }
        // Compared with the sample itself, not with the copy, since the copy is the file that a
        // wrong write would have changed.
        QCOMPARE(FirstDifference(ReadFile(source),
                                 ReadFile(QString::fromStdString(
                                     (corpus::Folder() / model.toStdString()).string()))),
                 QString());
    }

    // No cell changed: every path is written with itself, and the bytes are the source's.
    void unchangedReplaceReproducesSource() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        Window w;
        // Many runs follow and nothing answers a notice, so the first one shown would hold up the
        // test.
        PageAccess::Completion(*w.page).SetValue(0);
        int models = 0;
        for (const QString& name : QDir(QString::fromStdString(corpus::Folder().string()))
                                       .entryList({QStringLiteral("*.nif")}, QDir::Files)) {
            const QString source = CopyModel(name);
            w.EnterSource(source);
            // A Replace with no rows is refused, so models without references are left out and not
            // counted.
            if (w.List()->GetItemCount() == 0) {
                continue;
            }
            ++models;
            const QString dest = FilePath(QStringLiteral("same.nif"));
            w.Dest()->setText(dest);
            w.Replace();
            QVERIFY2(w.Log().endsWith(kDone), qPrintable(name));
            // The log has a line with an arrow for each changed path, so none may appear when no
            // cell was edited.
            QVERIFY2(!w.Log().contains(QStringLiteral(" => ")), qPrintable(name));
            QCOMPARE(FirstDifference(ReadFile(dest), ReadFile(source)), QString());
        }
        // Guards against a loop that passes because it found hardly any models with references.
        QVERIFY(models >= 4);
    }

    // Two Replaces over the source, however the destination names it, give the file one
    // Replace with the final paths gives; the offsets follow the written file.
    void twoReplacesOverSourceEqualOne_data() {
        QTest::addColumn<QString>("destName");
        QTest::newRow("same text") << QStringLiteral("model.nif");
        // The system resolves this spelling through the folder sub, so the test creates that
        // folder before running Replace.
        QTest::newRow("another spelling") << QStringLiteral("./sub/../model.nif");
        QTest::newRow("a link to it") << QStringLiteral("link.nif");
    }

    void twoReplacesOverSourceEqualOne() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        QFETCH(QString, destName);
        // A second, untouched copy. The source is overwritten twice, and the command line needs
        // the original bytes to build the expected file.
        const QString original = CopyModel(QStringLiteral("oblivion_chair.nif"), "original.nif");
        const QString source = CopyModel(QStringLiteral("oblivion_chair.nif"));
        QDir(m_files->path()).mkdir(QStringLiteral("sub"));
        QVERIFY(QFile::link(source, FilePath(QStringLiteral("link.nif"))));
        Window w;
        PageAccess::Completion(*w.page).SetValue(0);
        w.EnterSource(source);
        w.Dest()->setText(FilePath(destName));
        const QString longer = QStringLiteral("textures\\furniture\\a\\much\\longer\\name.dds");
        // One path grows and another shrinks, so after the first Replace the later entries stand
        // at new offsets. The second Replace comes out right only if the page has taken those
        // over.
        QVERIFY(w.EditRow(0, longer));
        QVERIFY(w.EditRow(2, QStringLiteral("s.dds")));
        w.Replace();
        QVERIFY(w.Log().endsWith(kDone));
        QVERIFY(w.EditRow(1, QStringLiteral("textures\\second\\pass.dds")));
        QVERIFY(w.EditRow(2, QStringLiteral("textures\\s2.dds")));
        w.Replace();
        // Row 0 is missing from the second log because the first Replace made its new path the
        // current one. Row 2 shows s.dds as its old path for the same reason.
        QCOMPARE(w.Log(), QStringLiteral("Reading file.\nReplacing textures.\n"
                                         "  %1 => textures\\second\\pass.dds\n"
                                         "  s.dds => textures\\s2.dds\n"
                                         "Writing output.\n")
                                  .arg(CliList(original)[1].second) +
                              kDone);
        // The sum of both passes per row: row 2 was edited twice and counts with its last path.
        const Edits final = {{0, longer},
                             {1, QStringLiteral("textures\\second\\pass.dds")},
                             {2, QStringLiteral("textures\\s2.dds")}};
        const QByteArray expected =
            CliReplace(original, FilePath(QStringLiteral("cli.nif")), final);
        // Reads the source by its own name even when the destination was the link, so a Replace
        // that put a new file in place of the link would be noticed.
        QCOMPARE(FirstDifference(ReadFile(source), expected), QString());
        CheckOffsetsFollow(w, source);
    }

    // The edits may change while a Replace over the source runs; the offsets follow the file
    // that was written.
    void editsChangedDuringReplaceOverSource() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        const QString source = CopyModel(QStringLiteral("oblivion_chair.nif"));
        Window w;
        PageAccess::Completion(*w.page).SetValue(0);
        w.EnterSource(source);
        w.Dest()->setText(source);
        QVERIFY(w.EditRow(0, QStringLiteral("textures\\a\\longer\\first\\path.dds")));
        // Done before the timer is started, so that waiting here does not use it up.
        QVERIFY(w.Settle());
        // Fires the first time the run serves events, which is after the run has started. Both
        // edits then name other files while the page is still writing the source.
        QTimer::singleShot(0, &w.window, [&] {
            w.Dest()->setText(FilePath(QStringLiteral("elsewhere.nif")));
            w.Source()->setText(FilePath(QStringLiteral("another.nif")));
        });
        // Clicks directly instead of using w.Replace(), which settles first and could let the
        // timer fire before the run begins.
        QTest::mouseClick(w.Item(IDC_SINGLE_REPLACE), Qt::LeftButton);
        QVERIFY(w.Log().endsWith(kDone));
        QCOMPARE(w.Dest()->text(), FilePath(QStringLiteral("elsewhere.nif")));
        // Neither edit names this file any more, so the page must have remembered what it wrote
        // when the run began.
        CheckOffsetsFollow(w, source);
    }

    // A Replace to another file leaves the source and its offsets as they were.
    void replaceElsewhereKeepsSourceOffsets() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        const QString source = CopyModel(QStringLiteral("oblivion_chair.nif"));
        const QByteArray original = ReadFile(source);
        Window w;
        PageAccess::Completion(*w.page).SetValue(0);
        w.EnterSource(source);
        // A second name of the same file: writing it replaces that name only.
        QVERIFY(::link(QFile::encodeName(source).constData(),
                       QFile::encodeName(FilePath(QStringLiteral("hard.nif"))).constData()) == 0);
        // Both names lead to one file at this point, so a comparison by file identity alone would
        // take the destination for the source. Writing must leave the source's bytes as they are
        // and its offsets valid.
        w.Dest()->setText(FilePath(QStringLiteral("hard.nif")));
        const QString longer = QStringLiteral("textures\\a\\longer\\one.dds");
        QVERIFY(w.EditRow(0, longer));
        w.Replace();
        QVERIFY(w.Log().endsWith(kDone));
        QCOMPARE(FirstDifference(ReadFile(source), original), QString());
        // The edit of row 0 still stands against the unchanged source, so this second run has to
        // give what one command line run with that single edit gives.
        w.Dest()->setText(FilePath(QStringLiteral("out.nif")));
        w.Replace();
        QVERIFY(w.Log().endsWith(kDone));
        QCOMPARE(
            FirstDifference(ReadFile(FilePath(QStringLiteral("out.nif"))),
                            CliReplace(source, FilePath(QStringLiteral("cli.nif")), {{0, longer}})),
            QString());
    }

    // A source that another program rewrote since the listing is refused, and nothing is
    // written; the rows stay.
    void changedSourceRefused_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("line");
        const QString changed = QStringLiteral("Source file has changed since it was listed!\n");
        QTest::newRow("replaced by another file, same bytes")
            << QStringLiteral("rename") << changed;
        // Sixteen bytes in front move all the entries by 16, so writing with the listed offsets
        // would damage the file.
        QTest::newRow("rewritten in place, other size") << QStringLiteral("grow") << changed;
        QTest::newRow("rewritten in place, same size") << QStringLiteral("touch") << changed;
        QTest::newRow("edit names another file")
            << QStringLiteral("other")
            << QStringLiteral("The source file is not the one listed: press Enter to list it!\n");
        QTest::newRow("edit names a missing file")
            << QStringLiteral("missing")
            << QStringLiteral("The source file is not the one listed: press Enter to list it!\n");
        // The edit has another spelling of the listed file, so it passes the check for a different
        // file and is then refused because the content changed.
        QTest::newRow("edit names the listed file otherwise, changed")
            << QStringLiteral("same file") << changed;
    }

    void changedSourceRefused() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        QFETCH(QString, change);
        QFETCH(QString, line);
        const QString source = CopyModel(QStringLiteral("oblivion_chair.nif"));
        const QString dest = FilePath(QStringLiteral("out.nif"));
        Window w;
        PageAccess::Completion(*w.page).SetValue(0);
        w.EnterSource(source);
        w.Dest()->setText(dest);
        QVERIFY(w.EditRow(0, QStringLiteral("textures\\new.dds")));
        const QByteArray bytes = ReadFile(source);
        if (change == QLatin1String("rename")) {
            // The new file has the same bytes but takes the name over by rename, so the file's
            // identity differs while its content does not.
            QVERIFY(WriteFile(FilePath(QStringLiteral("new.nif")), bytes));
            QVERIFY(::rename(QFile::encodeName(FilePath(QStringLiteral("new.nif"))).constData(),
                             QFile::encodeName(source).constData()) == 0);
        } else if (change == QLatin1String("grow")) {
            QVERIFY(WriteFile(source, QByteArray(16, 'x') + bytes));
        } else if (change == QLatin1String("touch")) {
            QFile file(source);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Bytes and size stay the same, and the modification time is the thing that gives the
            // change away. Five seconds ahead make it differ even where file times are coarse.
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                     QFileDevice::FileModificationTime));
        } else if (change == QLatin1String("other")) {
            // This copy has the same bytes as the listed file. It is refused all the same, because
            // the rows belong to the file that was listed.
            w.Source()->setText(CopyModel(QStringLiteral("oblivion_chair.nif"), "other.nif"));
        } else if (change == QLatin1String("missing")) {
            w.Source()->setText(FilePath(QStringLiteral("missing.nif")));
        } else {
            w.Source()->setText(m_files->path() + QStringLiteral("/./model.nif"));
            QVERIFY(WriteFile(source, QByteArray(16, 'x') + bytes));
        }
        w.Replace();
        // The refusal is the whole log: no phase line comes before it, so the run stopped before
        // reading or writing.
        QCOMPARE(w.Log(), line);
        QVERIFY(!QFile::exists(dest));
        QCOMPARE(w.List()->GetItemText(0), QStringLiteral("textures\\new.dds"));
        // There is no file to list again in this case.
        if (change == QLatin1String("missing")) {
            return;
        }
        // Listed again, it goes through.
        w.EnterSource(w.Source()->text());
        // The new listing filled the row from the file, so the edit has to be made once more.
        QVERIFY(w.EditRow(0, QStringLiteral("textures\\new.dds")));
        w.Replace();
        QVERIFY(w.Log().endsWith(kDone));
        QVERIFY(QFile::exists(dest));
    }

    // A new path, a picked name or the prefix with a byte that is no path character would end
    // every later scan of the written file: refused with a line that names it, nothing written.
    void pathsOfNoPathCharactersRefused() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        const QString source = CopyModel(QStringLiteral("oblivion_chair.nif"));
        const QString dest = FilePath(QStringLiteral("out.nif"));
        Window w;
        PageAccess::Completion(*w.page).SetValue(0);
        w.EnterSource(source);
        w.Dest()->setText(dest);
        const QString old = w.List()->GetItemText(1);
        // U+00E9 is a Latin-1 character, so the cell accepts it. The refusal comes at Replace,
        // which names its byte 0xE9.
        QVERIFY(w.EditRow(1, QStringLiteral("textures\\caf\u00e9.dds")));
        w.Replace();
        QCOMPARE(w.Log(),
                 QStringLiteral("The new path of entry 1 \"textures\\caf\u00e9.dds\" holds "
                                "the byte 0xE9, which is not a path character!\n"));
        QVERIFY(!QFile::exists(dest));
        // Puts the old path back, or the final Replace of this test would be refused for the same
        // entry.
        QVERIFY(w.EditRow(1, old));

        // Picked image files: the name is checked as the system's name, the prefix as a path.
        const auto pick = [&](const QString& name) {
            QVERIFY(WriteFile(FilePath(name), "dds"));
            // Waits for the file dialog before the double click on the browse cell of row 2, as
            // that click does not return while the dialog is open.
            ModalAnswer answer([&](QWidget* box) {
                auto* dialog = qobject_cast<QFileDialog*>(box);
                dialog->selectFile(FilePath(name));
                QMetaObject::invokeMethod(dialog, "accept");
            });
            QVERIFY(w.Settle());
            w.log->Clear();
            CTextureListCtrl* list = w.List();
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                               list->visualRect(list->Model().index(2, 2)).center());
            QVERIFY(answer.Answered());
        };
        const QString before = w.List()->GetItemText(2);
        // The names are judged by their bytes in the system's encoding and the message gives the
        // first bad one. In UTF-8, U+00FC is C3 BC and U+0449 is D1 89, hence 0xC3 and 0xD1.
        for (const auto& [name, line] :
             {std::pair{QStringLiteral("\u00fcn\u00ef.dds"),
                        QStringLiteral("The name of the image file \"\u00fcn\u00ef.dds\" holds the "
                                       "byte 0xC3, which is not a path character!\n")},
              std::pair{
                  QStringLiteral("\u0449\u0438\u0442.dds"),
                  QStringLiteral("The name of the image file \"\u0449\u0438\u0442.dds\" holds "
                                 "the byte 0xD1, which is not a path character!\n")}}) {
            pick(name);
            QCOMPARE(w.Log(), line);
            QCOMPARE(w.List()->GetItemText(2), before);
        }
        // The prefix is judged as a path in Latin-1, so U+00E8 is reported as the one byte 0xE8
        // and not as a UTF-8 sequence.
        w.Prefix()->setText(QStringLiteral("tex\u00e8\\"));
        pick(QStringLiteral("a.dds"));
        QCOMPARE(w.Log(), QStringLiteral("The prefix \"tex\u00e8\\\" holds the byte 0xE8, which is "
                                         "not a path character!\n"));
        QCOMPARE(w.List()->GetItemText(2), before);
        w.Prefix()->setText(QStringLiteral("tex\\"));
        pick(QStringLiteral("a.dds"));
        // The cell takes the prefix followed by the bare file name, without the folder it was
        // picked from.
        QCOMPARE(w.List()->GetItemText(2), QStringLiteral("tex\\a.dds"));

        w.Replace();
        QVERIFY(w.Log().endsWith(kDone));
        // All five entries are found again, so the written paths did not cut a later scan short.
        QCOMPARE(CliList(dest).size(), 5);
    }

    // A path cut off in its cell shows whole in the tool tip; after a Replace the changed row's
    // tool tip keeps the old path, until the next listing.
    void cellToolTips() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        const QString source = CopyModel(QStringLiteral("oblivion_chair.nif"));
        Window w;
        PageAccess::Completion(*w.page).SetValue(0);
        w.EnterSource(source);
        w.Dest()->setText(FilePath(QStringLiteral("out.nif")));
        CTextureListCtrl* list = w.List();
        const auto tipAt = [list](int row) {
            return list->CellToolTip(list->Model().index(row, 1));
        };
        const QString old0 = list->GetItemText(0);
        const QString old1 = list->GetItemText(1);
        // A path that fits its cell and has not been replaced needs no tip.
        QCOMPARE(tipAt(0), QString());
        // 213 characters, nine for the folder, 200 letters and four for the extension, which is
        // far wider than the column.
        const QString longPath = QStringLiteral("textures\\") + QString(200, u'x') + ".dds";
        QVERIFY(w.EditRow(0, longPath));
        QVERIFY(w.EditRow(1, QStringLiteral("textures\\b.dds")));
        QCOMPARE(tipAt(0), longPath);
        w.Replace();
        QVERIFY(w.Log().endsWith(kDone));
        // Both reasons for a tip apply to this row: the path is cut off and it was changed. The
        // whole path comes first, the old one on the next line.
        QCOMPARE(tipAt(0), longPath + QStringLiteral("\nBefore the last Replace: ") + old0);
        // As the mouse resting on the cell shows it.
        const QRect cell = list->visualRect(list->Model().index(0, 1));
        // A help event sent to the viewport takes the same way as a resting mouse, so the test
        // also covers the list's handling of it and not just CellToolTip().
        QHelpEvent help(QEvent::ToolTip, cell.center(),
                        list->viewport()->mapToGlobal(cell.center()));
        QCoreApplication::sendEvent(list->viewport(), &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), tipAt(0));
        // The new path of row 1 fits its cell, so the tip has the old path alone.
        QCOMPARE(tipAt(1), QStringLiteral("Before the last Replace: ") + old1);
        QCOMPARE(tipAt(2), QString());
        w.EnterSource(source);
        QCOMPARE(tipAt(1), QString());
    }

    // A character Latin-1 lacks is refused where it is typed, in a cell and in the prefix, and
    // the log pane names it: it never vanishes without a word.
    void charactersLatin1LacksAreNamedWhereTyped() {
        const QString source = FilePath(QStringLiteral("one.nif"));
        // A model made by hand: the length field 0E 00 00 00 is 14, the length of textures\a.dds,
        // with two filler bytes on either side. It needs no corpus.
        QVERIFY(WriteFile(source, QByteArray("\xEE\xEE\x0E\x00\x00\x00", 6) + "textures\\a.dds" +
                                      QByteArray("\xEE\xEE")));
        Window w;
        w.EnterSource(source);
        QVERIFY(w.Settle());
        QCOMPARE(w.List()->GetItemCount(), 1);
        const QString note = QStringLiteral(
            "\"\u0416\" (U+0416) is not taken: texture paths hold Latin-1 characters only.\n");
        // EditRow() reports false because the refused character is missing from the cell, while
        // the characters around it were taken.
        QVERIFY(!w.EditRow(0, QStringLiteral("textures\\\u0416.dds")));
        QCOMPARE(w.List()->GetItemText(0), QStringLiteral("textures\\.dds"));
        QVERIFY2(w.Log().endsWith(note), qPrintable(w.Log()));
        w.Prefix()->setFocus();
        // Moves the cursor to the end without selecting, so the typed letter is added to the
        // prefix instead of replacing it.
        w.Prefix()->end(false);
        QTest::sendKeyEvent(QTest::Click, w.Prefix(), Qt::Key_unknown, QStringLiteral("\u0416"),
                            {});
        QTest::sendKeyEvent(QTest::Click, w.Prefix(), Qt::Key_unknown, QStringLiteral("a"), {});
        QCOMPARE(w.Prefix()->text(), QStringLiteral("textures\\a"));
        // One note from the cell and one from the prefix edit; the accepted letter adds none.
        QCOMPARE(w.Log().count(note), 2);
    }

    // File and folder names show as the system's names; the bytes of no character escaped.
    void namesShowAsTheSystemsNames() {
        QVERIFY(QDir(m_files->path()).mkdir(QStringLiteral("M\u00f6rk\u00f6")));
        const QByteArray folder = QFile::encodeName(FilePath(QStringLiteral("M\u00f6rk\u00f6")));
        Window w;
        // The file does not exist, which makes the page name it in its error line. The bytes C3 BC
        // are the UTF-8 form of U+00FC.
        w.EnterSource(QFile::decodeName(folder + "/st\xc3\xbchl.nif"));
        QVERIFY(w.Log().contains(QStringLiteral("Could not open file \"") +
                                 FilePath(QStringLiteral("M\u00f6rk\u00f6/st\u00fchl.nif")) +
                                 QStringLiteral("\"!\n")));
        // U+00C3 would appear if the UTF-8 bytes were shown as Latin-1 characters.
        QVERIFY(!w.Log().contains(QStringLiteral("\u00c3")));
    }

    void refusalLines_data() {
        QTest::addColumn<bool>("source");
        QTest::addColumn<bool>("dest");
        QTest::addColumn<QString>("line");
        QTest::newRow("both empty")
            << false << false << QStringLiteral("No source file selected!\n");
        QTest::newRow("destination empty")
            << true << false << QStringLiteral("No destination file selected!\n");
        QTest::newRow("nothing listed")
            << true << true << QStringLiteral("File has no external texture references!\n");
    }

    void refusalLines() {
        QFETCH(bool, source);
        QFETCH(bool, dest);
        QFETCH(QString, line);
        const QString model = FilePath(QStringLiteral("m.nif"));
        // A valid model with one reference: the length 7, then the seven characters abc.dds, 11
        // bytes in all. The file is never listed here, which is what the last row needs.
        QVERIFY(WriteFile(model, QByteArray("\x07\0\0\0abc.dds", 11)));
        Window w;
        if (source) {
            w.Source()->setText(model);
        }
        if (dest) {
            w.Dest()->setText(FilePath(QStringLiteral("out.nif")));
        }
        // The edits are checked in order, source before destination before rows, so each data row
        // gets the line of the first thing that is missing.
        w.Replace();
        QCOMPARE(w.Log(), line);
        QVERIFY(!QFile::exists(FilePath(QStringLiteral("out.nif"))));
    }

    // A listing that fails leaves no rows and no entries: a Replace after it writes nothing.
    void failedListingThenReplace_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("reason");
        // A null array means that no file is written at all, while the next row's empty but
        // non-null array creates a file of size 0.
        QTest::newRow("missing file")
            << QByteArray() << QString() << QStringLiteral("No such file or directory");
        QTest::newRow("empty file")
            << QByteArray("") << QString() << QStringLiteral("the file is empty");
        QTest::newRow("no reference")
            << QByteArray("plain bytes")
            << QStringLiteral("Reading file.\nSearching for textures.\n") + kDone << QString();
        // A length field that reaches past the end: the listing fails after its phase line.
        QTest::newRow("truncated")
            << QByteArray("\x30\0\0\0tex\\a.dds\0\0", 15) << QString()
            << QStringLiteral("the texture path at offset 0 runs past the end of the file");
    }

    void failedListingThenReplace() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        QFETCH(QByteArray, content);
        QFETCH(QString, log);
        QFETCH(QString, reason);
        const QString model = CopyModel(QStringLiteral("oblivion_chair.nif"));
        const QString dest = FilePath(QStringLiteral("out.nif"));
        Window w;
        PageAccess::Completion(*w.page).SetValue(0);
        w.EnterSource(model);
        // Five rows from a good listing come first, so that the failed one has something to clear.
        QCOMPARE(w.List()->GetItemCount(), 5);
        const QString other = FilePath(QStringLiteral("other.nif"));
        if (!content.isNull()) {
            QVERIFY(WriteFile(other, content));
        }
        w.EnterSource(other);
        QCOMPARE(w.List()->GetItemCount(), 0);
        QVERIFY(PageAccess::Textures(*w.page).empty());
        // The row with a log expected in full is the listing that succeeds without finding a path.
        // The others fail and must end with the reason, without the closing line of a finished or
        // stopped run.
        if (!log.isEmpty()) {
            QCOMPARE(w.Log(), log);
        } else {
            // The engine names the file; the page adds what was wrong with it.
            QVERIFY(w.Log().startsWith(QStringLiteral("Reading file.\n")));
            QVERIFY(w.Log().endsWith(other + QStringLiteral(": ") + reason + QStringLiteral("\n")));
            QVERIFY(!w.Log().contains(kDone));
            QVERIFY(!w.Log().contains(QStringLiteral("Aborted.")));
        }
        // The destination is filled in, so the refusal can come from the missing entries alone.
        w.Dest()->setText(dest);
        w.Replace();
        QCOMPARE(w.Log(), QStringLiteral("File has no external texture references!\n"));
        QVERIFY(!QFile::exists(dest));
    }

    // Enter in the source edit lists; in the other edits, in the list and on the page it
    // presses nothing, Replace least of all.
    void enterAndEscapeNeverPressReplace() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        const QString source = CopyModel(QStringLiteral("oblivion_chair.nif"));
        const QString dest = FilePath(QStringLiteral("out.nif"));
        Window w;
        w.EnterSource(source);
        w.Dest()->setText(dest);
        QVERIFY(w.Settle());
        // From here on any line in the pane would show that a key had started a run.
        w.log->Clear();
        QVERIFY(w.EditRow(0, QStringLiteral("a.dds")));
        QTest::mouseDClick(w.List()->viewport(), Qt::LeftButton, {},
                           w.List()->visualRect(w.List()->Model().index(1, 1)).center());
        QVERIFY(w.List()->TextEditor());
        // Escape has to end the editor and no more. In a QDialog an Escape that nobody handles
        // closes the window, which the visibility check below would catch.
        QTest::keyClick(w.List()->TextEditor(), Qt::Key_Escape);
        QVERIFY(!w.List()->TextEditor());
        for (QWidget* target : std::initializer_list<QWidget*>{w.List(), w.Dest(), w.Prefix()}) {
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClick(target, Qt::Key_Escape);
            QCoreApplication::processEvents();
        }
        // Sent to the page itself, where Enter in a dialog would normally press a default button.
        QTest::keyClick(w.page, Qt::Key_Return);
        QCOMPARE(w.Log(), QString());
        QVERIFY(!QFile::exists(dest));
        QVERIFY(w.window.isVisible());
        // Enter in the source edit relists, losing the edit.
        QTest::keyClick(w.Source(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(w.Log(), QStringLiteral("Reading file.\nSearching for textures.\n") + kDone);
        QCOMPARE(w.List()->GetItemText(0), CliList(source)[0].second);
        // An empty source edit: the listing's own line, the rows kept.
        w.EnterSource(QString());
        QCOMPARE(w.Log(), QStringLiteral("No source file selected.\n"));
        QCOMPARE(w.List()->GetItemCount(), 5);
    }

    // Closing the main window stops a listing and a Replace at their next report.
    void runStoppedByClosingWindow_data() {
        QTest::addColumn<bool>("replace");
        QTest::newRow("listing") << false;
        QTest::newRow("Replace") << true;
    }

    void runStoppedByClosingWindow() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        QFETCH(bool, replace);
        const QString source = CopyLargeModel();
        const QString dest = FilePath(QStringLiteral("out.nif"));
        Window w;
        w.EnterSource(source);
        w.Dest()->setText(dest);
        QVERIFY(w.Settle());
        const int rows = w.List()->GetItemCount();
        // Five paths in each of 150 copies. The count also shows that the listing was complete
        // before the run to be stopped begins.
        QCOMPARE(rows, 5 * 150);
        bool closedInsideRun = true;
        // Fires once the run serves events. It then records whether close() ended the window at
        // once; the test expects it to stay visible until the run has unwound.
        QTimer::singleShot(0, &w.window, [&] {
            w.window.close();
            closedInsideRun = !w.window.isVisible();
        });
        // The window ends after the run's closing line, once the handler has unwound.
        QString logAtEnd;
        bool runningAtEnd = true;
        // Takes the state at the moment the window finishes: the Aborted line must already be in
        // the log and the run must be over.
        connect(&w.window, &QDialog::finished, this, [&] {
            logAtEnd = w.Log();
            runningAtEnd = ToolApp()->Runs().IsRunning();
        });
        // The button is clicked directly, since w.Replace() settles first and the close could then
        // come before the run.
        if (replace) {
            QTest::mouseClick(w.Item(IDC_SINGLE_REPLACE), Qt::LeftButton);
        } else {
            // What Enter in the source edit calls, so that the close comes inside the run.
            QVERIFY(!w.page->LoadTextureList());
        }
        QVERIFY(!closedInsideRun);
        QVERIFY(!w.window.isVisible());
        QVERIFY(logAtEnd.endsWith(QStringLiteral("Aborted.\n")));
        QVERIFY(!runningAtEnd);
        QVERIFY(w.Log().endsWith(QStringLiteral("Aborted.\n")));
        QVERIFY(!QFile::exists(dest));
        // A stopped Replace keeps the 750 rows, while a stopped listing leaves none.
        QCOMPARE(w.List()->GetItemCount(), replace ? rows : 0);
        QVERIFY(!ToolApp()->Runs().IsRunning());
    }

    // A listing stopped halfway leaves the bar where it stopped and no entries behind; a
    // successful one puts the bar back to 0.
    void stoppedListing() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        // A path every 14 bytes: the listing spends its time on the table, not on reading.
        const QString source = FilePath(QStringLiteral("dense.nif"));
        {
            QFile dense(source);
            QVERIFY(dense.open(QIODevice::WriteOnly));
            // Four length bytes holding 10 and the ten characters tex\a0.dds make 14 bytes; two
            // million of them give a file of 28,000,000 bytes.
            dense.write(QByteArray("\x0a\x00\x00\x00tex\\a0.dds", 14).repeated(2'000'000));
        }
        Window w;
        PageAccess::Completion(*w.page).SetValue(0);
        w.Dest()->setText(FilePath(QStringLiteral("out.nif")));
        QVERIFY(w.Settle());
        // Stop, as the Multi page's Stop button does, once the listing has gone some way.
        QTimer stop;
        // An interval of 0 fires whenever the run serves events. The stop is requested only after
        // the bar has moved, so the listing is caught partway and not before its first entry.
        stop.setInterval(0);
        connect(&stop, &QTimer::timeout, this, [&] {
            if (w.Progress() > 0) {
                ToolApp()->Stop().Request();
            }
        });
        stop.start();
        w.Source()->setText(source);
        // Called directly for its result, which is false when the listing was stopped.
        QVERIFY(!w.page->LoadTextureList());
        stop.stop();
        QVERIFY(w.Log().endsWith(QStringLiteral("Searching for textures.\nAborted.\n")));
        QVERIFY(w.Progress() > 0);
        QVERIFY(w.Progress() < 1000);
        QCOMPARE(w.List()->GetItemCount(), 0);
        QVERIFY(PageAccess::Textures(*w.page).empty());
        // A partly read table must not be used: with no entries kept, Replace is refused although
        // both edits are filled in.
        w.Replace();
        QCOMPARE(w.Log(), QStringLiteral("File has no external texture references!\n"));
        // The same file lists to the end now, so the stop request from before does not carry over.
        w.EnterSource(source);
        QVERIFY(w.Log().endsWith(kDone));
        QCOMPARE(w.Progress(), 0);
    }

    // While a run of any page goes on, the page's run handlers do nothing and log nothing.
    void oneRunAtATime() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        const QString source = CopyModel(QStringLiteral("oblivion_chair.nif"));
        const QString dest = FilePath(QStringLiteral("out.nif"));
        Window w;
        w.EnterSource(source);
        w.Dest()->setText(dest);
        PageAccess::Completion(*w.page).SetValue(0);
        QVERIFY(w.Settle());
        {
            // Stands in for a run of another page: the run state is shared by the application, so
            // holding the guard is enough to block this page.
            CRunGuard other(ToolApp()->Runs());
            QVERIFY(other.Owned());
            // A line of the other run, which a handler that cleared the pane before checking the
            // guard would wipe out.
            w.log->Append("another run\n");
            const QString before = w.Log();
            w.Replace();
            w.EnterSource(source);
            // Would cancel the file dialog if one opened, and the test would then fail by
            // Answered() instead of hanging.
            ModalAnswer picker([](QWidget* box) { qobject_cast<QDialog*>(box)->reject(); },
                               std::chrono::milliseconds(300));
            QTest::mouseClick(w.Item(IDC_SINGLE_SOURCE_BROWSE), Qt::LeftButton);
            // Longer than the 300 ms deadline, so the picker had its full time to appear.
            QTest::qWait(350);
            QVERIFY(!picker.Answered());
            // Not even cleared.
            QCOMPARE(w.Log(), before);
            QVERIFY(before.endsWith(QStringLiteral("another run\n")));
            QVERIFY(!QFile::exists(dest));
            QCOMPARE(w.List()->GetItemCount(), 5);
        }
        // The guard went with the block, so the same press now runs.
        w.Replace();
        QVERIFY(w.Log().endsWith(kDone));
        QVERIFY(QFile::exists(dest));
    }

    // The same against a real run of the Multi page: Replace and a relisting pressed while it
    // goes on do nothing, and the Multi run's log stays whole.
    void oneRunAtATimeAgainstMultiRun() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        const QString source = CopyModel(QStringLiteral("oblivion_chair.nif"));
        const QString dest = FilePath(QStringLiteral("out.nif"));
        const QDir root(m_files->path());
        root.mkpath(QStringLiteral("src"));
        root.mkpath(QStringLiteral("dst"));
        for (int i = 0; i < 20; ++i) {
            QVERIFY(QFile::copy(source, root.filePath(QStringLiteral("src/m%1.nif").arg(i))));
        }
        Window w;
        PageAccess::Completion(*w.page).SetValue(0);
        w.EnterSource(source);
        w.Dest()->setText(dest);
        auto* multi = w.window.findChild<CMultiPage*>();
        PageAccess::Completion(*multi).SetValue(0);
        multi->SetReferencePause(std::chrono::milliseconds(1));
        GetDlgItemAs<QLineEdit>(multi, IDC_MULTI_SOURCE)
            ->setText(root.filePath(QStringLiteral("src")));
        GetDlgItemAs<QLineEdit>(multi, IDC_MULTI_DEST)
            ->setText(root.filePath(QStringLiteral("dst")));
        multi->RuleList()->Model().AppendRow(RuleRow{QStringLiteral("Textures\\"),
                                                     QStringLiteral("tex\\"),
                                                     QStringLiteral("Beginning"), true});
        // Page 0 is the Multi page, so the Single page is hidden during the run. Its handlers are
        // therefore reached through click() and OnPathEntered(), which do not need a visible
        // widget.
        w.window.SelectPage(0);
        QVERIFY(w.Settle());
        bool pressed = false;
        QTimer during;
        during.setInterval(0);
        connect(&during, &QTimer::timeout, this, [&] {
            // Presses once, and not before the Multi run has taken the run state.
            if (pressed || !ToolApp()->Runs().IsRunning()) {
                return;
            }
            pressed = true;
            w.Item<QPushButton>(IDC_SINGLE_REPLACE)->click();
            w.page->OnPathEntered(IDC_SINGLE_SOURCE);
        });
        during.start();
        GetDlgItemAs<QPushButton>(multi, IDC_MULTI_START)->click();
        during.stop();
        // Without this the test would pass even if the run had ended before the timer got its
        // turn.
        QVERIFY(pressed);
        QVERIFY(w.Settle());
        QVERIFY(w.Log().endsWith(kDone));
        // These lines belong to a Replace and a listing of the Single page, so their absence shows
        // that neither of the two calls got as far as logging.
        QVERIFY(!w.Log().contains(QStringLiteral("Replacing textures.")));
        QVERIFY(!w.Log().contains(QStringLiteral("Searching for textures.")));
        QCOMPARE(QDir(root.filePath(QStringLiteral("dst"))).entryList(QDir::Files).size(), 20);
        QVERIFY(!QFile::exists(dest));
        QCOMPARE(w.List()->GetItemCount(), 5);
        w.Replace();
        QVERIFY(w.Log().endsWith(kDone));
        QVERIFY(QFile::exists(dest));
    }

    // After a stopped run the stop flag is still set; a listing clears it and runs.
    void listingAfterStoppedRun() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        const QString source = CopyModel(QStringLiteral("oblivion_chair.nif"));
        Window w;
        // Sets the flag with no run going, which is the state a stopped run leaves behind.
        ToolApp()->Stop().Request();
        w.EnterSource(source);
        QVERIFY(w.Log().endsWith(kDone));
        QCOMPARE(w.List()->GetItemCount(), 5);
    }

    // A path still being typed into its cell when Replace is pressed (as Alt+R does, the focus
    // staying in the cell) is written as typed.
    void anOpenEditIsWrittenAsTyped() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        const QString source = CopyModel(QStringLiteral("oblivion_chair.nif"));
        const QString dest = FilePath(QStringLiteral("out.nif"));
        Window w;
        PageAccess::Completion(*w.page).SetValue(0);
        w.EnterSource(source);
        w.Dest()->setText(dest);
        QVERIFY(w.Settle());
        CTextureListCtrl* list = w.List();
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                           list->visualRect(list->Model().index(1, 1)).center());
        QVERIFY(list->TextEditor() != nullptr);
        list->TextEditor()->selectAll();
        QTest::keyClicks(list->TextEditor(), QStringLiteral("textures\\gold.dds"));
        // click() leaves the focus in the cell. A mouse click would move it to the button and
        // could close the editor first, so the case would not be tested.
        qobject_cast<QPushButton*>(w.Item(IDC_SINGLE_REPLACE))->click();
        QVERIFY(w.Log().endsWith(kDone));
        // Read back from the written file, because the text in the cell alone would not show that
        // the open edit was saved in time.
        QCOMPARE(CliList(dest)[1].second, QStringLiteral("textures\\gold.dds"));
    }

    // "Do not show again." ends the notices; the log line is still written.
    void noticeCanBeSwitchedOff() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        const QString source = CopyModel(QStringLiteral("oblivion_chair.nif"));
        Window w;
        w.EnterSource(source);
        w.Dest()->setText(FilePath(QStringLiteral("out.nif")));
        {
            // The block removes this answerer before the second one is set up, so the two cannot
            // both wait for a box.
            NoticeAnswer notice(true);
            w.Replace();
            QVERIFY(notice.Answered());
        }
        QCOMPARE(PageAccess::Completion(*w.page).Value(), 0);
        NoticeAnswer none(false, std::chrono::milliseconds(300));
        w.Replace();
        // Waits past the 300 ms deadline, so a notice that came up late would still be caught.
        QTest::qWait(350);
        QVERIFY(!none.Answered());
        QVERIFY(w.Log().endsWith(kDone));
    }

    // The source picker fills both edits and lists; the destination picker starts from the
    // source and only sets the destination.
    void pickers() {
        VARNHOLD_QSKIP_WITHOUT_CORPUS();
        const QString source = CopyModel(QStringLiteral("oblivion_chair.nif"));
        const QString other = FilePath(QStringLiteral("sub/other.nif"));
        QDir(m_files->path()).mkdir(QStringLiteral("sub"));
        Window w;
        // An earlier destination, which picking a source is expected to overwrite.
        w.Dest()->setText(FilePath(QStringLiteral("old.nif")));
        QStringList filters;
        ModalAnswer pickSource([&](QWidget* box) {
            auto* dialog = qobject_cast<QFileDialog*>(box);
            // Read inside the handler, since the dialog is gone once the click has returned.
            filters = dialog->nameFilters();
            dialog->selectFile(source);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QTest::mouseClick(w.Item(IDC_SINGLE_SOURCE_BROWSE), Qt::LeftButton);
        QVERIFY(pickSource.Answered());
        QCOMPARE(filters, QStringList({"Nif Files (*.nif)", "All Files (*)"}));
        QCOMPARE(w.Source()->text(), source);
        QCOMPARE(w.Dest()->text(), source);
        QCOMPARE(w.List()->GetItemCount(), 5);
        QVERIFY(w.Log().endsWith(kDone));

        // The destination picker starts from the source, whatever the destination says.
        w.Dest()->setText(FilePath(QStringLiteral("sub/old.nif")));
        QString startFolder;
        bool save = false;
        ModalAnswer pickDest([&](QWidget* box) {
            auto* dialog = qobject_cast<QFileDialog*>(box);
            startFolder = dialog->directory().absolutePath();
            // Saving mode with the overwrite question left on. The picked name does not exist yet,
            // so that question does not come up here.
            save = dialog->acceptMode() == QFileDialog::AcceptSave &&
                   !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            dialog->selectFile(other);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QVERIFY(w.Settle());
        // Cleared so that the empty log below proves that picking a destination lists nothing.
        w.log->Clear();
        QTest::mouseClick(w.Item(IDC_SINGLE_DEST_BROWSE), Qt::LeftButton);
        QVERIFY(pickDest.Answered());
        QCOMPARE(startFolder, m_files->path());
        QVERIFY(save);
        QCOMPARE(w.Dest()->text(), other);
        QCOMPARE(w.Source()->text(), source);
        QCOMPARE(w.Log(), QString());

        // A cancelled picker must change neither edit nor start a listing.
        ModalAnswer cancel([](QWidget* box) { qobject_cast<QDialog*>(box)->reject(); });
        QTest::mouseClick(w.Item(IDC_SINGLE_SOURCE_BROWSE), Qt::LeftButton);
        QVERIFY(cancel.Answered());
        QCOMPARE(w.Source()->text(), source);
        QCOMPARE(w.Dest()->text(), other);
        QCOMPARE(w.Log(), QString());
    }

    // The prefix edit reaches the list: a picked file takes the prefix of that moment.
    void prefixReachesList() {
        Window w;
        // Checked both for a text set by the program and for one typed by the user, because a
        // QLineEdit reports the two through different signals.
        w.Prefix()->setText(QStringLiteral("tex\\"));
        QCOMPARE(w.List()->Prefix(), QStringLiteral("tex\\"));
        w.Prefix()->clear();
        QTest::keyClicks(w.Prefix(), QStringLiteral("a\\"));
        QCOMPARE(w.List()->Prefix(), QStringLiteral("a\\"));
    }
};

VARNHOLD_GUI_TEST_MAIN(SinglePageTest)
#include "SinglePageTest.moc"
