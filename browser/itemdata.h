#pragma once
// The records that tree nodes and file-list rows carry. Both begin with the folder that
// holds the item and the item's one-level list, so one comparison orders both.

#include "browser/idlist.h"
#include "browser/shellfolder.h"

#include <cstdint>

struct ItemDataHead {
    ShellFolderPtr parentFolder; // the folder that holds the item; one reference
    IdListPtr relativeId;        // the item within parentFolder; own copy
};

// A tree node's record.
struct TreeItemData : ItemDataHead {
    IdListPtr absoluteId; // the item from the desktop; own copy
};

// A file-list row's record.
struct ListItemData : ItemDataHead {
    std::uint32_t attributes = 0; // as reported when the row was made
};

// Orders two records by their items, as a's folder compares them (column 0); 0 when the
// folder cannot compare them. `sort` is always 0.
int CompareItemData(const ItemDataHead& a, const ItemDataHead& b, int sort = 0);
