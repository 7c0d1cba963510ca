#pragma once
// File > New: asks for a name, a colour format and a resolution in the option sheet, writes
// a blank bitmap of that kind into the folder selected in the folder tree, shows the folder
// again, opens the new file in the bitmap editor and selects it in the file list.
//
// The command reaches the panes only through the calls below, which the document fills
// from its pane members (DocumentNewBitmapPanes); tests give their own.

#include <QString>
#include <cstdint>
#include <functional>
#include <string>

class CLogoDoc;
class QWidget;

struct NewBitmapPanes {
    QWidget* parent = nullptr;                            // the sheet's parent: the folder tree
    std::function<std::string()> getSelectedPath;         // the tree's selected folder, or ""
    std::function<void()> refreshFileList;                // the tree shows its folder again
    std::function<void(const std::string&)> editBitmap;   // the file list opens the editor
    std::function<void(const QString&)> selectItemByName; // the file list selects a row
};

// The panes of `document`, looked up at each call; a pane not there yet does nothing (the
// tree then has no folder selected).
NewBitmapPanes DocumentNewBitmapPanes(CLogoDoc* document);

// The New command. Returns the path of the file written, or "" when none was.
std::string OnFileNew(const NewBitmapPanes& panes);

// Writes `pathWithoutExtension`.bmp and shows it: the file list is refreshed, the file opened
// in the editor and selected in the list. A file that cannot be written is reported and
// nothing else happens; false then.
bool MakeNewBitmap(const NewBitmapPanes& panes, const std::string& pathWithoutExtension,
                   int width, int height, std::uint32_t xDpi, std::uint32_t yDpi, int bitCount,
                   bool useTemplatePalette);
