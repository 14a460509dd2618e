#pragma once

#include "DlgLayout.h"
#include "MultiPage.h"
#include "PreTranslate.h"
#include "SinglePage.h"
#include "SizeGrip.h"

#include <QDialog>
#include <QIcon>
#include <QMargins>
#include <QTimer>

#include <optional>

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
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    void reject() override;

private:
    void OnInitDialog();
    void OnSysCommand(int command);
    void PlaceCurrentPage();
    // The outer rectangle as it was before any minimize or maximize.
    QRect NormalOuterRect() const;
    void SetOuterRect(const QRect& outer);
    void FollowFrameMargins();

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
    // The window manager's frame, known only once the window is shown; outer sizes depend on it.
    QMargins m_frameMargins;
    // The stored rectangle, applied again once the frame is known.
    std::optional<QRect> m_pendingOuter;
    QTimer m_frameWatch;
    int m_nFrameWatchTicks = 0;
};
