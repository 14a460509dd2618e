/*
 * Drives the texture list as a user would, with clicks and keys on a shown window, and compares
 * the cells afterwards. Open builds a fresh window for nearly every case and hands it over only
 * once it is active, because the edit cases depend on keyboard focus. Double-clicks on the Texture
 * column open an in-place editor; those on the Select column open a file dialog, which a
 * ModalAnswer object prepared beforehand answers. Table-driven cases vary the widths, the way an
 * edit ends, the prefix and the name filter.
 */
#include "GuiTest.h"

#include "ControlIds.h"
#include "ModalAnswer.h"
#include "TextureListCtrl.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>

#include <memory>

namespace {

// Three distinct entries, so a test can change one row and still prove that its neighbours kept
// their text. Several cases rely on row 1 having a row on either side.
const QStringList kPaths = {QStringLiteral("textures\\armor\\iron.dds"),
                            QStringLiteral("textures\\armor\\iron_n.dds"),
                            QStringLiteral("textures\\effects\\glow.tga")};

// A window with the list and, below it, another edit that can take the focus.
struct Host {
    QWidget window;
    CTextureListCtrl* list = nullptr;
    QLineEdit* other = nullptr;
};

// Builds the window with a margin of 10 on either side of the list, fills the list before the
// first show and waits for activation. Returns null when the window does not become active in
// time, so callers must check the result before using it.
std::unique_ptr<Host> Open(const QStringList& rows = kPaths, int listWidth = 380) {
    auto host = std::make_unique<Host>();
    host->window.resize(listWidth + 20, 360);
    host->list = new CTextureListCtrl(&host->window);
    host->list->setGeometry(10, 10, listWidth, 220);
    host->list->SetTextures(rows);
    host->other = new QLineEdit(&host->window);
    host->other->setGeometry(10, 300, 200, 24);
    host->window.show();
    host->window.activateWindow();
    if (!QTest::qWaitForWindowActive(&host->window)) {
        return nullptr;
    }
    return host;
}

// The point is in viewport coordinates, as visualRect gives them, so mouse events that use it must
// go to the viewport and not to the list itself.
QPoint CellCenter(CTextureListCtrl* list, int row, int column) {
    return list->visualRect(list->Model().index(row, column)).center();
}

// On a Select cell this returns only after the dialog has been closed, so the ModalAnswer has to
// exist before the call.
void DoubleClick(CTextureListCtrl* list, int row, int column) {
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, CellCenter(list, row, column));
}

QStringList Texts(const CTextureListCtrl* list) {
    QStringList texts;
    for (int row = 0; row < list->GetItemCount(); ++row) {
        texts.append(list->GetItemText(row));
    }
    return texts;
}

// How an edit is ended in the table-driven test.
enum class Ending { Enter, Escape, FocusElsewhere, ClickInList, Resize };

} // namespace

// Lets the test table store the enum in a column and QFETCH read it back. The macro has to stand
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Ending)

class TextureListCtrlTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;

    // An image file in a folder tree, as a game's textures lie.
    QString ImageFile(const QString& relative) {
        // The folders are made first, since opening a file for writing does not create them. The
        // file stays empty because the tests need just its name; an empty result tells the caller
        // that it could not be created.
        const QString path = m_files.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) ? path : QString();
    }

private slots:
    void headings() {
        auto host = Open();
        QVERIFY(host);
        const QStringList expected = {"Num", "Texture", "Select"};
        for (int column = 0; column < 3; ++column) {
            QCOMPARE(host->list->Model().headerData(column, Qt::Horizontal).toString(),
                     expected[column]);
        }
        for (int row = 0; row < kPaths.size(); ++row) {
            QCOMPARE(host->list->Model().index(row, 0).data().toString(), QString::number(row));
            QCOMPARE(host->list->Model().index(row, 1).data().toString(), kPaths[row]);
            QCOMPARE(host->list->Model().index(row, 2).data().toString(), QStringLiteral("..."));
        }
    }

    // The columns fill the client width from the first paint on, and after every size change,
    // also when a vertical scroll bar takes part of the width.
    void columnsFillClientWidth_data() {
        // 100 rows cannot fit the list height of 220, which brings up the vertical scroll bar; 3
        // rows can.
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("resizedWidth");
        QTest::newRow("few rows") << 3 << 380 << 500;
        QTest::newRow("narrow") << 3 << 200 << 150;
        QTest::newRow("rows beyond the height") << 100 << 380 << 420;
    }

    void columnsFillClientWidth() {
        QFETCH(int, rows);
        QFETCH(int, width);
        QFETCH(int, resizedWidth);
        QStringList texts;
        for (int row = 0; row < rows; ++row) {
            texts.append(QStringLiteral("textures\\t%1.dds").arg(row));
        }
        auto host = Open(texts, width);
        QVERIFY(host);
        CTextureListCtrl* list = host->list;
        // The first pass keeps the opening width and so checks the first layout; the second checks
        // the layout after a real size change.
        for (const int listWidth : {width, resizedWidth}) {
            list->resize(listWidth, list->height());
            QApplication::processEvents();
            const int client = list->viewport()->width();
            QCOMPARE(list->verticalScrollBar()->isVisible(), rows == 100);
            QCOMPARE(list->columnWidth(0), 40);
            // Num and Select have fixed widths of 40 and 50, and Texture takes what is left: a
            // viewport 370 wide leaves 280. The viewport width already excludes the scroll bar, so
            // the same sum holds for 100 rows.
            QCOMPARE(list->columnWidth(1), client - 90);
            QCOMPARE(list->columnWidth(2), 50);
            QCOMPARE(list->horizontalHeader()->length(), client);
        }
    }

    // Widths set before the list was ever shown, as on a page that is laid out hidden.
    void columnsFillWidthBeforeFirstShow() {
        QWidget window;
        window.resize(420, 300);
        auto* list = new CTextureListCtrl(&window);
        list->setGeometry(0, 0, 400, 200);
        list->SetTextures(kPaths);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Nothing resizes the list after the show, so these widths come from the first layout
        // alone.
        QCOMPARE(list->columnWidth(1), list->viewport()->width() - 90);
        QCOMPARE(list->horizontalHeader()->length(), list->viewport()->width());
    }

    // The expected text is that of row 1, the edited one. Escape is the one ending that restores
    // the old text; an empty text is a valid entry and is committed like any other.
    void endingAnEdit_data() {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        const QString old = kPaths[1];
        const QString typed = QStringLiteral("textures\\new\\steel.dds");
        QTest::newRow("Enter commits") << Ending::Enter << typed << typed;
        QTest::newRow("Enter commits an empty text") << Ending::Enter << QString() << QString();
        QTest::newRow("Escape keeps the old text") << Ending::Escape << typed << old;
        QTest::newRow("focus elsewhere commits") << Ending::FocusElsewhere << typed << typed;
        QTest::newRow("a click in the list commits") << Ending::ClickInList << typed << typed;
        QTest::newRow("a resize commits") << Ending::Resize << typed << typed;
    }

    void endingAnEdit() {
        QFETCH(Ending, ending);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        auto host = Open();
        QVERIFY(host);
        CTextureListCtrl* list = host->list;
        DoubleClick(list, 1, 1);
        QVERIFY(list->TextEditor());
        QLineEdit* editor = list->TextEditor();
        QCOMPARE(QApplication::focusWidget(), editor);
        QCOMPARE(editor->objectName(), QStringLiteral("idc%1").arg(IDC_INPLACE_EDIT));
        QCOMPARE(editor->property("controlId").toInt(), IDC_INPLACE_EDIT);
        QCOMPARE(editor->text(), kPaths[1]);
        QCOMPARE(editor->selectedText(), kPaths[1]);
        // The editor covers exactly the Texture cell: it starts where the Num column ends, at 40,
        // and is as wide as its column.
        QCOMPARE(editor->geometry().left(), list->columnWidth(0));
        QCOMPARE(editor->geometry().width(), list->columnWidth(1));
        QCOMPARE(list->EditedRow(), 1);
        QCOMPARE(list->EditedColumn(), 1);
        // The typed text replaces the selected old one.
        QTest::keyClick(editor, Qt::Key_Delete);
        // For the empty case this types nothing, and the Delete before it has already cleared the
        // selected text.
        QTest::keyClicks(editor, typed);
        switch (ending) {
        case Ending::Enter:
            QTest::keyClick(editor, Qt::Key_Return);
            break;
        case Ending::Escape:
            QTest::keyClick(editor, Qt::Key_Escape);
            break;
        case Ending::FocusElsewhere:
            QTest::mouseClick(host->other, Qt::LeftButton);
            break;
        case Ending::ClickInList:
            // The click lands on a Num cell of another row, which ends the edit without starting a
            // new one.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCenter(list, 2, 0));
            break;
        case Ending::Resize:
            list->resize(list->width() + 30, list->height());
            QApplication::processEvents();
            // The columns must be fitted to the new width even though an edit was open when the
            // resize came.
            QCOMPARE(list->columnWidth(1), list->viewport()->width() - 90);
            break;
        }
        // The editor may go away only after pending events are served, hence the wait. From here
        // on the checks ask the list and leave the editor pointer alone, as it may be dangling.
        QTRY_VERIFY(!list->TextEditor());
        // -1 for both row and column means that no edit is running.
        QCOMPARE(list->EditedRow(), -1);
        QCOMPARE(list->EditedColumn(), -1);
        QCOMPARE(list->GetItemText(1), expected);
        QCOMPARE(list->GetItemText(0), kPaths[0]);
        QCOMPARE(list->GetItemText(2), kPaths[2]);
    }

    // Tab leaves the editor like any control: the focus loss commits the edit, and no other
    // cell starts editing.
    void tabCommitsAndMovesOn() {
        auto host = Open();
        QVERIFY(host);
        DoubleClick(host->list, 0, 1);
        QVERIFY(host->list->TextEditor());
        // No Delete is needed first: the editor opens with its whole text selected, so the first
        // character replaces it.
        QTest::keyClicks(host->list->TextEditor(), QStringLiteral("a.dds"));
        QTest::keyClick(host->list->TextEditor(), Qt::Key_Tab);
        QTRY_VERIFY(!host->list->TextEditor());
        QCOMPARE(host->list->GetItemText(0), QStringLiteral("a.dds"));
        QCOMPARE(host->list->EditedRow(), -1);
    }

    // Characters that Latin-1 cannot carry never reach the editor or the cell.
    void editorTakesLatin1Only() {
        auto host = Open();
        QVERIFY(host);
        DoubleClick(host->list, 0, 1);
        QLineEdit* editor = host->list->TextEditor();
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Delete);
        // Typed one character at a time, as a keyboard layout delivers them.
        for (const QChar character : QString::fromUtf8("caf\u00e9\u0416\u20ac.dds")) {
            // Each event carries its character as text under an unknown key, so acceptance depends
            // on the text alone. Of the three non-ASCII characters, U+00E9 lies within Latin-1,
            // while U+0416 and U+20AC do not and must be dropped.
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(character),
                                Qt::NoModifier);
        }
        QCOMPARE(editor->text(), QString::fromUtf8("caf\u00e9.dds"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(host->list->GetItemText(0), QString::fromUtf8("caf\u00e9.dds"));
        // Setting a cell from code obeys the same limit, but refuses the whole text instead of
        // dropping characters: it returns false and the cell keeps what it had.
        QVERIFY(!host->list->SetItemText(0, QString::fromUtf8("\u0416.dds")));
        QCOMPARE(host->list->GetItemText(0), QString::fromUtf8("caf\u00e9.dds"));
    }

    // A double-click on a Num cell, or where no row is, commits a running edit and opens
    // nothing.
    void doubleClickOutsideTextureCells_data() {
        QTest::addColumn<bool>("belowRows");
        QTest::newRow("Num cell") << false;
        QTest::newRow("below the last row") << true;
    }

    void doubleClickOutsideTextureCells() {
        QFETCH(bool, belowRows);
        auto host = Open();
        QVERIFY(host);
        CTextureListCtrl* list = host->list;
        DoubleClick(list, 2, 1);
        QVERIFY(list->TextEditor());
        // End drops the selection, so the x is appended to the old path instead of replacing it.
        // The changed text then proves that the double-click committed the edit and did not cancel
        // it.
        QTest::keyClick(list->TextEditor(), Qt::Key_End);
        QTest::keyClicks(list->TextEditor(), QStringLiteral("x"));
        // Three rows leave free space at the bottom of the viewport, so 5 above its lower edge
        // hits no row.
        const QPoint point =
            belowRows ? QPoint(CellCenter(list, 2, 1).x(), list->viewport()->height() - 5)
                      : CellCenter(list, 0, 0);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, point);
        QTRY_VERIFY(!list->TextEditor());
        QCOMPARE(list->GetItemText(2), kPaths[2] + QStringLiteral("x"));
        // No file dialog may have opened either.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(Texts(list).mid(0, 2), kPaths.mid(0, 2));
    }

    // Enter and Escape with no edit running change nothing.
    void keysWithoutEdit() {
        auto host = Open();
        QVERIFY(host);
        host->list->setFocus();
        QTest::keyClick(host->list, Qt::Key_Return);
        QTest::keyClick(host->list, Qt::Key_Escape);
        // Delete is pressed as well, since it must not clear the current cell when no editor is
        // open.
        QTest::keyClick(host->list, Qt::Key_Delete);
        QCOMPARE(Texts(host->list), kPaths);
        QVERIFY(!host->list->TextEditor());
    }

    // A click on a heading sorts nothing: row i stays entry i.
    void headingClickKeepsOrder() {
        // The entries start in descending order, so an ascending sort by text would swap them and
        // be noticed.
        auto host = Open({QStringLiteral("z.dds"), QStringLiteral("a.dds")});
        QVERIFY(host);
        QHeaderView* header = host->list->horizontalHeader();
        for (int column = 0; column < 3; ++column) {
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        }
        QCOMPARE(Texts(host->list), QStringList({"z.dds", "a.dds"}));
        QCOMPARE(host->list->Model().index(0, 0).data().toString(), QStringLiteral("0"));
    }

    // The picked file's folders are dropped and the prefix put in front of its name as it is.
    void selectCellTakesPrefixAndName_data() {
        // No separator is added between prefix and name, so "textures" and "steel.dds" join to
        // "texturessteel.dds". The folder "armor" of the picked file appears in none of the
        // results.
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("expected");
        QTest::newRow("textures\\")
            << QStringLiteral("textures\\") << QStringLiteral("textures\\steel.dds");
        QTest::newRow("empty") << QString() << QStringLiteral("steel.dds");
        QTest::newRow("no trailing backslash")
            << QStringLiteral("textures") << QStringLiteral("texturessteel.dds");
    }

    void selectCellTakesPrefixAndName() {
        QFETCH(QString, prefix);
        QFETCH(QString, expected);
        const QString image = ImageFile(QStringLiteral("Data/textures/armor/steel.dds"));
        QVERIFY(!image.isEmpty());
        auto host = Open();
        QVERIFY(host);
        host->list->SetPrefix(prefix);
        QStringList filters;
        QString owner;
        // Runs while the dialog is open inside the double-click below. It copies what it needs
        // into the outer variables, because the dialog may no longer exist when the checks are
        // made.
        ModalAnswer answer([&](QWidget* box) {
            auto* dialog = qobject_cast<QFileDialog*>(box);
            QVERIFY(dialog);
            filters = dialog->nameFilters();
            owner = dialog->parentWidget() != nullptr
                        ? dialog->parentWidget()->metaObject()->className()
                        : QString();
            dialog->selectFile(image);
            // accept is protected in QFileDialog, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        DoubleClick(host->list, 1, 2);
        QVERIFY(answer.Answered());
        QCOMPARE(host->list->GetItemText(1), expected);
        QCOMPARE(host->list->GetItemText(0), kPaths[0]);
        QVERIFY(!host->list->TextEditor());
        QCOMPARE(owner, QStringLiteral("CTextureListCtrl"));
        // The order matters as well as the texts: imageDialogIgnoresCase picks filters by their
        // index in this list, 0, 1 and 6.
        QCOMPARE(filters, QStringList({"All Formats (*.dds *.tga *.jpg *.png *.bmp)",
                                       "Direct Draw Surface (*.dds)", "Targa (*.tga)",
                                       "JPEG (*.jpg)", "Portable Network Graphic (*.png)",
                                       "Bitmap (*.bmp)", "All Files (*)"}));
    }

    void cancelledPickKeepsCell() {
        auto host = Open();
        QVERIFY(host);
        host->list->SetPrefix(QStringLiteral("textures\\"));
        ModalAnswer answer([](QWidget* box) { qobject_cast<QDialog*>(box)->reject(); });
        DoubleClick(host->list, 2, 2);
        QVERIFY(answer.Answered());
        QCOMPARE(Texts(host->list), kPaths);
    }

    // The image dialog offers names whatever the case of their extension, as the game's file
    // system does; "All Files" offers names without a dot too.
    void imageDialogIgnoresCase_data() {
        // The first column is an index into the dialog's name filters. The offered names must be
        // listed in case-insensitive order, because the shown ones are sorted that way before the
        // comparison.
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("All Formats") << 0 << QStringList({"a.PNG", "chair.dds", "steel.DDS"});
        QTest::newRow("Direct Draw Surface") << 1 << QStringList({"chair.dds", "steel.DDS"});
        QTest::newRow("All Files")
            << 6 << QStringList({"a.PNG", "chair.dds", "Chair.NIF", "noext", "steel.DDS"});
    }

    void imageDialogIgnoresCase() {
        QFETCH(int, filter);
        QFETCH(QStringList, offered);
        QTemporaryDir folder;
        for (const char* name : {"steel.DDS", "chair.dds", "Chair.NIF", "a.PNG", "noext"}) {
            QFile file(folder.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        auto host = Open();
        QVERIFY(host);
        QStringList shown;
        bool listed = false;
        ModalAnswer answer([&](QWidget* box) {
            auto* dialog = qobject_cast<QFileDialog*>(box);
            dialog->setDirectory(folder.path());
            dialog->selectNameFilter(dialog->nameFilters().value(filter));
            // What the dialog's file list shows, once the folder is read.
            auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
            // The folder is read in the background, so the rows arrive late. The wait ends when
            // the expected number is there; on a timeout the names are still collected, the dialog
            // is still closed, and the check on listed fails afterwards.
            listed = QTest::qWaitFor(
                [&] { return view->model()->rowCount(view->rootIndex()) == offered.size(); });
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
                shown.append(view->model()->index(row, 0, view->rootIndex()).data().toString());
            }
            dialog->reject();
        });
        DoubleClick(host->list, 0, 2);
        QVERIFY(answer.Answered());
        QVERIFY(listed);
        // The view's own order is not under test, so the names are sorted before the comparison.
        shown.sort(Qt::CaseInsensitive);
        QCOMPARE(shown, offered);
        QCOMPARE(Texts(host->list), kPaths);
    }
};

VARNHOLD_GUI_TEST_MAIN(TextureListCtrlTest)
#include "TextureListCtrlTest.moc"
