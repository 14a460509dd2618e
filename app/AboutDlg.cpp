/*
 * Builds the About box from its dialog template and has its OK button, if found, accept it.
 */
#include "AboutDlg.h"

#include "ControlIds.h"
#include "DialogBuilder.h"

#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    BuildDialog(this, *FindDialogTemplate(IDD_ABOUTBOX));
    if (auto* ok = GetDlgItemAs<QPushButton>(this, IDOK)) {
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
}
