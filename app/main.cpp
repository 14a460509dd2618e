/*
 * Runs the main window and destroys it before the application's ExitInstance.
 */
#include "MainDlg.h"
#include "ToolApp.h"

int main(int argc, char** argv) {
    CToolApp app(argc, argv);
    {
        CMainDlg window(nullptr);
        app.InitInstance(window);
    }
    return app.ExitInstance();
}
