#pragma once

#include <QDialog>

// The About box: version line, credits line and OK.
class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent);
};
