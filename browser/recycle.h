#pragma once
// Moving a file or folder to the Trash, after asking.

#include <string>

class QWidget;

// Asks "Do you really want to move 'NAME' to the Trash?" and, on Yes, moves `path` to the
// freedesktop Trash. A failure is shown and nothing is deleted. True when it was moved.
bool RecycleFile(QWidget* owner, const std::string& path);
