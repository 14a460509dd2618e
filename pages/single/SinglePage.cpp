#include "SinglePage.h"

#include "PathEdit.h"

namespace {

constexpr LayoutAnchor kAnchors[] = {
    {1027, 3, 3}, {1028, 2, 3}, {1029, 1, 3}, {1030, 3, 3}, {1031, 2, 3}, {1032, 1, 3},
    {1038, 3, 3}, {1039, 2, 3}, {1026, 3, 3}, {1025, 2, 2}, {1034, 2, 5}, {1033, 3, 5},
};

} // namespace

bool CSinglePage::Create(int templateId, QWidget* parent) {
    return CreateFromTemplate(
        templateId, parent, kAnchors, [](const DialogItem& item, QWidget* page) -> QWidget* {
            const bool pathEdit = item.id == 1028 || item.id == 1031 || item.id == 1039;
            return pathEdit ? new CPathEdit(page) : nullptr;
        });
}

void CSinglePage::LoadSettings(reg::HKEY) {}

void CSinglePage::SaveSettings(reg::HKEY) {}
