#pragma once

#include "DlgLayout.h"
#include "Page.h"
#include "PreTranslate.h"
#include "SizeGrip.h"
#include "WindowPlacement.h"

#include <QDialog>
#include <QIcon>

#include <memory>
#include <vector>

class CLogEdit;
class CTabCtrl;
class QLabel;

// The main window: a tab for each page of the page list ("Multi", "Single", "Check"), the log
// pane under them, and the size grip. It remembers its rectangle and its tab.
class CMainDlg : public QDialog, public IPreTranslate {
public:
    explicit CMainDlg(QWidget* parent = nullptr);
    ~CMainDlg() override;

    // Shows the page of that index in the page list (0 Multi, 1 Single, 2 Check); any other index
    // hides them all.
    void SelectPage(int index);
    void LoadSettings();
    void SaveSettings();

    bool PreTranslateMessage(QEvent* event) override { return SwallowEnterAndEscape(event); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    void reject() override;

private:
    void OnInitDialog();
    void OnSysCommand(int command);
    void PlaceCurrentPage();
    // Shows the model on the page that opens models, its paths listed.
    void OpenModel(const std::string& path);

    QLabel* m_frame = nullptr;
    CTabCtrl* m_tab = nullptr;
    CLogEdit* m_log = nullptr;
    QIcon m_hIcon;
    CDlgLayout m_layout;
    CSizeGrip m_grip;
    int m_nCurTab = -1;
    QWidget* m_pCurPage = nullptr;
    std::vector<std::unique_ptr<CPage>> m_pages; // as the page list orders them
    // The outer rectangle, its minimum and the window manager's frame.
    CWindowPlacement m_placement;
    // The window was closed during a run: it closes when the run's handler has unwound.
    bool m_bCloseAfterRun = false;
};
