/*
 * Checks how a path edit resolves shortcuts, takes drags and reports Enter, working on real files,
 * links and .desktop files in a temporary folder. One Fixture is built with the test object and
 * shared by the tests, and initTestCase ends the run early if it could not be set up. The drag
 * tests wrap paths with FileDrag and send the events straight to the edit, through Drag or with
 * actions and modifiers of their own, then compare acceptance and text. Expected paths are kept
 * relative to the fixture and completed with Path at the comparison.
 */
#include "PathEdit.h"
#include "GuiTest.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace {

// Text an edit holds before a drop. A refused drop must leave it as it is.
constexpr const char* kBefore = "before";

// A folder with files, folders and shortcuts of every kind.
class Fixture {
public:
    // Sets up the whole folder and records a failure in m_bValid instead of reporting it, since a
    // constructor cannot fail a test.
    Fixture() {
        for (const char* name : {"a.nif", "b.nif", "c.nif"}) {
            WriteFile(name, "NIF");
        }
        QDir root(m_dir.path());
        // The trailing m_bValid carries a failure of the three writes above into the new value;
        // without it this assignment would forget them.
        m_bValid = m_dir.isValid() && root.mkdir(QStringLiteral("textures")) &&
                   root.mkdir(QStringLiteral("my meshes")) &&
                   QFile::link(QStringLiteral("textures"), Path("to-textures")) &&
                   QFile::link(Path("textures"), Path("to-textures-absolute")) &&
                   QFile::link(QStringLiteral("to-textures"), Path("to-link")) &&
                   QFile::link(QStringLiteral("missing"), Path("broken")) && m_bValid;
        // The space in "my meshes" is written as %20, so the right folder is found only if the URL
        // is decoded.
        WriteFile("meshes.desktop", "[Desktop Entry]\nType=Link\nName=Meshes\nURL=" +
                                        QUrl::fromLocalFile(Path("my meshes")).toEncoded() + "\n");
        // The URL names a folder that exists, so the Type alone keeps this file from counting as a
        // shortcut.
        WriteFile("app.desktop", "[Desktop Entry]\nType=Application\nExec=true\nURL=" +
                                     QUrl::fromLocalFile(Path("textures")).toEncoded() + "\n");
        WriteFile("web.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.org/\n");
        // The main group has neither Type nor URL; a reader that ignores group headers would take
        // both from [Other].
        WriteFile("other-group.desktop",
                  "[Desktop Entry]\nName=x\n[Other]\nType=Link\nURL=file:///tmp\n");
        WriteFile("gone.desktop", "[Desktop Entry]\nType=Link\nURL=" +
                                      QUrl::fromLocalFile(Path("missing")).toEncoded() + "\n");
    }

    // Does not ask whether the file exists, so it also serves for names such as "missing".
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    bool IsValid() const { return m_bValid; }

private:
    // After a first failure the short circuit skips later writes, and m_bValid stays false. A
    // short write counts as a failure too.
    void WriteFile(const char* name, const QByteArray& content) {
        QFile file(Path(QString::fromLatin1(name)));
        m_bValid =
            m_bValid && file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    // Removes the folder with all its content when the fixture is destroyed, so paths from Path
    // are good for as long as the test object lives.
    QTemporaryDir m_dir;
    bool m_bValid = true;
};

// The caller owns the result. The order of the paths is kept, which matters because the first item
// decides a drop.
QMimeData* FileDrag(const QStringList& paths) {
    auto* mimeData = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls << QUrl::fromLocalFile(path);
    }
    mimeData->setUrls(urls);
    return mimeData;
}

// Offers a drag to the edit and ends it, as a drag from a file manager does; the application
// delivers the drop only to the widget that accepted the drag.
bool Drag(CPathEdit& edit, QMimeData* offered, bool drop) {
    // Takes ownership of the offered data. The events below hold a bare pointer to it, so it has
    // to outlive them.
    const std::unique_ptr<QMimeData> mimeData(offered);
    const QPoint centre = edit.rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, mimeData.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&edit, &enter);
    // Read before the drop or leave is sent: the result is the answer to the drag entering, not to
    // the drop.
    const bool accepted = enter.isAccepted();
    if (drop) {
        QDropEvent dropped(QPointF(centre), Qt::CopyAction, mimeData.get(), Qt::LeftButton,
                           Qt::NoModifier);
        QCoreApplication::sendEvent(&edit, &dropped);
    } else {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(&edit, &leave);
    }
    return accepted;
}

// Records what a page would see of its path edits.
class PageProbe : public QWidget {
public:
    // Keys that reached the page because the edit left them unhandled, in order of arrival.
    QList<int> m_keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { m_keys << event->key(); }
};

} // namespace

class TestPathEdit : public QObject {
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip the test functions, so a broken fixture is not mistaken
    // for a broken edit.
    void initTestCase() { QVERIFY(m_fixture.IsValid()); }
    void resolveShortcut_data();
    void resolveShortcut();
    void drop_data();
    void drop();
    void dragEnterAcceptsLocalFilesOnly();
    void dropIsNeverAMove_data();
    void dropIsNeverAMove();
    void enterIsReportedToParent();

private:
    Fixture m_fixture;
};

void TestPathEdit::resolveShortcut_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("target"); // relative to the fixture; empty: no shortcut
    // The link stores just "textures"; the answer must be completed with the folder that holds the
    // link.
    QTest::newRow("relative link") << "to-textures"
                                   << "textures";
    QTest::newRow("absolute link") << "to-textures-absolute"
                                   << "textures";
    // The stored target only: a link to a link is not followed further.
    QTest::newRow("link to a link") << "to-link"
                                    << "to-textures";
    // A missing target is still returned. Whether it exists is for the drop to find out.
    QTest::newRow("link to nothing") << "broken"
                                     << "missing";
    QTest::newRow("desktop link, percent-encoded") << "meshes.desktop"
                                                   << "my meshes";
    QTest::newRow("desktop link to nothing") << "gone.desktop"
                                             << "missing";
    QTest::newRow("desktop application") << "app.desktop" << QString();
    QTest::newRow("desktop link to the web") << "web.desktop" << QString();
    QTest::newRow("Type outside the main group") << "other-group.desktop" << QString();
    QTest::newRow("file") << "a.nif" << QString();
    QTest::newRow("folder") << "textures" << QString();
    QTest::newRow("missing") << "missing" << QString();
}

// An empty target is compared as an empty string and not passed to Path, which would turn it into
// the fixture's folder.
void TestPathEdit::resolveShortcut() {
    QFETCH(QString, name);
    QFETCH(QString, target);
    QCOMPARE(CPathEdit::ResolveShortcut(m_fixture.Path(name)),
             target.isEmpty() ? QString() : m_fixture.Path(target));
}

void TestPathEdit::drop_data() {
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("acceptDrops");
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("shown"); // relative to the fixture; empty: unchanged
    // The files are not in alphabetical order, which tells the first one dropped from the first
    // one by name.
    QTest::newRow("three files on a file edit")
        << false << true << QStringList{"b.nif", "a.nif", "c.nif"} << "b.nif";
    QTest::newRow("folder on a folder edit")
        << true << true << QStringList{"textures"} << "textures";
    QTest::newRow("file on a folder edit") << true << true << QStringList{"a.nif"} << QString();
    QTest::newRow("folder on a file edit") << false << true << QStringList{"textures"} << QString();
    // The second item would suit the edit, but the edit does not search on past the first.
    QTest::newRow("first item of the wrong kind")
        << true << true << QStringList{"a.nif", "textures"} << QString();
    QTest::newRow("link to a folder on a folder edit")
        << true << true << QStringList{"to-textures"} << "textures";
    QTest::newRow("desktop link on a folder edit")
        << true << true << QStringList{"meshes.desktop"} << "my meshes";
    // The shortcut leads to a folder, so the file edit refuses it, although the .desktop file
    // itself is a file.
    QTest::newRow("desktop link on a file edit")
        << false << true << QStringList{"meshes.desktop"} << QString();
    // An application entry is no shortcut and is therefore taken like any other file.
    QTest::newRow("other desktop file on a file edit")
        << false << true << QStringList{"app.desktop"} << "app.desktop";
    QTest::newRow("link whose target is gone")
        << true << true << QStringList{"broken"} << QString();
    // The .desktop file exists, yet the edit must not fall back to it when its target is missing.
    QTest::newRow("desktop link whose target is gone")
        << false << true << QStringList{"gone.desktop"} << QString();
    QTest::newRow("missing file") << false << true << QStringList{"missing"} << QString();
    QTest::newRow("edit without drops") << true << false << QStringList{"textures"} << QString();
}

void TestPathEdit::drop() {
    QFETCH(bool, folder);
    QFETCH(bool, acceptDrops);
    QFETCH(QStringList, dropped);
    QFETCH(QString, shown);
    QWidget page;
    auto* edit = new CPathEdit(&page, folder);
    edit->setAcceptDrops(acceptDrops);
    // Set before the spy is created, so that the spy counts changes made by the drop alone.
    edit->setText(QString::fromLatin1(kBefore));
    QSignalSpy changes(edit, &QLineEdit::textChanged);
    QStringList paths;
    for (const QString& name : dropped) {
        paths << m_fixture.Path(name);
    }
    Drag(*edit, FileDrag(paths), true);
    QCOMPARE(edit->text(), shown.isEmpty() ? QString::fromLatin1(kBefore) : m_fixture.Path(shown));
    // Exactly one change: clearing the old text and then inserting the path would give two.
    QCOMPARE(changes.count(), shown.isEmpty() ? 0 : 1);
}

void TestPathEdit::dragEnterAcceptsLocalFilesOnly() {
    CPathEdit edit;
    // Kind and existence are checked at the drop; the drag only asks for local files.
    QVERIFY(Drag(edit, FileDrag({m_fixture.Path("a.nif")}), false));
    QVERIFY(Drag(edit, FileDrag({m_fixture.Path("missing")}), false));
    // The text names an existing file, but as plain text and not as a file URL. An ordinary
    // QLineEdit would take such a drag.
    auto* text = new QMimeData;
    text->setText(m_fixture.Path("a.nif"));
    QVERIFY(!Drag(edit, text, false));
    auto* web = new QMimeData;
    web->setUrls({QUrl(QStringLiteral("https://example.org/a.nif"))});
    QVERIFY(!Drag(edit, web, false));
    edit.setAcceptDrops(false);
    QVERIFY(!Drag(edit, FileDrag({m_fixture.Path("a.nif")}), false));
}

// Together the rows fix the preference: copy if it is offered, else link, else refuse. A source
// told that its files were moved may delete them.
void TestPathEdit::dropIsNeverAMove_data() {
    QTest::addColumn<Qt::DropActions>("offered");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<Qt::DropAction>("taken"); // IgnoreAction: the drag is refused
    // Shift asks a file manager's drag for a move.
    QTest::newRow("move proposed, copy offered")
        << Qt::DropActions(Qt::CopyAction | Qt::MoveAction)
        << Qt::KeyboardModifiers(Qt::ShiftModifier) << Qt::CopyAction;
    QTest::newRow("move proposed, link offered")
        << Qt::DropActions(Qt::MoveAction | Qt::LinkAction)
        << Qt::KeyboardModifiers(Qt::ShiftModifier) << Qt::LinkAction;
    QTest::newRow("move only") << Qt::DropActions(Qt::MoveAction)
                               << Qt::KeyboardModifiers(Qt::NoModifier) << Qt::IgnoreAction;
    // Alt proposes a link, but copy is on offer as well and wins.
    QTest::newRow("link proposed") << Qt::DropActions(Qt::CopyAction | Qt::LinkAction)
                                   << Qt::KeyboardModifiers(Qt::AltModifier) << Qt::CopyAction;
}

void TestPathEdit::dropIsNeverAMove() {
    QFETCH(Qt::DropActions, offered);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(Qt::DropAction, taken);
    CPathEdit edit(nullptr, true);
    edit.setAcceptDrops(true);
    const std::unique_ptr<QMimeData> mimeData(FileDrag({m_fixture.Path("textures")}));
    const QPoint centre = edit.rect().center();
    QDragEnterEvent enter(centre, offered, mimeData.get(), Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(&edit, &enter);
    QCOMPARE(enter.isAccepted(), taken != Qt::IgnoreAction);
    // Sent even after a refused enter; the move-only row expects the drop to be left unaccepted
    // and the text empty.
    QDropEvent dropped(QPointF(centre), offered, mimeData.get(), Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(&edit, &dropped);
    QCOMPARE(dropped.isAccepted(), taken != Qt::IgnoreAction);
    if (taken != Qt::IgnoreAction) {
        // Both events must name the action, since the one in the drop is what the source gets to
        // hear as the outcome.
        QCOMPARE(enter.dropAction(), taken);
        QCOMPARE(dropped.dropAction(), taken);
        QCOMPARE(edit.text(), m_fixture.Path("textures"));
    } else {
        QVERIFY(edit.text().isEmpty());
    }
}

void TestPathEdit::enterIsReportedToParent() {
    PageProbe page;
    auto* edit = new CPathEdit(&page);
    // PathEntered carries this property, which is how a page tells its edits apart.
    edit->setProperty("controlId", 1028);
    page.show();
    QVERIFY(QTest::qWaitForWindowActive(&page));
    edit->setFocus();
    QSignalSpy returns(edit, &QLineEdit::returnPressed);
    QSignalSpy entered(edit, &CPathEdit::PathEntered);

    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
    // Queued, not direct: the page hears of it once events are served.
    QVERIFY(entered.isEmpty());
    // Serves the events posted to this edit, among them the two queued reports.
    QCoreApplication::sendPostedEvents(edit);
    QCOMPARE(entered.count(), 2);
    QCOMPARE(entered.at(0).at(0).toInt(), 1028);
    QCOMPARE(entered.at(1).at(0).toInt(), 1028);
    // The edit keeps Enter to itself: no returnPressed, and no key passed on that could press the
    // page's default button.
    QCOMPARE(returns.count(), 0);
    QVERIFY(page.m_keys.isEmpty());

    // Other keys are the edit's as usual, and what it leaves goes on to the page.
    QTest::keyClicks(edit, QStringLiteral("x"));
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(edit->text(), QStringLiteral("x"));
    QCOMPARE(page.m_keys, QList<int>{Qt::Key_Escape});
    QCoreApplication::sendPostedEvents(edit);
    QCOMPARE(entered.count(), 2);

    // Alt with a letter that no control takes does nothing; AltGr (Ctrl+Alt) still types.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_M, Qt::AltModifier);
    QTest::keyClick(edit, Qt::Key_7, Qt::AltModifier);
    QCOMPARE(edit->text(), QStringLiteral("x"));
    QCOMPARE(edit->selectedText(), QStringLiteral("x"));
    // Drops the selection and puts the cursor at the end, so that "@" is appended and does not
    // replace "x".
    QTest::keyClick(edit, Qt::Key_End);
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_At, QStringLiteral("@"),
                        Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(edit->text(), QStringLiteral("x@"));
}

VARNHOLD_GUI_TEST_MAIN(TestPathEdit)
#include "PathEditTest.moc"
