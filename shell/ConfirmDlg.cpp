#include "ConfirmDlg.h"

#include "DialogBuilder.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>

CConfirmDlg::CConfirmDlg(const QString& caption, const QString& message, QWidget* parent,
                         unsigned type, bool showAgain)
    : QDialog(parent), m_bShowAgain(showAgain), m_strText(message), m_strCaption(caption),
      m_nType(type) {
    BuildDialog(this, *FindDialogTemplate(IDD_CONFIRM));
    if (const QWidget* message = GetDlgItem(this, IDC_CONFIRM_MESSAGE)) {
        m_nMessageHeight = message->height();
    }
    setWindowModality(Qt::WindowModal);
    for (const int id : {IDYES, IDNO, IDOK}) {
        if (auto* button = GetDlgItemAs<QAbstractButton>(this, id)) {
            connect(button, &QAbstractButton::clicked, this, [this, id] { done(id); });
        }
    }
    if (auto* check = GetDlgItemAs<QAbstractButton>(this, IDC_CONFIRM_SHOWAGAIN)) {
        connect(check, &QAbstractButton::clicked, this,
                [this](bool checked) { m_bShowAgain = !checked; });
    }
}

void CConfirmDlg::showEvent(QShowEvent* event) {
    // The controls take the box's values when it appears, as a dialog's initialisation does.
    if (!event->spontaneous()) {
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CConfirmDlg::FitToMessage(QLabel& message) {
    // The template's rectangle holds a few lines; a longer message pushes the check box and the
    // buttons down and the box grows with it, so that no line is cut off.
    const int grow = std::max(0, message.heightForWidth(message.width()) - m_nMessageHeight);
    const int moved = grow - m_nGrown;
    if (moved == 0) {
        return;
    }
    message.resize(message.width(), m_nMessageHeight + grow);
    for (const int id : {IDC_CONFIRM_SHOWAGAIN, IDYES, IDNO, IDOK}) {
        if (QWidget* control = GetDlgItem(this, id)) {
            control->move(control->x(), control->y() + moved);
        }
    }
    setFixedSize(width(), height() + moved);
    m_nGrown = grow;
}

void CConfirmDlg::OnInitDialog() {
    setWindowTitle(m_strCaption);
    if (auto* message = GetDlgItemAs<QLabel>(this, IDC_CONFIRM_MESSAGE)) {
        // A label breaks lines at "\n"; the "\r" of a Windows line end has no place in it.
        QString text = m_strText;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        message->setText(text);
        FitToMessage(*message);
    }
    if (auto* check = GetDlgItemAs<QAbstractButton>(this, IDC_CONFIRM_SHOWAGAIN)) {
        check->setChecked(!m_bShowAgain);
    }
    const bool yesNo = m_nType != MB_OK;
    for (const int id : {IDYES, IDNO}) {
        if (QWidget* button = GetDlgItem(this, id)) {
            button->setVisible(yesNo);
        }
    }
    if (QWidget* ok = GetDlgItem(this, IDOK)) {
        ok->setVisible(!yesNo);
    }
    // Both sets have a default button; Enter presses the one that is shown.
    if (auto* defaultButton = GetDlgItemAs<QPushButton>(this, yesNo ? IDYES : IDOK)) {
        defaultButton->setDefault(true);
    }
}
