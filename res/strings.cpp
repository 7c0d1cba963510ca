/*
 * A fixed table of numbered texts, searched from the start on each lookup. Command entries hold a
 * status-bar prompt and a tool tip separated by a line break, and CommandPrompt and CommandTooltip
 * split them apart. Both go through LoadStringRes, so an unknown number gives empty text from all
 * three functions.
 */
#include "res/strings.h"

#include <array>
#include <utility>

namespace res {
namespace {

// One row of the table: the number callers ask for and its text, stored as a literal that lasts
// for the whole run and is read as UTF-8.
struct Entry {
    int id;
    const char* text;
};

// Command strings hold the status-bar prompt, a line break, then the tool tip.
constexpr Entry kStrings[] = {
    {99, "Bootcrest_V3_0"},
    {100, "\"OLE initialization failed.  Make sure that the OLE libraries are the correct "
          "version.\""},
    {102, "System Information Is Unavailable At This Time"},
    {128, "Bootcrest\n\nBootcrest\n\n\nBootcrest.Document\nBootcrest Document"},
    {140, "Name"},
    {141, "Size"},
    {142, "Image Properties"},
    {143, "Description"},
    {144, "Bootcrest"},
    {150, "Virtual Name"},
    {151, "Available"},
    {152, "Physical Path"},
    {153, "Compress Size"},
    {154, "Logo"},
    {1001, "It is not a .BMP file!"},
    {1002, "It is not a BMP format file!"},
    {1003, "Image size must 640 X 480!"},
    {1004, "Image must be 256 colors or 16 colors!"},
    {1007, "Size of compressed bitmap is too large, Have not enough space for adding ROM!"},
    {1008, "Do you want to remove this item from list?"},
    {10000, " "},
    {10001, " "},
    {32775, "Up One Level\nUp One Level"},
    {32776, "Refresh this folder\nRefresh"},
    {32778, "Remove BIOS logo.\nRemove"},
    {32779, "Show system infomation.\nMSInfo"},
    {32782, "Update BIOS logo\nUpdate"},
    {32787, "Add the selected bitmap to the logo list\nAdd to list"},
    {32788, "List Help topics\nHelp Topics"},
    {32801, "Make a logo that fits the board from any picture\nNew Logo from Picture"},
    {32840, "Show the full-screen logo the BIOS holds now\nBIOS Logo"},
    {32841, "Program a saved copy of the BIOS back into the chip\nRestore BIOS"},
    {32842, "Read the board's BIOS and set the program up for the form and room it has\nSet Up for This Board"},
    {57345, "Ready"},
    {57600, "Create a new document\nNew"},
    {57601, "Open an existing document\nOpen"},
    {57603, "Save the active document\nSave"},
    {57607, "Print the active document\nPrint"},
    {57664, "Display program information, version number and copyright\nAbout"},
    {57665, "Quit the application; prompts to save documents\nExit"},
    {57680, "Switch to the next window pane\nNext Pane"},
    {57681, "Switch back to the previous window pane\nPrevious Pane"},
    {59392, "Show or hide the toolbar\nToggle ToolBar"},
    {59393, "Show or hide the status bar\nToggle StatusBar"},
    {59408, "Display items by using small icons.\nSmall Icons"},
    {59409, "Display items by using large icons.\nLarge Icons"},
    {59410, "Displays items in a list.\nList"},
    {59411, "Displays detailed information about each item in the window.\nDetails"},
    {61443, "Untitled"},
    {61700, "Failed to create empty document."},
};

} // namespace

QString LoadStringRes(int id)
{
    // The first matching row wins. No number appears twice in the table, so the order of rows does
    // not change any result.
    for (const Entry& e : kStrings)
        if (e.id == id)
            return QString::fromUtf8(e.text);
    // An unknown number gives an empty QString. Entries 10000 and 10001 are not empty: each holds
    // a single space.
    return {};
}

QString CommandPrompt(int id)
{
    // Section 0 of "Refresh this folder", a line break, then "Refresh" is "Refresh this folder"; a
    // text without a break, such as "Ready", comes back whole.
    return LoadStringRes(id).section(QLatin1Char('\n'), 0, 0);
}

QString CommandTooltip(int id)
{
    // Section 1 gives "Refresh" for that same entry and empty text for one without a break. Entry
    // 128 starts with two breaks in a row, so its second field is empty.
    return LoadStringRes(id).section(QLatin1Char('\n'), 1, 1);
}

} // namespace res
