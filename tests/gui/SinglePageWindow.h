#pragma once

#include "ControlIds.h"
#include "DialogBuilder.h"
#include "LogEdit.h"
#include "MainDlg.h"
#include "PathEdit.h"
#include "SinglePage.h"
#include "TextureListCtrl.h"

#include <QProgressBar>
#include <QTest>

// The main window as it starts, showing its Single page, and the page's controls.
struct SinglePageWindow {
    SinglePageWindow() {
        window.show();
        page = window.findChild<CSinglePage*>();
        log = window.findChild<CLogEdit*>();
        window.SelectPage(1);
    }

    template <class T = QWidget> T* Item(int id) const { return GetDlgItemAs<T>(page, id); }
    CPathEdit* Source() const { return Item<CPathEdit>(IDC_SINGLE_SOURCE); }
    CPathEdit* Dest() const { return Item<CPathEdit>(IDC_SINGLE_DEST); }
    CPathEdit* Prefix() const { return Item<CPathEdit>(IDC_SINGLE_PREFIX); }
    CTextureListCtrl* List() const { return Item<CTextureListCtrl>(IDC_SINGLE_LIST); }
    int Progress() const { return Item<QProgressBar>(IDC_SINGLE_PROGRESS)->value(); }

    // What the log pane shows and holds, with Unix line ends.
    QString Log() const {
        QString text = log->WindowText() + log->PendingText();
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return text;
    }

    // Waits until the pane shows all it was given: a later clearing then empties it.
    bool Settle() const {
        return QTest::qWaitFor([this] { return !log->HasPending(); });
    }

    CMainDlg window;
    CSinglePage* page = nullptr;
    CLogEdit* log = nullptr;
};
