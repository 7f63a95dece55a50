// The numbers of the Windows window's resources, controls and menu items, shared by the resource
// script, the window and the programs that drive it in tests. Plain defines: the resource
// compiler reads this file too.
#pragma once

// The main window's class, which the tests find it by with its caption.
#define PIKO_MAIN_WINDOW_CLASS L"PikoToFennickMainWindow"

// Resources.
#define IDI_PROGRAM 1
#define IDD_ABOUT 100
#define IDD_CHOOSER 101
#define IDD_PROGRESS 102
#define IDD_DETAILS 103

// The main window's controls, in their tab order (the order they are made in).
#define IDC_LBL_SRC_FILE 1001
#define IDC_CMD_SRC_FILE 1002
#define IDC_LBL_DST_FILE 1003
#define IDC_CMD_DST_FILE 1004
#define IDC_CMD_EXECUTE 1005
#define IDC_TXT_DST_FILE 1006
#define IDC_TXT_SRC_FILE 1007
#define IDC_LBL_SELECTED_PROGRAM 1008
#define IDC_CBO_SELECTED_PROGRAM 1009
// Hidden labels right before the two boxes, which name them where a screen reader names a field
// by the label before it.
#define IDC_NAME_DST_FILE 1010
#define IDC_NAME_SRC_FILE 1011

// The menu items.
#define IDM_FILE_NEW_PIKO 2001
#define IDM_FILE_OLD_PIKO 2002
#define IDM_FILE_EXIT 2003
#define IDM_HELP_ABOUT 2004

// The About box.
#define IDC_PIC_ICON 3001
#define IDC_LBL_VERSION 3002
#define IDC_LBL_COPYRIGHT 3003

// The chooser of one tree among several.
#define IDC_CHOOSER_CONTAINER 3101
#define IDC_CHOOSER_LABEL 3102
#define IDC_CHOOSER_LIST 3103

// The progress of an export; its cancel button is IDCANCEL.
#define IDC_PROGRESS_STATE 3201
#define IDC_PROGRESS_BAR 3202

// A box with details: its icon, its text and the details.
#define IDC_DETAILS_ICON 3301
#define IDC_DETAILS_TEXT 3302
#define IDC_DETAILS_LABEL 3303
#define IDC_DETAILS_LIST 3304

// Posted by an export's thread to the main window when the export has ended.
#define PIKO_WM_EXPORT_ENDED (0x8000 + 1)
// Posted by the main window to itself once a drop is over, to take what was dropped.
#define PIKO_WM_TAKE_DROP (0x8000 + 2)
