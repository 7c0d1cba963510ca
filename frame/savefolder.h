#pragma once
// Where a save dialog opens: the folder the user is browsing, so that what is saved shows in
// the file list at once.

#include <QString>

class QWidget;

// `browsed` when it names a folder that exists, else the user's Pictures folder when it
// exists, else the home folder.
QString SaveDialogFolder(const QString& browsed);

// The folder a save dialog of `window`'s main window opens in: the one its tree shows,
// with SaveDialogFolder's fallbacks.
QString SaveDialogFolderFor(const QWidget* window);
