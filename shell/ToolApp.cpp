/*
 * The key filter sits on the application object, so key events pass it before they reach their
 * widgets.
 */
#include "ToolApp.h"

#include "PreTranslate.h"

#include <QDialog>

CToolApp::CToolApp(int& argc, char** argv)
    : QApplication(argc, argv), m_pKeyFilter(std::make_unique<CPreTranslateFilter>()) {
    installEventFilter(m_pKeyFilter.get());
}

// Defined here, where CPreTranslateFilter is complete, as unique_ptr must delete it.
CToolApp::~CToolApp() = default;

bool CToolApp::InitInstance(QDialog& mainWindow) {
    mainWindow.exec();
    return false;
}

int CToolApp::ExitInstance() {
    return 0;
}

CToolApp* ToolApp() {
    return static_cast<CToolApp*>(QCoreApplication::instance());
}
