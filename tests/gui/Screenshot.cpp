// Takes the README's pictures of the main window, one per tab, under a throwaway settings
// folder: varnhold_screenshot OUTPUT_FOLDER
#include "CheckPage.h"
#include "ControlIds.h"
#include "Log.h"
#include "MainDlg.h"
#include "MultiPage.h"
#include "PageAccess.h"
#include "PathEdit.h"
#include "RuleListCtrl.h"
#include "SinglePage.h"
#include "TabCtrl.h"
#include "TextureListCtrl.h"
#include "ToolApp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// The Single tab with a small model of its own listed, one path given anew.
void ListSampleModel(CMainDlg& window, const QString& folder) {
    QDir().mkpath(folder);
    const QString model = QDir(folder).filePath(QStringLiteral("chair01.nif"));
    // Oblivion's version, little-endian: a header with nothing that depends on path lengths.
    QByteArray bytes("Gamebryo File Format, Version 20.0.0.5\n");
    bytes.append(QByteArray("\x05\x00\x00\x14\x01", 5));
    for (const char* path :
         {"textures\\furniture\\middle\\chair01.dds", "textures\\furniture\\middle\\chair01_n.dds",
          "textures\\furniture\\middle\\cushion01.dds",
          "textures\\furniture\\middle\\cushion01_n.dds", "textures\\effects\\terrainnoise.dds"}) {
        bytes.append(QByteArray(24, '\0'));
        const auto length = static_cast<char>(qstrlen(path));
        bytes.append(length).append(QByteArray(3, '\0')).append(path);
    }
    bytes.append(QByteArray(24, '\0'));
    QFile file(model);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return;
    }
    file.close();
    auto* page = window.findChild<CSinglePage*>();
    GetDlgItemAs<CPathEdit>(page, IDC_SINGLE_SOURCE)->setText(model);
    GetDlgItemAs<CPathEdit>(page, IDC_SINGLE_DEST)
        ->setText(QDir(folder).filePath(QStringLiteral("chair01_upper.nif")));
    page->LoadTextureList();
    GetDlgItemAs<CTextureListCtrl>(page, IDC_SINGLE_LIST)
        ->SetItemText(2, QStringLiteral("textures\\furniture\\upper\\cushion01.dds"));
}

// Writes a model of its own with these texture paths.
bool WriteModel(const QString& path, std::initializer_list<const char*> textures) {
    // Oblivion's version, little-endian: a header with nothing that depends on path lengths.
    QByteArray bytes("Gamebryo File Format, Version 20.0.0.5\n");
    bytes.append(QByteArray("\x05\x00\x00\x14\x01", 5));
    for (const char* texture : textures) {
        bytes.append(QByteArray(24, '\0'));
        bytes.append(static_cast<char>(qstrlen(texture)))
            .append(QByteArray(3, '\0'))
            .append(texture);
    }
    bytes.append(QByteArray(24, '\0'));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The Multi tab after a run over a folder of small models of its own, with a few rules.
void RunSampleFolder(CMainDlg& window, const QString& folder) {
    const QDir models(folder);
    QDir().mkpath(models.filePath(QStringLiteral("clutter")));
    WriteModel(models.filePath(QStringLiteral("clutter/bowl01.nif")),
               {"textures\\clutter\\bowl01.tga", "textures\\clutter\\bowl01_n.tga"});
    WriteModel(models.filePath(QStringLiteral("clutter/candle01.nif")),
               {"textures\\clutter\\candle01.dds"});
    WriteModel(models.filePath(QStringLiteral("clutter/jug01.nif")),
               {"textures\\clutter\\jug01.tga", "textures\\effects\\terrainnoise.dds"});
    WriteModel(models.filePath(QStringLiteral("clutter/plate01.nif")),
               {"textures\\clutter\\plate01.tga"});
    auto* page = window.findChild<CMultiPage*>();
    PageAccess::Completion(*page).SetValue(0);
    GetDlgItemAs<CPathEdit>(page, IDC_MULTI_SOURCE)
        ->setText(models.filePath(QStringLiteral("clutter")));
    GetDlgItemAs<CPathEdit>(page, IDC_MULTI_DEST)
        ->setText(models.filePath(QStringLiteral("clutter_dds")));
    CRuleListModel& rules = page->RuleList()->Model();
    rules.AppendRow({QStringLiteral(".tga"), QStringLiteral(".dds"), QStringLiteral("End"), true});
    rules.AppendRow({QStringLiteral("textures\\clutter\\"),
                     QStringLiteral("textures\\clutter\\kitchen\\"), QStringLiteral("Beginning"),
                     true});
    rules.AppendRow(
        {QStringLiteral("_n"), QStringLiteral("_normal"), QStringLiteral("Anywhere"), false});
    // The question about the missing destination is answered beforehand, as "Do not show again."
    PageAccess::CreateFolder(*page).SetValue(0);
    page->OnStart();
}

// The Check tab after a run over a small Data folder of its own: models whose paths lead to
// loose textures, and some that lead nowhere.
void CheckSampleFolder(CMainDlg& window, const QString& folder) {
    const QDir data(folder);
    for (const char* sub : {"meshes/clutter", "meshes/furniture", "textures/clutter"}) {
        QDir().mkpath(data.filePath(QString::fromLatin1(sub)));
    }
    WriteModel(data.filePath(QStringLiteral("meshes/clutter/bowl01.nif")),
               {"textures\\clutter\\bowl01.dds", "textures\\clutter\\bowl01_n.dds"});
    WriteModel(data.filePath(QStringLiteral("meshes/clutter/jug01.nif")),
               {"Textures\\Clutter\\Jug01.dds", "textures\\effects\\terrainnoise.dds"});
    WriteModel(data.filePath(QStringLiteral("meshes/furniture/chair01.nif")),
               {"clutter\\bowl01.dds", "textures\\furniture\\chair01.dds"});
    for (const char* texture : {"textures/clutter/bowl01.dds", "textures/clutter/jug01.dds"}) {
        QFile file(data.filePath(QString::fromLatin1(texture)));
        if (file.open(QIODevice::WriteOnly)) {
            file.write("DDS ");
        }
    }
    auto* page = window.findChild<CCheckPage*>();
    GetDlgItemAs<CPathEdit>(page, IDC_CHECK_FOLDER)->setText(folder);
    page->OnStart();
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("WINEPREFIX", QFile::encodeName(home.filePath(QStringLiteral("wine"))));
    CToolApp app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    CMainDlg window(nullptr);
    window.show();
    RunSampleFolder(window, home.filePath(QStringLiteral("Oblivion/Data/meshes")));
    auto* tabs = window.findChild<CTabCtrl*>();
    QTimer::singleShot(300, &window, [&] {
        window.grab().save(out.filePath(QStringLiteral("main-window-multi.png")));
        tabs->SetCurSel(1);
        window.SelectPage(1);
        ListSampleModel(window, home.filePath(QStringLiteral("Oblivion/Data/meshes/furniture")));
        QTimer::singleShot(300, &window, [&] {
            window.grab().save(out.filePath(QStringLiteral("main-window-single.png")));
            tabs->SetCurSel(2);
            window.SelectPage(2);
            CheckSampleFolder(window, home.filePath(QStringLiteral("Check/Data")));
            QTimer::singleShot(300, &window, [&] {
                window.grab().save(out.filePath(QStringLiteral("main-window-check.png")));
                window.close();
            });
        });
    });
    window.exec();
    return 0;
}
