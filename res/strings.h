#pragma once
// The program's string table: every numbered text of the program in one place, looked up by
// the number that menus, messages and panes use.

#include <QString>

namespace res {

// Numbers of the texts other code names directly.
enum StringId : int {
    IDS_FRAME_CLASS = 99,      // "Bootcrest_V3_0"
    IDP_OLE_INIT_FAILED = 100, // quoted OLE text
    IDS_NO_MSINFO = 102,       // "System Information Is Unavailable At This Time"
    IDR_MAINFRAME = 128,       // document template string
    IDS_COL_NAME = 140,        // file list columns 140..143
    IDS_SPLASH_TITLE = 144,    // "Bootcrest"
    IDS_COL_VIRTUAL_NAME = 150, // logo list columns 150..154
    IDS_NOT_BMP_FILE = 1001,
    IDS_NOT_BMP_FORMAT = 1002,
    IDS_BAD_IMAGE_SIZE = 1003,
    IDS_BAD_COLOR_COUNT = 1004,
    IDS_TOO_LARGE = 1007,
    IDS_REMOVE_ITEM = 1008,
    IDS_PANE_ITEM_NAME = 10000,
    IDS_PANE_ITEM_DATE = 10001,
    AFX_IDS_IDLEMESSAGE = 57345, // "Ready"
    AFX_IDS_UNTITLED = 61443,    // "Untitled"
    AFX_IDP_FAILED_TO_CREATE_DOC = 61700,
};

// The text of string `id`, or an empty string when the table has no such entry.
QString LoadStringRes(int id);

// For command strings of the form "prompt\ntooltip": the part before and after the break.
QString CommandPrompt(int id);
QString CommandTooltip(int id);

} // namespace res
