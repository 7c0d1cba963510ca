#pragma once
// File > New Logo from Picture..., a picture dropped on the logo list, and the logo list's
// "Make it fit...": one picture goes through the New Logo dialog; OK writes the logo bitmap
// into the folder selected in the tree (the picture's own folder when none is), selects it
// in the file list and adds it to the logo list.
//
// The command reaches the panes only through the calls below, which the document fills
// from its pane members (DocumentNewLogoPanes); tests give their own.

#include "picture/logopicture.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <string>

class CLogoDoc;
class CNewLogoDlg;
class QWidget;

struct NewLogoPanes {
    QWidget* parent = nullptr;                            // the dialog's parent
    std::function<std::string()> getSelectedPath;         // the tree's selected folder, or ""
    std::function<void()> refreshFileList;                // the tree shows its folder again
    std::function<void(const QString&)> selectItemByName; // the file list selects a row
    std::function<void(const std::string&)> addToList;    // the logo list measures and adds
    // Called with the dialog before it runs; tests drive it from here.
    std::function<void(CNewLogoDlg&)> aboutToShow;
};

// The panes of `document`, looked up at each call.
NewLogoPanes DocumentNewLogoPanes(CLogoDoc* document);

// The command: asks for a picture, then NewLogoFromPicture. Returns the path written or "".
std::string OnNewLogoFromPicture(const NewLogoPanes& panes);

// The dialog on `picturePath`. A picture that cannot be read is reported and nothing else
// happens. Returns the path of the logo written, or "" when none was.
std::string NewLogoFromPicture(const NewLogoPanes& panes, const std::string& picturePath);

// A file dropped on the logo list: a bitmap that already has a logo format is added as it
// is; any other picture opens the dialog. False when the file is no picture Qt can read.
bool OpenDroppedPicture(const NewLogoPanes& panes, const std::string& path);

// True when the name ends in an extension that Qt's image plugins read.
bool IsPictureFileName(const QString& name);

// The file filter of the open dialog: every extension Qt's image plugins read.
QString PictureFileFilter();

// The name (without ".bmp") proposed for the logo of `picturePath` in `folder`: the
// picture's own name, or with "-logo", "-logo2", ... after it when a file of that name is
// already there.
QString DefaultLogoName(const std::string& folder, const std::string& picturePath);

// Writes the bitmap to `path` through a temporary file and a rename. False with the
// system's reason in `error` when it cannot.
bool WriteLogoFile(const std::string& path, const QByteArray& bmp, QString* error);
