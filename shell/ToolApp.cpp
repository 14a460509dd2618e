#include "ToolApp.h"

#include "GameDataPath.h"
#include "PathTests.h"
#include "Paths.h"
#include "PreTranslate.h"

#include <QAbstractEventDispatcher>
#include <QDialog>
#include <QFile>

CToolApp::CToolApp(int& argc, char** argv)
    : QApplication(argc, argv), m_pKeyFilter(std::make_unique<CPreTranslateFilter>()) {
    installEventFilter(m_pKeyFilter.get());
}

CToolApp::~CToolApp() = default;

bool CToolApp::InitInstance(QDialog& mainWindow) {
    mainWindow.exec();
    return false;
}

int CToolApp::ExitInstance() {
    return 0;
}

bool CToolApp::PumpMessages() {
    bool foundEvents = false;
    return PumpMessages(foundEvents);
}

bool CToolApp::PumpMessages(bool& foundEvents) {
    const unsigned going = m_nMainWindowGoing;
    // What processEvents does, keeping the dispatcher's answer.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    foundEvents = dispatcher != nullptr && dispatcher->processEvents(QEventLoop::AllEvents);
    return m_nMainWindowGoing == going;
}

bool CToolApp::BeginRun() {
    if (m_bRunning) {
        return false;
    }
    m_bRunning = true;
    return true;
}

void CToolApp::EndRun() {
    m_bRunning = false;
    emit RunEnded();
}

QString CToolApp::GetGameDataPath() const {
    return QFile::decodeName(QByteArray::fromStdString(reg::GetGameDataFolder()));
}

bool CToolApp::IsDirectory(const QString& path) {
    return IsDirectory(QFile::encodeName(path).toStdString());
}

bool CToolApp::IsDirectory(const std::string& path) {
    return ::IsDirectory(path);
}

bool CToolApp::FileExists(const QString& path) {
    return FileExists(QFile::encodeName(path).toStdString());
}

bool CToolApp::FileExists(const std::string& path) {
    return platform::FileExists(path);
}

CToolApp* ToolApp() {
    return static_cast<CToolApp*>(QCoreApplication::instance());
}
