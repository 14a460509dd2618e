#include "AboutDlg.h"

#include "DialogBuilder.h"

#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    BuildDialog(this, *FindDialogTemplate(IDD_ABOUTBOX));
    if (auto* ok = GetDlgItemAs<QPushButton>(this, 1)) {
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
}
