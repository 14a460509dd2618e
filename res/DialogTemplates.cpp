/*
 * Holds the program's dialogs as constant tables and hands them out by id. Each dialog has an
 * array of items built from a few shared style sets, and one row of the template table ties that
 * array to a caption, size, style and font. FindDialogTemplate returns a pointer into that table,
 * so a caller reads everything in place and nothing is allocated or freed. The order of items
 * within an array matters, since it is also the tab order, while the order of the template rows
 * does not.
 */
#include "DialogTemplates.h"

#include "Version.h"
#include "WinStyles.h"

namespace {

// Every template row uses this font and size. Windows derives dialog units from the dialog's font,
// so under that rule a change here rescales all positions and sizes below, not just the text.
constexpr const char* kDialogFont = "MS Sans Serif";
constexpr int kDialogFontPoints = 8;

// Every control of a template is a visible child window.
constexpr uint32_t kControl = WS_CHILD | WS_VISIBLE;
// SS_LEFT is zero and adds no bit; it only states the static type, as BS_PUSHBUTTON does in the
// next set.
constexpr uint32_t kLeftText = kControl | SS_LEFT | WS_GROUP;
constexpr uint32_t kPushButton = kControl | BS_PUSHBUTTON | WS_TABSTOP;
constexpr uint32_t kDefaultButton = kControl | BS_DEFPUSHBUTTON | WS_TABSTOP;
// ES_AUTOHSCROLL lets a path longer than the field scroll; without it a Windows edit stops taking
// text at its right edge.
constexpr uint32_t kPathEdit = kControl | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr uint32_t kProgressBar = kControl | WS_BORDER | PBS_SMOOTH;
constexpr uint32_t kCheckBox = kControl | BS_AUTOCHECKBOX | BS_FLAT | WS_TABSTOP;

// The version text is joined by the compiler, so VARNHOLD_VERSION has to be a string literal
// macro. SS_NOPREFIX makes an ampersand in that text show as itself instead of marking a mnemonic.
constexpr DialogItem kAboutItems[] = {
    {IDC_ABOUT_VERSION, kClassStatic, "Varnhold v" VARNHOLD_VERSION, 5, 5, 119, 8,
     kControl | SS_LEFT | SS_NOPREFIX, 0},
    {IDC_ABOUT_CREDITS, kClassStatic,
     "Rewrites the texture paths of Oblivion models. Made by the Varnhold team.", 5, 20, 155, 25,
     kControl | SS_LEFT, 0},
    {IDOK, kClassButton, "OK", 5, 55, 50, 14, kDefaultButton, 0},
};

// The log's ES_AUTOHSCROLL keeps long lines unwrapped, which is what gives its horizontal scroll
// bar something to scroll.
constexpr DialogItem kMainItems[] = {
    {IDC_MAIN_LOG, kClassEdit, nullptr, 12, 190, 255, 55,
     kControl | WS_BORDER | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_READONLY | ES_AUTOHSCROLL |
         ES_AUTOVSCROLL | ES_MULTILINE,
     0},
    {IDC_MAIN_TAB, kClassTab, nullptr, 12, 5, 255, 180, kControl, 0},
    {IDC_MAIN_FRAME, kClassStatic, nullptr, 19, 25, 242, 151,
     kControl | WS_GROUP | SS_LEFTNOWORDWRAP, 0},
};

// Yes and No on one side and Ok on the other are alternatives: No spans 60 to 110 and Ok 67 to 117
// in the same row, so showing all three would make them overlap. Both Yes and Ok carry the default
// style, one for each case.
constexpr DialogItem kConfirmItems[] = {
    {IDYES, kClassButton, "&Yes", 5, 57, 50, 14, kDefaultButton, 0},
    {IDNO, kClassButton, "&No", 60, 57, 50, 14, kPushButton, 0},
    {IDOK, kClassButton, "&Ok", 67, 57, 50, 14, kDefaultButton, 0},
    {IDC_CONFIRM_SHOWAGAIN, kClassButton, "Do not show again.", 5, 43, 175, 10, kCheckBox, 0},
    {IDC_CONFIRM_MESSAGE, kClassStatic, "MESSAGE", 5, 5, 175, 35, kLeftText, 0},
};

// The source, destination and prefix labels each stand right before their edit, because a label's
// mnemonic moves the focus to the next control in template order that can take it. Moving an edit
// away from its label would send the key elsewhere.
constexpr DialogItem kSingleItems[] = {
    {IDC_SINGLE_REPLACE, kClassButton, "&Replace", 0, 224, 50, 14, kDefaultButton, 0},
    {IDC_SINGLE_LIST, kClassListView, nullptr, 0, 86, 255, 114,
     kControl | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0},
    {IDC_SINGLE_LIST_LABEL, kClassStatic, "&Textures", 0, 75, 28, 8, kLeftText, 0},
    {IDC_SINGLE_SOURCE_LABEL, kClassStatic, "&Source File", 0, 0, 36, 8, kLeftText, 0},
    {IDC_SINGLE_SOURCE, kClassEdit, nullptr, 0, 10, 238, 12, kPathEdit, 0},
    {IDC_SINGLE_SOURCE_BROWSE, kClassButton, "...", 239, 10, 15, 12, kPushButton, 0},
    {IDC_SINGLE_DEST_LABEL, kClassStatic, "&Destination File", 0, 25, 49, 8, kLeftText, 0},
    {IDC_SINGLE_DEST, kClassEdit, nullptr, 0, 35, 238, 12, kPathEdit, 0},
    {IDC_SINGLE_DEST_BROWSE, kClassButton, "...", 239, 35, 15, 12, kPushButton, 0},
    {IDC_SINGLE_PREFIX_LABEL, kClassStatic, "&Prefix", 0, 50, 18, 8, kLeftText, 0},
    {IDC_SINGLE_PREFIX, kClassEdit, nullptr, 0, 60, 255, 12, kPathEdit, 0},
    {IDC_SINGLE_PROGRESS, kClassProgress, nullptr, 0, 215, 255, 6, kProgressBar, 0},
};

// Remove and Stop start disabled, so code has to enable them once they apply. The swap button has
// no text and fits between the two browse buttons: they span 10 to 22 and 35 to 47, and it spans
// 24 to 34. Mnemonic letters are all different here, which a new caption has to respect.
constexpr DialogItem kMultiItems[] = {
    {IDC_MULTI_SOURCE_LABEL, kClassStatic, "&Source Directory", 0, 0, 75, 8, kLeftText, 0},
    {IDC_MULTI_SOURCE, kClassEdit, nullptr, 0, 10, 238, 12, kPathEdit, WS_EX_ACCEPTFILES},
    {IDC_MULTI_SOURCE_BROWSE, kClassButton, "...", 240, 10, 15, 12, kPushButton, 0},
    {IDC_MULTI_SWAP, kClassButton, nullptr, 242, 24, 11, 10, kPushButton, 0},
    {IDC_MULTI_DEST_LABEL, kClassStatic, "&Destination Directory", 0, 25, 75, 8, kLeftText, 0},
    {IDC_MULTI_DEST, kClassEdit, nullptr, 0, 35, 238, 12, kPathEdit, WS_EX_ACCEPTFILES},
    {IDC_MULTI_DEST_BROWSE, kClassButton, "...", 240, 35, 15, 12, kPushButton, 0},
    {IDC_MULTI_RULES_LABEL, kClassStatic, "&Replacements", 0, 49, 255, 8, kLeftText, 0},
    {IDC_MULTI_RULES, kClassListView, nullptr, 0, 59, 255, 40,
     kControl | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
         LVS_EDITLABELS,
     0},
    {IDC_MULTI_ADD, kClassButton, "+", 0, 101, 10, 10, kPushButton, 0},
    {IDC_MULTI_REMOVE, kClassButton, "-", 10, 101, 10, 10, kPushButton | WS_DISABLED, 0},
    {IDC_MULTI_RECURSE, kClassButton, "Sub-&folders", 30, 101, 55, 10, kCheckBox, 0},
    {IDC_MULTI_NOCASE, kClassButton, "&Ignore case", 90, 101, 55, 10, kCheckBox, 0},
    {IDC_MULTI_FILE_PROGRESS, kClassProgress, nullptr, 0, 115, 255, 6, kProgressBar, 0},
    {IDC_MULTI_CONTENT_PROGRESS, kClassProgress, nullptr, 0, 123, 255, 6, kProgressBar, 0},
    {IDC_MULTI_START, kClassButton, "Star&t", 0, 135, 50, 14, kPushButton, 0},
    {IDC_MULTI_STOP, kClassButton, "St&op", 50, 135, 50, 14, kPushButton | WS_DISABLED, 0},
    {IDC_MULTI_ONLYMOD, kClassButton, "Only &Modified", 106, 135, 60, 14, kCheckBox, 0},
    {IDC_MULTI_PREVIEW, kClassButton, "Pre&view", 170, 135, 50, 14, kPushButton, 0},
};

// Unlike the other two lists, this one lacks LVS_SINGLESEL, so several rows can be selected at
// once. The profile box, Stop and Fix start disabled. Start and Stop have the same places as on
// the multi page.
constexpr DialogItem kCheckItems[] = {
    {IDC_CHECK_FOLDER_LABEL, kClassStatic, "&Data Folder", 0, 0, 75, 8, kLeftText, 0},
    {IDC_CHECK_FOLDER, kClassEdit, nullptr, 0, 10, 238, 12, kPathEdit, WS_EX_ACCEPTFILES},
    {IDC_CHECK_BROWSE, kClassButton, "...", 240, 10, 15, 12, kPushButton, 0},
    {IDC_CHECK_PROFILE_LABEL, kClassStatic, "P&rofile", 130, 25, 25, 8, kLeftText, 0},
    {IDC_CHECK_PROFILE, kClassComboBox, nullptr, 155, 23, 100, 12,
     kControl | WS_TABSTOP | WS_DISABLED, 0},
    // Right before the list, so that its mnemonic reaches the list.
    {IDC_CHECK_LIST_LABEL, kClassStatic, "Texture &Paths", 0, 25, 75, 8, kLeftText, 0},
    {IDC_CHECK_LIST, kClassListView, nullptr, 0, 35, 255, 86,
     kControl | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, 0},
    {IDC_CHECK_PROGRESS, kClassProgress, nullptr, 0, 125, 255, 6, kProgressBar, 0},
    {IDC_CHECK_START, kClassButton, "Star&t", 0, 135, 50, 14, kPushButton, 0},
    {IDC_CHECK_STOP, kClassButton, "St&op", 50, 135, 50, 14, kPushButton | WS_DISABLED, 0},
    {IDC_CHECK_MISSING_ONLY, kClassButton, "&Missing only", 106, 135, 60, 14, kCheckBox, 0},
    {IDC_CHECK_FIX, kClassButton, "&Fix...", 170, 135, 50, 14, kPushButton | WS_DISABLED, 0},
};

// DS_CONTROL makes the page act as part of its parent, so that Tab moves through its controls
// together with the parent's. Neither this set nor the next has WS_VISIBLE; only the main window's
// style does.
constexpr uint32_t kChildDialog = WS_CHILD | DS_CONTROL | DS_SETFONT;
constexpr uint32_t kModalBox = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

// Each row's span takes its length from the array, so adding an item needs no count to be updated.
// The spans point at arrays with static storage and stay valid for the whole run.
constexpr DialogTemplate kTemplates[] = {
    {IDD_ABOUTBOX, "About Varnhold", 167, 76, kModalBox, 0, kDialogFont, kDialogFontPoints,
     kAboutItems},
    {IDD_MAIN, "Varnhold", 271, 254,
     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
         WS_MAXIMIZEBOX | DS_3DLOOK,
     WS_EX_APPWINDOW, kDialogFont, kDialogFontPoints, kMainItems},
    {IDD_CONFIRM, "Dialog", 186, 76, kModalBox, 0, kDialogFont, kDialogFontPoints, kConfirmItems},
    {IDD_SINGLE, nullptr, 255, 239, kChildDialog, 0, kDialogFont, kDialogFontPoints, kSingleItems},
    {IDD_MULTI, nullptr, 255, 151, kChildDialog, 0, kDialogFont, kDialogFontPoints, kMultiItems},
    {IDD_CHECK, nullptr, 255, 151, kChildDialog, 0, kDialogFont, kDialogFontPoints, kCheckItems},
};

} // namespace

const DialogTemplate* FindDialogTemplate(int id) {
    // Bound by reference on purpose: a copy would end with the loop, and the returned address
    // would dangle.
    for (const DialogTemplate& dialogTemplate : kTemplates) {
        if (dialogTemplate.id == id) {
            return &dialogTemplate;
        }
    }
    return nullptr;
}

const char* LoadResourceString(int id) {
    if (id == IDS_ABOUTBOX) {
        return "&About Varnhold...";
    }
    // An empty literal instead of null, so the result can be used as text without a check.
    return "";
}
