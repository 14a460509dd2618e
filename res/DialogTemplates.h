#pragma once

#include "ControlIds.h"

#include <cstdint>
#include <span>

// Resource ids.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_MAIN = 102;
inline constexpr int IDI_MAIN = 128;
inline constexpr int IDD_CONFIRM = 129;
inline constexpr int IDD_SINGLE = 130;
inline constexpr int IDD_MULTI = 131;
inline constexpr int IDD_CHECK = 132;

// Control classes of the templates.
inline constexpr const char* kClassButton = "BUTTON";
inline constexpr const char* kClassEdit = "EDIT";
inline constexpr const char* kClassStatic = "STATIC";
inline constexpr const char* kClassTab = "SysTabControl32";
inline constexpr const char* kClassListView = "SysListView32";
inline constexpr const char* kClassProgress = "msctls_progress32";
inline constexpr const char* kClassComboBox = "COMBOBOX"; // each page supplies its own

// One control of a dialog template; position and size in dialog units.
struct DialogItem {
    int id;
    const char* className;
    const char* text; // nullptr: no text
    int x, y, cx, cy;
    uint32_t style;   // window and control style bits (WinStyles.h)
    uint32_t exStyle; // extended style bits
};

// A dialog template: its client size in dialog units and its controls in template order,
// which is also the tab order.
struct DialogTemplate {
    int id;
    const char* caption; // nullptr for child dialogs
    int cx, cy;
    uint32_t style;
    uint32_t exStyle;
    const char* fontName;
    int fontPoints;
    std::span<const DialogItem> items;
};

// The template with that id (100, 102, 129, 130, 131 or 132); nullptr for any other id.
const DialogTemplate* FindDialogTemplate(int id);

// String resources: 101 is "&About Varnhold..."; an unknown id gives an empty text.
const char* LoadResourceString(int id);
