#include "SinglePage.h"

#include "PathEdit.h"

namespace {

constexpr LayoutAnchor kAnchors[] = {
    {IDC_SINGLE_SOURCE_LABEL, ANCHOR_FIXED, ANCHOR_FIXED},
    {IDC_SINGLE_SOURCE, ANCHOR_START_SCALED, ANCHOR_FIXED},
    {IDC_SINGLE_SOURCE_BROWSE, ANCHOR_SCALED_KEEPSIZE, ANCHOR_FIXED},
    {IDC_SINGLE_DEST_LABEL, ANCHOR_FIXED, ANCHOR_FIXED},
    {IDC_SINGLE_DEST, ANCHOR_START_SCALED, ANCHOR_FIXED},
    {IDC_SINGLE_DEST_BROWSE, ANCHOR_SCALED_KEEPSIZE, ANCHOR_FIXED},
    {IDC_SINGLE_PREFIX_LABEL, ANCHOR_FIXED, ANCHOR_FIXED},
    {IDC_SINGLE_PREFIX, ANCHOR_START_SCALED, ANCHOR_FIXED},
    {IDC_SINGLE_LIST_LABEL, ANCHOR_FIXED, ANCHOR_FIXED},
    {IDC_SINGLE_LIST, ANCHOR_START_SCALED, ANCHOR_START_SCALED},
    {IDC_SINGLE_PROGRESS, ANCHOR_START_SCALED, ANCHOR_FOLLOW_END},
    {IDC_SINGLE_REPLACE, ANCHOR_FIXED, ANCHOR_FOLLOW_END},
};

} // namespace

bool CSinglePage::Create(int templateId, QWidget* parent) {
    return CreateFromTemplate(
        templateId, parent, kAnchors, [](const DialogItem& item, QWidget* page) -> QWidget* {
            const bool pathEdit = item.id == IDC_SINGLE_SOURCE || item.id == IDC_SINGLE_DEST ||
                                  item.id == IDC_SINGLE_PREFIX;
            return pathEdit ? new CPathEdit(page) : nullptr;
        });
}

void CSinglePage::LoadSettings(reg::HKEY) {}

void CSinglePage::SaveSettings(reg::HKEY) {}
