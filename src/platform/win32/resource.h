// Identifiers of the player's resources (runvex.rc) and of their controls. Plain macros: the
// resource compiler reads this file too.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_RUNVEX_DIALOG 102
#define IDD_PROGRESS 103
#define IDD_SHUTDOWN 104
#define IDD_INPUTBOX 105
#define IDR_MAINFRAME 128

#define IDC_STEP_LINE 1001
#define IDC_TITLE_LINE 1002
#define IDC_STATUS_LINE 1003
#define IDC_REPEAT_LINE 1004
#define IDC_SHUTDOWN_NOW 1005
#define IDC_SHUTDOWN_TIME 1007
#define IDC_SHUTDOWN_TEXT 1008
#define IDC_INPUT_PROMPT 1001
#define IDC_INPUT_EDIT 1009
