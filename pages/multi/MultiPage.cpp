#include "MultiPage.h"

#include "PathEdit.h"

namespace {

constexpr LayoutAnchor kAnchors[] = {
    {1018, 3, 3}, {1009, 2, 3}, {1001, 5, 3}, {1019, 2, 3}, {1010, 2, 3}, {1003, 5, 3},
    {1014, 5, 3}, {1020, 3, 3}, {1015, 6, 2}, {1016, 3, 1}, {1017, 3, 1}, {1012, 6, 5},
    {1013, 6, 5}, {1007, 3, 5}, {1011, 3, 5}, {1024, 3, 5},
};

} // namespace

bool CMultiPage::Create(int templateId, QWidget* parent) {
    // The two folder edits take dropped folders, or shortcuts to them.
    return CreateFromTemplate(templateId, parent, kAnchors,
                              [](const DialogItem& item, QWidget* page) -> QWidget* {
                                  if (item.id != 1009 && item.id != 1010) {
                                      return nullptr;
                                  }
                                  auto* edit = new CPathEdit(page);
                                  edit->m_bFolder = true;
                                  return edit;
                              });
}

void CMultiPage::LoadSettings(reg::HKEY) {}

void CMultiPage::SaveSettings(reg::HKEY) {}
