#pragma once

#include "ControlIds.h"

#include <QDialog>
#include <QString>

class QLabel;
class QShowEvent;

// Box types, as the message-box style values the callers pass.
inline constexpr unsigned MB_OK = 0;
inline constexpr unsigned MB_YESNO = 4;

// The answers DoModal gives are the ids of its buttons (ControlIds.h).

// The tool's own message box: caption, message, Yes/No or Ok, and a "Do not show again."
// check box whose answer the caller reads back from ShowAgain(). It stores nothing itself.
class CConfirmDlg : public QDialog {
public:
    CConfirmDlg(const QString& caption, const QString& message, QWidget* parent, unsigned type,
                bool showAgain);

    // Runs the box modally over its parent: IDYES, IDNO, IDOK, or IDCANCEL for Escape and
    // the close box.
    int DoModal() { return exec(); }

    // Escape and the close box end the box with IDCANCEL rather than QDialog's 0.
    void reject() override { done(IDCANCEL); }

    // True while "Do not show again." is unticked.
    bool ShowAgain() const { return m_bShowAgain; }
    const QString& Text() const { return m_strText; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void FitToMessage(QLabel& message);

    bool m_bShowAgain;
    QString m_strText;
    QString m_strCaption;
    // MB_OK (0): Ok box; any other value: Yes/No box.
    unsigned m_nType;
    // The message's height in the template, and how far the box has grown beyond it.
    int m_nMessageHeight = 0;
    int m_nGrown = 0;
};
