#pragma once

#include "ChildDialog.h"
#include "Registry.h"

// The "Single" tab: lists one model's texture paths and writes it with new ones.
class CSinglePage : public CChildDialog {
public:
    explicit CSinglePage(QWidget* parent = nullptr) : CChildDialog(parent) {
        setObjectName(QStringLiteral("SinglePage"));
    }

    bool Create(int templateId, QWidget* parent);
    void LoadSettings(reg::HKEY key);
    void SaveSettings(reg::HKEY key);
};
