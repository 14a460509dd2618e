#include "GuiTest.h"

#include "CellToolTip.h"
#include "CheckListModel.h"
#include "CheckPage.h"
#include "ConfirmDlg.h"
#include "ControlIds.h"
#include "DataTree.h"
#include "LogEdit.h"
#include "MainDlg.h"
#include "Mo2Instance.h"
#include "ModalAnswer.h"
#include "PageAccess.h"
#include "PathEdit.h"
#include "RegValues.h"
#include "Registry.h"
#include "SinglePage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>
#include <QTreeView>

#include <functional>
#include <map>
#include <optional>

using namespace reg;

namespace {

constexpr char kKey[] = "Software\\Corvane\\Tarrow";

struct Window {
    Window() {
        window.show();
        // The third tab, after Multi and Single.
        window.SelectPage(2);
        page = window.findChild<CCheckPage*>();
        log = window.findChild<CLogEdit*>();
    }
    template <class T = QWidget> T* Item(int id) const { return GetDlgItemAs<T>(page, id); }
    void Click(int id) const { QTest::mouseClick(Item(id), Qt::LeftButton); }
    QString Log() const {
        QString text = log->WindowText() + log->PendingText();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return text;
    }
    // Each shown row as "model|index|path|status|found in", then its mod where that column shows,
    // then its fix.
    QStringList Rows() const {
        QStringList rows;
        const QAbstractItemModel* model = page->List()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model->columnCount(); ++column) {
                if (!page->List()->isColumnHidden(column)) {
                    cells.append(model->index(row, column).data().toString());
                }
            }
            rows.append(cells.join(QLatin1Char('|')));
        }
        return rows;
    }
    void DoubleClick(int row) const {
        QTreeView* list = page->List();
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        // A double-click as the system delivers it: a press, then the double-click event.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    // A click on a row, as the mouse gives it, with the keys held.
    void ClickRow(int row, Qt::KeyboardModifiers keys = {}) const {
        QTreeView* list = page->List();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, keys,
                          list->visualRect(list->model()->index(row, 0)).center());
    }

    CMainDlg window;
    CCheckPage* page = nullptr;
    CLogEdit* log = nullptr;
};

// Answers the next confirmation box with the button id and notes its text.
struct BoxAnswer {
    explicit BoxAnswer(int button)
        : answer([this, button](QWidget* widget) {
              auto* box = dynamic_cast<CConfirmDlg*>(widget);
              if (box == nullptr) {
                  return;
              }
              text = box->Text();
              GetDlgItemAs<QAbstractButton>(box, button)->click();
          }) {}
    QString text;
    ModalAnswer answer;
};

// A Data folder with a model per kind of fix; its rows with "Missing only":
//   0 meshes/a.nif 0 "wood\oak.dds"                           prefix
//   1 meshes/a.nif 1 "textures\nowhere.dds"                   no proposal
//   2 meshes/a.nif 2 "textures\stone\wall.tga"                twin
//   3 meshes/b.nif 0 "textures\old\iron.dds"                  moved
//   4 meshes/c.nif 0 "Oblivion\Data\textures\stone\wall.dds" junk
std::string FixModel(const std::vector<std::string>& paths) {
    std::string bytes = datatree::Gap();
    for (const std::string& path : paths) {
        bytes += datatree::Ref(path) + datatree::Gap();
    }
    return bytes;
}
const std::vector<std::string> kModelA{"wood\\oak.dds", "textures\\nowhere.dds",
                                       "textures\\stone\\wall.tga"};
const std::vector<std::string> kModelB{"textures\\old\\iron.dds"};
const std::vector<std::string> kModelC{"Oblivion\\Data\\textures\\stone\\wall.dds"};

void BuildFixData(const std::filesystem::path& data) {
    for (const char* texture : {"wood/oak.dds", "stone/wall.dds", "metal/iron.dds"}) {
        datatree::WriteFile(data / "textures" / texture, "DDS");
    }
    datatree::WriteFile(data / "meshes/a.nif", FixModel(kModelA));
    datatree::WriteFile(data / "meshes/b.nif", FixModel(kModelB));
    datatree::WriteFile(data / "meshes/c.nif", FixModel(kModelC));
}

// The files under folder, relative, in order, each with its bytes.
std::map<QString, std::string> FilesUnder(const QString& folder) {
    std::map<QString, std::string> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly)) {
            files[QDir(folder).relativeFilePath(file.fileName())] = file.readAll().toStdString();
        }
    }
    return files;
}

// What a Fix... met: where the picker started, the question and, as it came up, the log and
// whether Fix could be pressed.
struct FixSeen {
    bool picked = false;
    QString pickerStart;
    QString question; // empty when none came
    QString logAtQuestion;
    bool fixEnabledAtQuestion = true;
};

// Presses Fix... (with press) and answers the picker with folder (an empty one cancels it),
// then the question with answer.
FixSeen Fix(const Window& w, const QString& folder, int answer,
            const std::function<void()>& press = {}) {
    FixSeen seen;
    // Each operation clears the log; what the one before logged is shown first.
    if (!QTest::qWaitFor([&w] { return !w.log->HasPending(); })) {
        return seen;
    }
    std::optional<ModalAnswer> question;
    ModalAnswer picker([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr || dialog->objectName() != QLatin1String("BrowseForFolderDialog")) {
            return;
        }
        seen.picked = true;
        seen.pickerStart = dialog->directory().absolutePath();
        if (folder.isEmpty()) {
            dialog->reject();
            return;
        }
        question.emplace([&seen, &w, answer](QWidget* widget) {
            auto* box = dynamic_cast<CConfirmDlg*>(widget);
            if (box == nullptr) {
                return;
            }
            seen.question = box->Text();
            seen.logAtQuestion = w.Log();
            seen.fixEnabledAtQuestion = w.Item(IDC_CHECK_FIX)->isEnabled();
            GetDlgItemAs<QAbstractButton>(box, answer)->click();
        });
        dialog->setDirectory(folder);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    if (press) {
        press();
    } else {
        w.Click(IDC_CHECK_FIX);
    }
    // A mnemonic clicks a moment later: the fix is over once its picker was answered.
    static_cast<void>(QTest::qWaitFor([&picker] { return picker.Answered(); }));
    return seen;
}

} // namespace

class CheckPageTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        for (const char* sub : {"\\patterns", "\\check", ""}) {
            RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(kKey) + sub).c_str());
        }
        datatree::Build(Data().toStdString());
    }

    void runFillsTheListWithTheMissingPaths() {
        Window w;
        QCOMPARE(w.window.findChild<QWidget*>(QStringLiteral("CheckPage")), w.page);
        w.Item<CPathEdit>(IDC_CHECK_FOLDER)->setText(Data());
        QVERIFY(w.Item<QAbstractButton>(IDC_CHECK_MISSING_ONLY)->isChecked());
        w.Click(IDC_CHECK_START);
        const QStringList missing{
            "Meshes/Clutter/Farm/Bucket.NIF|1|textures\\clutter\\missing.dds|missing||",
            "Meshes/Clutter/Farm/Bucket.NIF|2|clutter\\rake.dds|prefixed|with textures\\ in "
            "front: Textures.bsa|textures\\clutter\\rake.dds (prefix)",
            "meshes/b.nif|1|TEXTURES\\NOWHERE.tga|missing||",
            "meshes/early.nif|1|textures\\after.dds|missing||",
            "Meshes.bsa:meshes\\inside.nif|1|textures\\inside_missing.dds|missing||",
        };
        QCOMPARE(w.Rows(), missing);
        QVERIFY2(w.Log().endsWith(QStringLiteral(
                     "Models: 5; texture paths: 10.\n"
                     "Missing: 4; found loose: 3; found in archives: 2; found with "
                     "\"textures\\\" in front: 1.\n"
                     "Scans that ended early at a length field that was not valid: 1; models "
                     "and archives that could not be read: 2.\n")),
                 qPrintable(w.Log()));
        // Every path when the box is cleared, the found ones with where they were found.
        w.Click(IDC_CHECK_MISSING_ONLY);
        QCOMPARE(w.Rows().size(), 10);
        QCOMPARE(w.Rows()[4],
                 QStringLiteral(
                     "meshes/b.nif|0|textures\\both.dds|loose|textures/both.dds, Textures.bsa|"));
        w.Click(IDC_CHECK_MISSING_ONLY);
        QCOMPARE(w.Rows(), missing);
    }

    // At the window's smallest size the list still fits its width: the index and the status
    // whole, the other columns sharing the rest, and a cell cut off shows its whole text as its
    // tool tip.
    void listFitsTheWindowAtItsMinimumSize() {
        Window w;
        w.window.resize(100, 100);
        QCOMPARE(w.window.frameGeometry().size(), QSize(428, 450));
        w.Item<CPathEdit>(IDC_CHECK_FOLDER)->setText(Data());
        w.Click(IDC_CHECK_MISSING_ONLY);
        w.Click(IDC_CHECK_START);
        QTreeView* list = w.page->List();
        const QAbstractItemModel* model = list->model();
        QCOMPARE(model->rowCount(), 10);
        int total = 0;
        for (int column = 0; column < model->columnCount(); ++column) {
            total += list->columnWidth(column);
        }
        for (const int shared :
             {CCheckListModel::ColModel, CCheckListModel::ColPath, CCheckListModel::ColFound}) {
            QVERIFY2(list->columnWidth(shared) >= 60, qPrintable(QString::number(shared)));
        }
        QCOMPARE(total, list->viewport()->width());
        int cut = 0;
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int column = 0; column < model->columnCount(); ++column) {
                const QModelIndex index = model->index(row, column);
                const QString tip = CutCellText(*list, index);
                if (column == CCheckListModel::ColIndex || column == CCheckListModel::ColStatus) {
                    QVERIFY2(tip.isEmpty(), qPrintable(tip));
                } else if (!tip.isEmpty()) {
                    QCOMPARE(tip, index.data().toString());
                    ++cut;
                }
            }
        }
        QVERIFY(cut > 0);
        // As the mouse resting on a cut cell shows it.
        const QModelIndex first = model->index(0, CCheckListModel::ColModel);
        QVERIFY(!CutCellText(*list, first).isEmpty());
        const QPoint at = list->visualRect(first).center();
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), first.data().toString());
    }

    // Find, then fix: a row opens its model in the Single tab with its paths listed; an
    // archived one is extracted to its loose path first, after the question.
    void doubleClickOpensOrExtractsTheModel() {
        Window w;
        auto* single = w.window.findChild<CSinglePage*>();
        // The model the Single tab shows now, listed, or nothing; the Check tab comes back.
        const auto opened = [&] {
            const QString shown =
                single->isVisible() && !PageAccess::Textures(*single).empty()
                    ? QFile::decodeName(
                          GetDlgItemAs<CPathEdit>(single, IDC_SINGLE_SOURCE)->Bytes().c_str())
                    : QString();
            w.window.SelectPage(2);
            return shown;
        };
        w.Item<CPathEdit>(IDC_CHECK_FOLDER)->setText(Data());
        w.Click(IDC_CHECK_START);
        w.DoubleClick(0);
        QCOMPARE(opened(), Data() + "/Meshes/Clutter/Farm/Bucket.NIF");
        QCOMPARE(
            QFile::decodeName(GetDlgItemAs<CPathEdit>(single, IDC_SINGLE_DEST)->Bytes().c_str()),
            Data() + "/Meshes/Clutter/Farm/Bucket.NIF");
        // The keyboard reaches it too: Enter on the current row.
        w.page->List()->setFocus();
        w.page->List()->setCurrentIndex(w.page->List()->model()->index(2, 0));
        QTest::keyClick(w.page->List(), Qt::Key_Return);
        QCOMPARE(opened(), Data() + "/meshes/b.nif");

        const QString loose = Data() + "/meshes/inside.nif";
        {
            BoxAnswer no(IDNO);
            w.DoubleClick(4);
            QVERIFY(no.answer.Answered());
            QVERIFY(no.text.contains(QStringLiteral("Extract it to ") + loose));
        }
        QCOMPARE(opened(), QString());
        QVERIFY(!QFile::exists(loose));
        {
            BoxAnswer yes(IDYES);
            w.DoubleClick(4);
            QVERIFY(yes.answer.Answered());
        }
        QCOMPARE(opened(), loose);
        QFile extracted(loose);
        QVERIFY(extracted.open(QIODevice::ReadOnly));
        QCOMPARE(extracted.readAll().toStdString(), datatree::ArchivedModel());
        // Once it is loose, it is opened as it stands, after asking: never written over.
        {
            BoxAnswer yes(IDYES);
            w.DoubleClick(4);
            QVERIFY(yes.answer.Answered());
            QVERIFY(yes.text.contains(QStringLiteral("exists as a loose file already")));
        }
        QCOMPARE(opened(), loose);
    }

    // A Mod Organizer 2 instance as the folder: the models the profile shows, each with its
    // mod, opened from the mod's folder where it lies.
    void instanceRowsNameTheirModAndOpenFromIt() {
        const std::string model = datatree::Gap() + datatree::Ref("textures\\oak.dds") +
                                  datatree::Gap() + datatree::Ref("textures\\low.dds") +
                                  datatree::Gap();
        mo2::Spec spec;
        spec.mods = {{"+Better Chairs", {{"meshes/chair.nif", model}}},
                     {"+Lower",
                      {{"meshes/chair.nif",
                        datatree::Gap() + datatree::Ref("textures\\hidden.dds") + datatree::Gap()},
                       {"textures/low.dds", "DDS"}}}};
        const std::filesystem::path root = m_dir.filePath(QStringLiteral("mo2")).toStdString();
        const QString instance = QString::fromStdString(mo2::WriteInstance(root, spec).string());
        Window w;
        QVERIFY(w.page->List()->isColumnHidden(CCheckListModel::ColMod));
        w.Item<CPathEdit>(IDC_CHECK_FOLDER)->setText(instance);
        w.Click(IDC_CHECK_START);
        QCOMPARE(w.Rows(),
                 QStringList{"meshes/chair.nif|0|textures\\oak.dds|missing||Better Chairs|"});
        w.Click(IDC_CHECK_MISSING_ONLY);
        QCOMPARE(w.Rows()[1], QStringLiteral("meshes/chair.nif|1|textures\\low.dds|loose|"
                                             "Lower:textures/low.dds|Better Chairs|"));
        auto* single = w.window.findChild<CSinglePage*>();
        w.DoubleClick(0);
        QTRY_VERIFY(single->isVisible());
        QCOMPARE(
            QFile::decodeName(GetDlgItemAs<CPathEdit>(single, IDC_SINGLE_SOURCE)->Bytes().c_str()),
            instance + "/mods/Better Chairs/meshes/chair.nif");
        w.window.SelectPage(2);
        // The Profile drop-down lists the instance's profiles, the selected one current; the
        // keyboard picks another, and the check goes over it.
        auto* profile = w.Item<QComboBox>(IDC_CHECK_PROFILE);
        QVERIFY(profile->isEnabled());
        QCOMPARE(profile->currentText(), QStringLiteral("Default"));
        WriteText(root / "instance/profiles/Other/modlist.txt", "+Lower\r\n");
        w.Item<CPathEdit>(IDC_CHECK_FOLDER)->setText(instance + "/");
        QCOMPARE(profile->count(), 2);
        profile->setFocus();
        QTest::keyClick(profile, Qt::Key_Down);
        QCOMPARE(profile->currentText(), QStringLiteral("Other"));
        w.Click(IDC_CHECK_START);
        QCOMPARE(w.Rows(), QStringList{"meshes/chair.nif|0|textures\\hidden.dds|missing||Lower|"});
        // The choice is kept under the page's key, and the next window takes it up.
        {
            HKEY key = nullptr;
            QCOMPARE(RegOpenKeyA(HKEY_CURRENT_USER, (std::string(kKey) + "\\check").c_str(), &key),
                     ERROR_SUCCESS);
            std::string stored;
            QVERIFY(QueryString(key, "profile", stored));
            RegCloseKey(key);
            QCOMPARE(stored, std::string("Other"));
            Window again;
            QCOMPARE(again.Item<QComboBox>(IDC_CHECK_PROFILE)->currentText(),
                     QStringLiteral("Other"));
        }
        w.window.SelectPage(2);
        // A plain Data folder again: no Mod column.
        w.Item<CPathEdit>(IDC_CHECK_FOLDER)->setText(Data());
        w.Click(IDC_CHECK_START);
        QVERIFY(w.page->List()->isColumnHidden(CCheckListModel::ColMod));
        QVERIFY(!profile->isEnabled());
    }

    // An archived model's loose path is looked up as the game looks it up, folder by folder
    // without regard to case: a loose file in another case is offered as it stands, and a new
    // one goes into the folders that exist, as they are spelled, never into a second tree.
    void looseFilesAreFoundInAnyCase() {
        const QString data = m_dir.filePath(QStringLiteral("Cased/Data"));
        const std::string model =
            datatree::Gap() + datatree::Ref("textures\\nowhere.dds") + datatree::Gap();
        datatree::WriteFile((data + "/Meshes/BSA/Chair2.NIF").toStdString(), model);
        datatree::WriteFile((data + "/Meshes.bsa").toStdString(),
                            bsa::Write({{"meshes\\bsa\\chair2.nif", model, false},
                                        {"meshes\\bsa\\stool.nif", model, false}})
                                .Text());
        Window w;
        auto* single = w.window.findChild<CSinglePage*>();
        w.Item<CPathEdit>(IDC_CHECK_FOLDER)->setText(data);
        w.Click(IDC_CHECK_START);
        const QStringList rows = w.Rows();
        const auto rowOf = [&rows](const QString& model) {
            for (int row = 0; row < rows.size(); ++row) {
                if (rows[row].startsWith(model + QLatin1Char('|'))) {
                    return row;
                }
            }
            return -1;
        };
        const auto opened = [&] {
            const QString shown = GetDlgItemAs<CPathEdit>(single, IDC_SINGLE_SOURCE)->text();
            w.window.SelectPage(2);
            return shown;
        };
        {
            BoxAnswer yes(IDYES);
            w.DoubleClick(rowOf(QStringLiteral("Meshes.bsa:meshes\\bsa\\chair2.nif")));
            QVERIFY(yes.answer.Answered());
            QVERIFY2(yes.text.contains(QStringLiteral("exists as a loose file already:\r\n") +
                                       data + QStringLiteral("/Meshes/BSA/Chair2.NIF")),
                     qPrintable(yes.text));
        }
        QCOMPARE(opened(), data + QStringLiteral("/Meshes/BSA/Chair2.NIF"));
        {
            BoxAnswer yes(IDYES);
            w.DoubleClick(rowOf(QStringLiteral("Meshes.bsa:meshes\\bsa\\stool.nif")));
            QVERIFY(yes.answer.Answered());
            QVERIFY2(yes.text.contains(QStringLiteral("Extract it to ") + data +
                                       QStringLiteral("/Meshes/BSA/stool.nif")),
                     qPrintable(yes.text));
        }
        QCOMPARE(opened(), data + QStringLiteral("/Meshes/BSA/stool.nif"));
        QVERIFY(QFile::exists(data + QStringLiteral("/Meshes/BSA/stool.nif")));
        QCOMPARE(QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{"Meshes", "Meshes.bsa"}));
    }

    // The questions before opening an archived model are asked as the other questions are:
    // "Do not show again." starts unticked and, ticked with Yes, is kept under the page's key;
    // the box is as tall as its message, however the path in it wraps.
    void questionsAreAskedAsTheOthersAre() {
        const QString data = m_dir.filePath(QStringLiteral("AFolderWithARatherLongNameForWrapping/"
                                                           "AndAnotherOneBelowItAsLong/Data"));
        datatree::Build(data.toStdString());
        Window w;
        w.Item<CPathEdit>(IDC_CHECK_FOLDER)->setText(data);
        w.Click(IDC_CHECK_START);
        const QString loose = data + QStringLiteral("/meshes/inside.nif");
        bool unticked = false;
        bool fits = false;
        ModalAnswer tickAndYes([&](QWidget* box) {
            auto* check = GetDlgItemAs<QAbstractButton>(box, IDC_CONFIRM_SHOWAGAIN);
            auto* message = GetDlgItemAs<QLabel>(box, IDC_CONFIRM_MESSAGE);
            unticked = !check->isChecked();
            const QRect needed = message->fontMetrics().boundingRect(
                QRect(0, 0, message->width(), 10000), Qt::TextWordWrap, message->text());
            fits = needed.width() <= message->width() && needed.height() <= message->height() &&
                   message->geometry().bottom() < check->y() &&
                   check->geometry().bottom() < GetDlgItem(box, IDYES)->y() &&
                   GetDlgItem(box, IDYES)->geometry().bottom() < box->height();
            // On its box, where a click ticks it.
            QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
            QTest::mouseClick(GetDlgItem(box, IDYES), Qt::LeftButton);
        });
        w.DoubleClick(4);
        QVERIFY(tickAndYes.Answered());
        QVERIFY(unticked);
        QVERIFY(fits);
        QVERIFY(QFile::exists(loose));
        w.window.SelectPage(2);
        w.window.SaveSettings();
        HKEY key = nullptr;
        QCOMPARE(RegOpenKeyA(HKEY_CURRENT_USER, (std::string(kKey) + "\\check").c_str(), &key),
                 ERROR_SUCCESS);
        uint32_t extract = 1;
        QVERIFY(QueryDword(key, "extract_warn", extract));
        RegCloseKey(key);
        QCOMPARE(extract, 0u);
        // The other question is still asked, unticked; No leaves it on.
        {
            bool otherUnticked = false;
            ModalAnswer no([&](QWidget* box) {
                otherUnticked =
                    !GetDlgItemAs<QAbstractButton>(box, IDC_CONFIRM_SHOWAGAIN)->isChecked();
                QTest::mouseClick(GetDlgItem(box, IDNO), Qt::LeftButton);
            });
            w.DoubleClick(4);
            QVERIFY(no.Answered());
            QVERIFY(otherUnticked);
            QCOMPARE(PageAccess::OpenLoose(*w.page).Value(), 1u);
        }
        // The extraction is no longer asked about.
        QVERIFY(QFile::remove(loose));
        ModalAnswer none([](QWidget* box) { box->close(); }, std::chrono::milliseconds(300));
        w.DoubleClick(4);
        QTest::qWait(350);
        QVERIFY(!none.Answered());
        QVERIFY(QFile::exists(loose));
    }

    // A run that fails says why, as the command line does on standard error.
    void aFailedRunGivesItsReason() {
        Window w;
        const QString file = Data() + QStringLiteral("/Textures.bsa");
        w.Item<CPathEdit>(IDC_CHECK_FOLDER)->setText(file);
        w.Click(IDC_CHECK_START);
        QCOMPARE(w.Log(), QStringLiteral("Folder \"") + file +
                              QStringLiteral("\" could not be listed!\n") + file +
                              QStringLiteral(": Not a directory\n"));
        QVERIFY(w.Rows().isEmpty());
    }

    void settingsLiveUnderTheirOwnKey() {
        {
            Window w;
            w.window.LoadSettings();
            w.Item<CPathEdit>(IDC_CHECK_FOLDER)->setText(Data());
            w.Click(IDC_CHECK_MISSING_ONLY);
            w.window.SaveSettings();
        }
        HKEY key = nullptr;
        QCOMPARE(RegOpenKeyA(HKEY_CURRENT_USER, (std::string(kKey) + "\\check").c_str(), &key),
                 ERROR_SUCCESS);
        std::string folder;
        uint32_t missingOnly = 1;
        QVERIFY(QueryString(key, "data_dir", folder));
        QVERIFY(QueryDword(key, "missing_only", missingOnly));
        RegCloseKey(key);
        QCOMPARE(QString::fromStdString(folder), Data());
        QCOMPARE(missingOnly, 0u);
        Window again;
        again.window.LoadSettings();
        QCOMPARE(again.Item<CPathEdit>(IDC_CHECK_FOLDER)->text(), Data());
        QVERIFY(!again.Item<QAbstractButton>(IDC_CHECK_MISSING_ONLY)->isChecked());
    }

    // The rows picked as in a file manager, Fix..., the plan in the log, and Yes writes exactly
    // the proposals of those rows into the folder, every other byte as it was.
    void fixWritesTheSelectedRowsProposals() {
        const QString data = m_dir.filePath(QStringLiteral("Fix/Data"));
        const QString out = m_dir.filePath(QStringLiteral("Fixed"));
        BuildFixData(data.toStdString());
        QVERIFY(QDir().mkpath(out));
        Window w;
        w.Item<CPathEdit>(IDC_CHECK_FOLDER)->setText(data);
        w.Click(IDC_CHECK_START);
        QCOMPARE(w.Rows().size(), 5);
        w.ClickRow(0);
        w.ClickRow(1, Qt::ControlModifier);
        w.ClickRow(3, Qt::ControlModifier);
        const FixSeen seen = Fix(w, out, IDYES);
        QVERIFY(seen.picked);
        QCOMPARE(seen.question, QStringLiteral("Write 2 models with 2 fixed paths to ") + out +
                                    QStringLiteral("?"));
        QCOMPARE(seen.logAtQuestion,
                 QStringLiteral("meshes/a.nif\n"
                                "  wood\\oak.dds => textures\\wood\\oak.dds\n"
                                "meshes/b.nif\n"
                                "  textures\\old\\iron.dds => textures\\metal\\iron.dds\n"
                                "Models to write: 2; paths fixed: 2; paths left without a "
                                "proposal: 1; models left out: 0.\n"));
        QVERIFY(!seen.fixEnabledAtQuestion);
        const std::map<QString, std::string> written{
            {"meshes/a.nif", FixModel({"textures\\wood\\oak.dds", kModelA[1], kModelA[2]})},
            {"meshes/b.nif", FixModel({"textures\\metal\\iron.dds"})},
        };
        QCOMPARE(FilesUnder(out), written);
        QVERIFY2(w.Log().endsWith(QStringLiteral("Models written: 2; paths fixed: 2; paths left "
                                                 "without a proposal: 1; models left out: 0.\n")),
                 qPrintable(w.Log()));
        QCOMPARE(FilesUnder(data).at("meshes/a.nif"), FixModel(kModelA));
        QVERIFY(w.Item(IDC_CHECK_FIX)->isEnabled());
    }

    // Without a selection every row takes part; No writes nothing. The keyboard reaches the
    // button: Tab after "Missing only", and its mnemonic. The folder is kept, and the next
    // picker starts there; a picker cancelled leaves the log as it was. The list's label
    // reaches the list.
    void fixWithoutSelectionTakesEveryRowAndNoWritesNothing() {
        const QString data = m_dir.filePath(QStringLiteral("Fix/Data"));
        const QString out = m_dir.filePath(QStringLiteral("Fixed"));
        BuildFixData(data.toStdString());
        QVERIFY(QDir().mkpath(out));
        {
            Window w;
            w.Item<CPathEdit>(IDC_CHECK_FOLDER)->setText(data);
            w.Click(IDC_CHECK_START);
            QWidget* missingOnly = w.Item(IDC_CHECK_MISSING_ONLY);
            missingOnly->setFocus();
            QTest::keyClick(missingOnly, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), w.Item(IDC_CHECK_FIX));
            QCOMPARE(w.Item(IDC_CHECK_FIX)->accessibleName(), QStringLiteral("Fix"));
            QVERIFY(QTest::qWaitForWindowActive(&w.window));
            // The list's label reaches the list, past the profile box between them.
            QTest::keyClick(&w.window, Qt::Key_P, Qt::AltModifier);
            QCOMPARE(QApplication::focusWidget(), w.Item(IDC_CHECK_LIST));
            const FixSeen seen =
                Fix(w, out, IDNO, [&] { QTest::keyClick(&w.window, Qt::Key_F, Qt::AltModifier); });
            QCOMPARE(seen.question, QStringLiteral("Write 3 models with 4 fixed paths to ") + out +
                                        QStringLiteral("?"));
            QVERIFY(seen.logAtQuestion.endsWith(
                QStringLiteral("Models to write: 3; paths fixed: 4; paths left without a "
                               "proposal: 1; models left out: 0.\n")));
            QVERIFY(seen.logAtQuestion.contains(
                QStringLiteral("meshes/c.nif\n  Oblivion\\Data\\textures\\stone\\wall.dds => "
                               "textures\\stone\\wall.dds\n")));
            QCOMPARE(w.Log(), seen.logAtQuestion + QStringLiteral("Nothing written.\n"));
            QVERIFY(FilesUnder(out).empty());
        }
        HKEY key = nullptr;
        QCOMPARE(RegOpenKeyA(HKEY_CURRENT_USER, (std::string(kKey) + "\\check").c_str(), &key),
                 ERROR_SUCCESS);
        std::string stored;
        QVERIFY(QueryString(key, "fix_dir", stored));
        RegCloseKey(key);
        QCOMPARE(QString::fromStdString(stored), out);
        Window again;
        again.Click(IDC_CHECK_START);
        const QString log = again.Log();
        const FixSeen cancelled = Fix(again, QString(), IDYES);
        QVERIFY(cancelled.picked);
        QCOMPARE(cancelled.pickerStart, out);
        QCOMPARE(again.Log(), log);
        QVERIFY(FilesUnder(out).empty());
    }

    // A folder the game or the check would read is refused, saying why: the Data folder and
    // what lies in it, and over an instance every mod of its profile; a new mod folder of the
    // instance, which no profile loads yet, takes the fixes.
    void fixFolderTheGameReadsIsRefused() {
        const QString data = m_dir.filePath(QStringLiteral("Fix/Data"));
        BuildFixData(data.toStdString());
        const QString inside = data + QStringLiteral("/fixes");
        QVERIFY(QDir().mkpath(inside));
        {
            Window w;
            w.Item<CPathEdit>(IDC_CHECK_FOLDER)->setText(data);
            w.Click(IDC_CHECK_START);
            for (const QString& folder : {data, inside}) {
                const FixSeen seen = Fix(w, folder, IDYES);
                QVERIFY(seen.picked);
                QCOMPARE(seen.question, QString());
                QCOMPARE(w.Log(), QStringLiteral("The fixes cannot go to \"") + folder +
                                      QStringLiteral("\": it is the Data folder or lies inside "
                                                     "it, so the fixed models would become part "
                                                     "of what they fix.\n"));
            }
            QCOMPARE(FilesUnder(inside).size(), 0u);
        }
        mo2::Spec spec;
        spec.mods = {{"+Better Chairs", {{"meshes/chair.nif", FixModel(kModelB)}}}};
        spec.data = {{"textures/metal/iron.dds", "DDS"}};
        const std::filesystem::path root = m_dir.filePath(QStringLiteral("mo2")).toStdString();
        const QString instance = QString::fromStdString(mo2::WriteInstance(root, spec).string());
        const QString mod = instance + QStringLiteral("/mods/Better Chairs/meshes");
        const QString fresh = instance + QStringLiteral("/mods/Chair Fixes");
        QVERIFY(QDir().mkpath(fresh));
        Window w;
        w.Item<CPathEdit>(IDC_CHECK_FOLDER)->setText(instance);
        w.Click(IDC_CHECK_START);
        QCOMPARE(Fix(w, mod, IDYES).question, QString());
        QCOMPARE(w.Log(), QStringLiteral("The fixes cannot go to \"") + mod +
                              QStringLiteral("\": it lies inside the mod \"Better Chairs\" of "
                                             "the profile, so the fixed models would become "
                                             "part of what they fix.\n"));
        const QString gameData = QString::fromStdString((root / "game/Data").string());
        QVERIFY(Fix(w, gameData, IDYES).question.isEmpty());
        QVERIFY(w.Log().contains(QStringLiteral("it is the Data folder or lies inside it")));
        const FixSeen accepted = Fix(w, fresh, IDYES);
        QCOMPARE(accepted.question, QStringLiteral("Write 1 model with 1 fixed path to ") + fresh +
                                        QStringLiteral("?"));
        const std::map<QString, std::string> written{
            {"meshes/chair.nif", FixModel({"textures\\metal\\iron.dds"})}};
        QCOMPARE(FilesUnder(fresh), written);
    }

    // Fix... can be pressed while the rows it would go over have a proposal, after a check that
    // completed, and while nothing runs.
    void fixButtonFollowsTheRows() {
        const QString data = m_dir.filePath(QStringLiteral("Fix/Data"));
        BuildFixData(data.toStdString());
        Window w;
        QWidget* fix = w.Item(IDC_CHECK_FIX);
        QVERIFY(!fix->isEnabled());
        w.Item<CPathEdit>(IDC_CHECK_FOLDER)->setText(data);
        w.Click(IDC_CHECK_START);
        QVERIFY(fix->isEnabled());
        // Row 1 alone has no proposal; Shift with the keyboard takes row 2 in.
        w.ClickRow(1);
        QVERIFY(!fix->isEnabled());
        QTest::keyClick(w.page->List(), Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(w.page->List()->selectionModel()->selectedRows().size(), 2);
        QVERIFY(fix->isEnabled());
        w.ClickRow(1, Qt::ControlModifier);
        w.ClickRow(2, Qt::ControlModifier);
        QVERIFY(w.page->List()->selectionModel()->selection().isEmpty());
        QVERIFY(fix->isEnabled());
        QTest::keyClick(w.page->List(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(w.page->List()->selectionModel()->selectedRows().size(), 5);
        QVERIFY(fix->isEnabled());
        // A folder whose paths have no proposal, and a check that failed.
        const QString plain = m_dir.filePath(QStringLiteral("Plain/Data"));
        datatree::WriteFile((plain + "/meshes/a.nif").toStdString(),
                            FixModel({"textures\\nowhere.dds"}));
        w.Item<CPathEdit>(IDC_CHECK_FOLDER)->setText(plain);
        w.Click(IDC_CHECK_START);
        QCOMPARE(w.Rows().size(), 1);
        QVERIFY(!fix->isEnabled());
        w.Item<CPathEdit>(IDC_CHECK_FOLDER)->setText(data);
        w.Click(IDC_CHECK_START);
        QVERIFY(fix->isEnabled());
        w.Item<CPathEdit>(IDC_CHECK_FOLDER)->setText(data + QStringLiteral("/meshes/a.nif"));
        w.Click(IDC_CHECK_START);
        QVERIFY(!fix->isEnabled());
    }

private:
    QString Data() const { return m_dir.filePath(QStringLiteral("Data")); }

    QTemporaryDir m_dir;
};

VARNHOLD_GUI_TEST_MAIN(CheckPageTest)
#include "CheckPageTest.moc"
