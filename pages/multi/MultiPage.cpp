#include "MultiPage.h"

#include "PathEdit.h"

namespace {

constexpr LayoutAnchor kAnchors[] = {
    {IDC_MULTI_SOURCE_LABEL, ANCHOR_FIXED, ANCHOR_FIXED},
    {IDC_MULTI_SOURCE, ANCHOR_START_SCALED, ANCHOR_FIXED},
    {IDC_MULTI_SOURCE_BROWSE, ANCHOR_FOLLOW_END, ANCHOR_FIXED},
    {IDC_MULTI_DEST_LABEL, ANCHOR_START_SCALED, ANCHOR_FIXED},
    {IDC_MULTI_DEST, ANCHOR_START_SCALED, ANCHOR_FIXED},
    {IDC_MULTI_DEST_BROWSE, ANCHOR_FOLLOW_END, ANCHOR_FIXED},
    {IDC_MULTI_SWAP, ANCHOR_FOLLOW_END, ANCHOR_FIXED},
    {IDC_MULTI_RULES_LABEL, ANCHOR_FIXED, ANCHOR_FIXED},
    {IDC_MULTI_RULES, ANCHOR_STRETCH, ANCHOR_START_SCALED},
    {IDC_MULTI_ADD, ANCHOR_FIXED, ANCHOR_SCALED_KEEPSIZE},
    {IDC_MULTI_REMOVE, ANCHOR_FIXED, ANCHOR_SCALED_KEEPSIZE},
    {IDC_MULTI_FILE_PROGRESS, ANCHOR_STRETCH, ANCHOR_FOLLOW_END},
    {IDC_MULTI_CONTENT_PROGRESS, ANCHOR_STRETCH, ANCHOR_FOLLOW_END},
    {IDC_MULTI_START, ANCHOR_FIXED, ANCHOR_FOLLOW_END},
    {IDC_MULTI_STOP, ANCHOR_FIXED, ANCHOR_FOLLOW_END},
    {IDC_MULTI_ONLYMOD, ANCHOR_FIXED, ANCHOR_FOLLOW_END},
};

} // namespace

bool CMultiPage::Create(int templateId, QWidget* parent) {
    // The two folder edits take dropped folders, or shortcuts to them.
    return CreateFromTemplate(templateId, parent, kAnchors,
                              [](const DialogItem& item, QWidget* page) -> QWidget* {
                                  if (item.id != IDC_MULTI_SOURCE && item.id != IDC_MULTI_DEST) {
                                      return nullptr;
                                  }
                                  auto* edit = new CPathEdit(page);
                                  edit->m_bFolder = true;
                                  return edit;
                              });
}

void CMultiPage::LoadSettings(reg::HKEY) {}

void CMultiPage::SaveSettings(reg::HKEY) {}
