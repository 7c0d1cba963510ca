/*
 * Orders records by their holding folder's CompareIDs; a record without a folder or an item
 * compares equal.
 */
#include "browser/itemdata.h"

int CompareItemData(const ItemDataHead& a, const ItemDataHead& b, int sort)
{
    (void)sort;
    if (!a.parentFolder || !a.relativeId || !b.relativeId)
        return 0;
    return CompareResult(a.parentFolder->CompareIDs(0, a.relativeId.get(), b.relativeId.get()));
}
