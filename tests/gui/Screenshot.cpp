// Takes the README's pictures of the main window, one per tab, under a throwaway settings
// folder: varnhold_screenshot OUTPUT_FOLDER
#include "Log.h"
#include "MainDlg.h"
#include "TabCtrl.h"
#include "ToolApp.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("WINEPREFIX", QFile::encodeName(home.filePath(QStringLiteral("wine"))));
    CToolApp app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    CMainDlg window(nullptr);
    window.show();
    LogPrintf("Reading file.\nSearching for textures.\nOperation completed successfully.\n");
    auto* tabs = window.findChild<CTabCtrl*>();
    QTimer::singleShot(300, &window, [&] {
        window.grab().save(out.filePath(QStringLiteral("main-window-multi.png")));
        tabs->SetCurSel(1);
        window.SelectPage(1);
        QTimer::singleShot(300, &window, [&] {
            window.grab().save(out.filePath(QStringLiteral("main-window-single.png")));
            window.close();
        });
    });
    window.exec();
    return 0;
}
