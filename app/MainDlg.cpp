#include "MainDlg.h"

#include "AboutDlg.h"
#include "DialogBuilder.h"
#include "Log.h"
#include "LogEdit.h"
#include "PageList.h"
#include "RegValues.h"
#include "TabCtrl.h"
#include "TextBytes.h"
#include "ToolApp.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>

#include <string>

using namespace reg;

namespace {

constexpr const char* kSettingsKey = "Software\\Corvane\\Tarrow";
constexpr int IDM_ABOUTBOX = 0x0010;
// The smallest outer size the window can be dragged to.
constexpr QSize kMinimumTrackingSize(428, 450);

// Holds what is logged while it is the sink. A clearing drops what it holds: the operation
// that clears starts anew.
class CHeldLog : public ILogSink {
public:
    void Append(const char* text) override { m_strText += text; }
    void AppendTextureText(const char* text) override { HoldTextureText(m_strText, text); }
    void Clear() override { m_strText.clear(); }

    std::string m_strText;
};

} // namespace

CMainDlg::CMainDlg(QWidget* parent)
    : QDialog(parent), m_hIcon(LoadAppIcon()), m_placement(*this, kMinimumTrackingSize) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    BuildDialog(this, *FindDialogTemplate(IDD_MAIN),
                [](const DialogItem& item, QWidget* parentWidget) -> QWidget* {
                    return item.id == IDC_MAIN_LOG ? new CLogEdit(parentWidget) : nullptr;
                });
    // The window must exist, with its frame, before the layout records its outer size.
    winId();
    // A frame that comes after the layout was recorded grows the outer size by itself.
    m_placement.SetFrameChanged([this](int dx, int dy) { m_layout.AdjustRecordedSize(dx, dy); });
    OnInitDialog();
}

CMainDlg::~CMainDlg() {
    // The pane goes with the window; a later log line must not reach it.
    SetLogSink(nullptr);
}

void CMainDlg::OnInitDialog() {
    m_frame = GetDlgItemAs<QLabel>(this, IDC_MAIN_FRAME);
    m_tab = GetDlgItemAs<CTabCtrl>(this, IDC_MAIN_TAB);
    m_log = GetDlgItemAs<CLogEdit>(this, IDC_MAIN_LOG);
    setWindowIcon(m_hIcon);
    SetLogSink(m_log);
    m_log->ShowHorzBar(false);
    m_log->ShowVertBar(false);
    m_grip.Create(this);
    m_layout.Attach(this);
    m_layout.SetAnchor(IDC_MAIN_LOG, ANCHOR_STRETCH, LAYOUT_PINEND);
    m_layout.SetAnchor(IDC_MAIN_TAB, ANCHOR_STRETCH, ANCHOR_START_SCALED);
    m_layout.SetAnchor(IDC_MAIN_FRAME, ANCHOR_STRETCH, ANCHOR_START_SCALED);
    for (const PageEntry& entry : MainWindowPages()) {
        m_tab->InsertItem(static_cast<int>(m_pages.size()), WordsText(entry.title));
        std::unique_ptr<CPage> page = entry.make();
        page->Create(entry.templateId, this);
        connect(page.get(), &CPage::SaveSettingsRequested, this, &CMainDlg::SaveSettings);
        connect(page.get(), &CPage::OpenModelRequested, this, &CMainDlg::OpenModel);
        m_pages.push_back(std::move(page));
    }
    connect(m_tab, &CTabCtrl::SelChange, this, [this] { SelectPage(m_tab->GetCurSel()); });
    connect(&ToolApp()->Runs(), &CRunState::RunEnded, this, [this] {
        if (m_bCloseAfterRun) {
            close();
        }
    });
    // After the layout's snapshot: a window raised to the minimum moves its controls.
    m_placement.Start();
    SelectPage(0);
    LoadSettings();
}

void CMainDlg::SelectPage(int index) {
    m_nCurTab = index;
    m_pCurPage = nullptr;
    for (const std::unique_ptr<CPage>& page : m_pages) {
        page->hide();
    }
    if (index < 0 || index >= static_cast<int>(m_pages.size())) {
        return;
    }
    m_pCurPage = m_pages[static_cast<size_t>(index)].get();
    PlaceCurrentPage();
    m_pCurPage->show();
}

void CMainDlg::OpenModel(const std::string& path) {
    for (size_t index = 0; index < m_pages.size(); ++index) {
        if (m_pages[index]->OpensModels()) {
            m_tab->SetCurSel(static_cast<int>(index));
            SelectPage(static_cast<int>(index));
            m_pages[index]->OpenModel(path);
            return;
        }
    }
}

void CMainDlg::PlaceCurrentPage() {
    if (m_pCurPage != nullptr) {
        m_pCurPage->setGeometry(m_frame->geometry());
    }
}

void CMainDlg::LoadSettings() {
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, kSettingsKey, &key) != ERROR_SUCCESS) {
        return;
    }
    for (const std::unique_ptr<CPage>& page : m_pages) {
        // A page may run at its loading and clear the log when that succeeds (the Single page
        // lists its saved source); the pane would still show the lines it was given before the
        // clearing at its next tick. So they are held apart and reach the pane only when no
        // clearing followed them.
        CHeldLog startup;
        SetLogSink(&startup);
        page->LoadSettings(key);
        SetLogSink(m_log);
        if (!startup.m_strText.empty()) {
            AppendHeldText(*m_log, startup.m_strText);
        }
    }
    uint8_t rect[CWindowPlacement::kStoredSize];
    DWORD type = 0;
    DWORD size = sizeof rect;
    CWindowPlacement::Edges edges;
    if (RegQueryValueExA(key, "dlg_rc", nullptr, &type, rect, &size) == ERROR_SUCCESS &&
        type == REG_BINARY && CWindowPlacement::Decode(rect, size, edges)) {
        m_placement.Restore(edges);
    }
    if (uint32_t tab = 0; QueryDword(key, "tab", tab)) {
        const auto index = static_cast<int32_t>(tab);
        m_tab->SetCurSel(index);
        SelectPage(index);
    }
    RegCloseKey(key);
}

void CMainDlg::SaveSettings() {
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, kSettingsKey, &key) != ERROR_SUCCESS) {
        return;
    }
    for (const std::unique_ptr<CPage>& page : m_pages) {
        page->SaveSettings(key);
    }
    uint8_t rect[CWindowPlacement::kStoredSize];
    CWindowPlacement::Encode(m_placement.NormalOuterRect(), rect);
    RegSetValueExA(key, "dlg_rc", 0, REG_BINARY, rect, sizeof rect);
    SetDword(key, "tab", static_cast<uint32_t>(m_nCurTab));
    RegCloseKey(key);
}

void CMainDlg::closeEvent(QCloseEvent* event) {
    CToolApp* app = ToolApp();
    app->Stop().Request();
    if (app->Runs().IsRunning()) {
        // The run stops at its next progress report; the window closes and the settings are
        // saved once its handler has unwound, so nothing goes away beneath the run's stack.
        m_bCloseAfterRun = true;
        event->ignore();
        return;
    }
    m_bCloseAfterRun = false;
    SaveSettings();
    event->accept();
    done(QDialog::Rejected);
}

void CMainDlg::reject() {
    close();
}

void CMainDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    m_layout.Apply();
    update();
    PlaceCurrentPage();
    m_grip.Reposition();
}

void CMainDlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        repaint();
    }
}

void CMainDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("SystemMenu"));
    const QString about = WordsText(LoadResourceString(IDS_ABOUTBOX));
    if (!about.isEmpty()) {
        menu.addSeparator();
        menu.addAction(about, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
    }
    menu.exec(event->globalPos());
}

void CMainDlg::OnSysCommand(int command) {
    if ((command & ~0xF) == IDM_ABOUTBOX) {
        CAboutDlg about(this);
        about.exec();
    }
}

bool CMainDlg::event(QEvent* event) {
    // F1 and the help button have no effect.
    if (event->type() == QEvent::WhatsThis || event->type() == QEvent::EnterWhatsThisMode) {
        return true;
    }
    return QDialog::event(event);
}
