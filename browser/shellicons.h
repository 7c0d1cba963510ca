#pragma once
// The icons of the namespace: one shared table of theme icons with one index per kind of
// item, kept at 16 pixels (the small list) and 32 pixels (the large list). Both lists use
// the same index for the same icon, as the views expect of the system image lists.

#include "browser/idlist.h"

#include <QIcon>
#include <QPixmap>
#include <cstdint>
#include <vector>

// Icon request flags.
inline constexpr std::uint32_t SHGFI_SMALLICON = 0x0001;
inline constexpr std::uint32_t SHGFI_OPENICON = 0x0002;
inline constexpr std::uint32_t SHGFI_PIDL = 0x0008;
inline constexpr std::uint32_t SHGFI_SYSICONINDEX = 0x4000;

// The indexes of the table.
enum ShellIconIndex : int {
    kIconFile = 0, // also what an item gets when nothing better is known
    kIconFolder,
    kIconFolderOpen,
    kIconBitmap,
    kIconComputer,
    kIconDrive,
    kIconHome,
    kIconLinkOverlay,
    kIconCount
};

// The overlay number of the shortcut arrow.
inline constexpr int kLinkOverlay = 2;

class CSystemImageList {
public:
    explicit CSystemImageList(int pixels);
    int IconSize() const { return m_pixels; }
    int Count() const { return static_cast<int>(m_pixmaps.size()); }
    // The icon at `index`; an index outside the table gives the plain file icon.
    QPixmap Pixmap(int index) const;
    // The icon at `index` with overlay number `overlay` drawn over it (0: none).
    QPixmap Pixmap(int index, int overlay) const;

private:
    int m_pixels;
    std::vector<QPixmap> m_pixmaps;
};

// The small list for SHGFI_SYSICONINDEX | SHGFI_SMALLICON, the large one for
// SHGFI_SYSICONINDEX alone; null for anything else. The lists live as long as the program.
const CSystemImageList* GetSystemImageList(std::uint32_t flags);

// The icon index of an absolute list; SHGFI_OPENICON asks for a folder's open icon.
int GetShellIconIndex(LPCITEMIDLIST absolute, std::uint32_t flags);

// A tree node's icons: its own and the one shown while it is selected.
struct TreeItemIcons {
    int iImage = kIconFile;
    int iSelectedImage = kIconFile;
};
void SetTreeItemIcons(LPCITEMIDLIST absolute, TreeItemIcons* item);

// An icon that carries both sizes of `index` (and of `selectedIndex` for the selected look,
// when given), with the shortcut arrow when `overlay` is kLinkOverlay. Cached.
QIcon ShellIcon(int index, int selectedIndex = -1, int overlay = 0);
