/*
 * Both calls test the flag before they build a box, and an answer that counts rewrites it as 1 or
 * 0, so a stored 7 becomes 1 if still shown.
 */
#include "Question.h"

#include "ConfirmDlg.h"

bool CQuestion::Ask(QWidget* owner, const QString& caption, const QString& text) {
    if (m_nShow == 0) {
        return true;
    }
    CConfirmDlg box(caption, text, owner, MB_YESNO, true);
    if (box.DoModal() != IDYES) {
        return false;
    }
    m_nShow = box.ShowAgain() ? 1 : 0;
    return true;
}

void CQuestion::Tell(QWidget* owner, const QString& caption, const QString& text) {
    if (m_nShow == 0) {
        return;
    }
    CConfirmDlg box(caption, text, owner, MB_OK, true);
    box.DoModal();
    m_nShow = box.ShowAgain() ? 1 : 0;
}
