/*
 * Gives each control a number that the item tables in DialogTemplates.cpp store and that code uses
 * to find the control again. A number identifies a control only within its own template, because
 * several templates reuse the same values, so a lookup has to start from the right dialog. Within
 * one template the ids do not repeat, and a new one has to keep it that way.
 */
#pragma once

// Control ids of the dialog templates, one group per template. The templates' tables and the
// code that reaches a control both use these names.

// Standard button ids.
inline constexpr int IDOK = 1;
// No item table holds a button with this id; in Windows dialogs it is the command that Escape and
// the close box send.
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// About box (100).
inline constexpr int IDC_ABOUT_VERSION = 1040;
inline constexpr int IDC_ABOUT_CREDITS = 1041;

// Main window (102).
inline constexpr int IDC_MAIN_LOG = 1008;
// Also the value of IDC_SINGLE_DEST_LABEL, as 1032 below is that of IDC_SINGLE_DEST_BROWSE; a
// search that descends from the main window into a page could find either control.
inline constexpr int IDC_MAIN_TAB = 1030;
inline constexpr int IDC_MAIN_FRAME = 1032;

// Confirmation box (129).
inline constexpr int IDC_CONFIRM_SHOWAGAIN = 1013;
inline constexpr int IDC_CONFIRM_MESSAGE = 1022;

// Single page (130).
inline constexpr int IDC_SINGLE_REPLACE = 1033;
inline constexpr int IDC_SINGLE_LIST = 1025;
inline constexpr int IDC_SINGLE_LIST_LABEL = 1026;
inline constexpr int IDC_SINGLE_SOURCE_LABEL = 1027;
inline constexpr int IDC_SINGLE_SOURCE = 1028;
inline constexpr int IDC_SINGLE_SOURCE_BROWSE = 1029;
inline constexpr int IDC_SINGLE_DEST_LABEL = 1030;
inline constexpr int IDC_SINGLE_DEST = 1031;
inline constexpr int IDC_SINGLE_DEST_BROWSE = 1032;
inline constexpr int IDC_SINGLE_PREFIX_LABEL = 1038;
inline constexpr int IDC_SINGLE_PREFIX = 1039;
inline constexpr int IDC_SINGLE_PROGRESS = 1034;

// Multi page (131).
inline constexpr int IDC_MULTI_SOURCE_LABEL = 1018;
inline constexpr int IDC_MULTI_SOURCE = 1009;
inline constexpr int IDC_MULTI_SOURCE_BROWSE = 1001;
inline constexpr int IDC_MULTI_SWAP = 1014;
inline constexpr int IDC_MULTI_DEST_LABEL = 1019;
inline constexpr int IDC_MULTI_DEST = 1010;
inline constexpr int IDC_MULTI_DEST_BROWSE = 1003;
inline constexpr int IDC_MULTI_RULES_LABEL = 1020;
inline constexpr int IDC_MULTI_RULES = 1015;
inline constexpr int IDC_MULTI_ADD = 1016;
inline constexpr int IDC_MULTI_REMOVE = 1017;
inline constexpr int IDC_MULTI_FILE_PROGRESS = 1012;
// Shares 1013 with IDC_CONFIRM_SHOWAGAIN, which does no harm while each is looked up in its own
// dialog.
inline constexpr int IDC_MULTI_CONTENT_PROGRESS = 1013;
inline constexpr int IDC_MULTI_START = 1007;
inline constexpr int IDC_MULTI_STOP = 1011;
inline constexpr int IDC_MULTI_ONLYMOD = 1024;
inline constexpr int IDC_MULTI_RECURSE = 1043;
inline constexpr int IDC_MULTI_NOCASE = 1044;
inline constexpr int IDC_MULTI_PREVIEW = 1045;

// Check page (132).
inline constexpr int IDC_CHECK_FOLDER_LABEL = 1050;
inline constexpr int IDC_CHECK_FOLDER = 1051;
inline constexpr int IDC_CHECK_BROWSE = 1052;
inline constexpr int IDC_CHECK_LIST_LABEL = 1053;
inline constexpr int IDC_CHECK_LIST = 1054;
inline constexpr int IDC_CHECK_MISSING_ONLY = 1055;
inline constexpr int IDC_CHECK_PROGRESS = 1056;
inline constexpr int IDC_CHECK_START = 1057;
inline constexpr int IDC_CHECK_STOP = 1058;
inline constexpr int IDC_CHECK_PROFILE_LABEL = 1059;
inline constexpr int IDC_CHECK_PROFILE = 1060; // a Mod Organizer 2 instance's profiles
inline constexpr int IDC_CHECK_FIX = 1061;

// The in-place editors of the two lists.
inline constexpr int IDC_INPLACE_EDIT = 1234;
// Neither editor id stands in an item table, and both lie above the highest template id, 1061, so
// an editor cannot be mistaken for a control of its page.
inline constexpr int IDC_INPLACE_COMBO = 1235;
