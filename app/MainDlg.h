#pragma once

#include "DlgLayout.h"
#include "MultiPage.h"
#include "PreTranslate.h"
#include "SinglePage.h"
#include "SizeGrip.h"
#include "WindowPlacement.h"

#include <QDialog>
#include <QIcon>

class CLogEdit;
class CTabCtrl;
class QLabel;

// The main window: the tabs "Multi" and "Single" with their pages, the log pane under them,
// and the size grip. It remembers its rectangle and its tab.
class CMainDlg : public QDialog, public IPreTranslate {
public:
    explicit CMainDlg(QWidget* parent = nullptr);
    ~CMainDlg() override;

    // 0 shows the Multi page, 1 the Single page, any other index hides both.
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

    QLabel* m_frame = nullptr;
    CTabCtrl* m_tab = nullptr;
    CLogEdit* m_log = nullptr;
    QIcon m_hIcon;
    CDlgLayout m_layout;
    CSizeGrip m_grip;
    int m_nCurTab = -1;
    QWidget* m_pCurPage = nullptr;
    CSinglePage m_single;
    CMultiPage m_multi;
    // The outer rectangle, its minimum and the window manager's frame.
    CWindowPlacement m_placement;
    // The window was closed during a run: it closes when the run's handler has unwound.
    bool m_bCloseAfterRun = false;
};
