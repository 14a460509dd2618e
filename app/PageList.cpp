#include "PageList.h"

#include "CheckPage.h"
#include "DialogTemplates.h"
#include "MultiPage.h"
#include "SinglePage.h"

namespace {

template <typename Page> std::unique_ptr<CPage> Make() {
    return std::make_unique<Page>();
}

// A new tab is a folder under pages/ and one row here.
constexpr PageEntry kPages[] = {
    {"Multi", IDD_MULTI, Make<CMultiPage>},
    {"Single", IDD_SINGLE, Make<CSinglePage>},
    {"Check", IDD_CHECK, Make<CCheckPage>},
};

} // namespace

std::span<const PageEntry> MainWindowPages() {
    return kPages;
}
