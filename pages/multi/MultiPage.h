#pragma once

#include "ChildDialog.h"
#include "Registry.h"

// The "Multi" tab: rewrites every model of a folder into another folder by a list of rules.
class CMultiPage : public CChildDialog {
public:
    explicit CMultiPage(QWidget* parent = nullptr) : CChildDialog(parent) {
        setObjectName(QStringLiteral("MultiPage"));
    }

    bool Create(int templateId, QWidget* parent);
    void LoadSettings(reg::HKEY key);
    void SaveSettings(reg::HKEY key);
};
