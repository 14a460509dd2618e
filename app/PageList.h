#pragma once

#include "Page.h"

#include <memory>
#include <span>

// One tab of the main window: its caption, the template its page is built from, and the page.
struct PageEntry {
    const char* title;
    int templateId;
    std::unique_ptr<CPage> (*make)();
};

// The main window's tabs, in order: their settings are loaded and saved in this order too.
std::span<const PageEntry> MainWindowPages();
