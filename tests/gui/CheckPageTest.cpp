#include "GuiTest.h"

#include "CheckPage.h"
#include "ConfirmDlg.h"
#include "ControlIds.h"
#include "DataTree.h"
#include "LogEdit.h"
#include "MainDlg.h"
#include "ModalAnswer.h"
#include "PathEdit.h"
#include "RegValues.h"
#include "Registry.h"
#include "SinglePage.h"

#include <QAbstractButton>
#include <QDir>
#include <QTreeView>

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
        QString text = log->WindowText() + log->m_strPending;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return text;
    }
    // Each shown row as "model|index|path|found".
    QStringList Rows() const {
        QStringList rows;
        const QAbstractItemModel* model = page->List()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model->columnCount(); ++column) {
                cells.append(model->index(row, column).data().toString());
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
              text = box->m_strText;
              GetDlgItemAs<QAbstractButton>(box, button)->click();
          }) {}
    QString text;
    ModalAnswer answer;
};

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
            "Meshes/Clutter/Farm/Bucket.NIF|1|textures\\clutter\\missing.dds|missing",
            "Meshes/Clutter/Farm/Bucket.NIF|2|clutter\\rake.dds|with textures\\ in front: "
            "Textures.bsa",
            "meshes/b.nif|1|TEXTURES\\NOWHERE.tga|missing",
            "meshes/early.nif|1|textures\\after.dds|missing",
            "Meshes.bsa:meshes\\inside.nif|1|textures\\inside_missing.dds|missing",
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
        QCOMPARE(
            w.Rows()[4],
            QStringLiteral("meshes/b.nif|0|textures\\both.dds|textures/both.dds, Textures.bsa"));
        w.Click(IDC_CHECK_MISSING_ONLY);
        QCOMPARE(w.Rows(), missing);
    }

    // Find, then fix: a row opens its model in the Single tab with its paths listed; an
    // archived one is extracted to its loose path first, after the question.
    void doubleClickOpensOrExtractsTheModel() {
        Window w;
        auto* single = w.window.findChild<CSinglePage*>();
        // The model the Single tab shows now, listed, or nothing; the Check tab comes back.
        const auto opened = [&] {
            const QString shown = single->isVisible() && !single->m_textures.empty()
                                      ? QFile::decodeName(single->m_editSource->Bytes().c_str())
                                      : QString();
            w.window.SelectPage(2);
            return shown;
        };
        w.Item<CPathEdit>(IDC_CHECK_FOLDER)->setText(Data());
        w.Click(IDC_CHECK_START);
        w.DoubleClick(0);
        QCOMPARE(opened(), Data() + "/Meshes/Clutter/Farm/Bucket.NIF");
        QCOMPARE(QFile::decodeName(single->m_editDest->Bytes().c_str()),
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

private:
    QString Data() const { return m_dir.filePath(QStringLiteral("Data")); }

    QTemporaryDir m_dir;
};

VARNHOLD_GUI_TEST_MAIN(CheckPageTest)
#include "CheckPageTest.moc"
