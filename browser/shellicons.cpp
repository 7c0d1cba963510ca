/*
 * Builds the program's icon tables from the desktop theme, falling back to the style's standard
 * icons, and maps namespace items to indexes in them. Each CSystemImageList loads every index once
 * at its size, and GetSystemImageList keeps one 16-pixel and one 32-pixel instance for the
 * program's whole run. GetShellIconIndex reads the kind byte of a list's last item to choose an
 * index. ShellIcon then combines both sizes of an index into a cached QIcon, with the link arrow
 * drawn over it when asked.
 */
#include "browser/shellicons.h"

#include "bitmap/bmpfile.h"
#include "browser/shellfolder.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace {

// Entries are indexed by ShellIconIndex, so their order must match that enum; SP_CustomBase marks
// an entry that has no style fallback.
struct IconSource {
    const char* themeName;
    QStyle::StandardPixmap fallback;
};

// Theme names of the freedesktop icon naming rules, with the style's icons as fallbacks.
constexpr IconSource kSources[kIconCount] = {
    {"text-x-generic", QStyle::SP_FileIcon},
    {"folder", QStyle::SP_DirClosedIcon},
    {"folder-open", QStyle::SP_DirOpenIcon},
    {"image-x-generic", QStyle::SP_FileIcon},
    {"computer", QStyle::SP_ComputerIcon},
    {"drive-harddisk", QStyle::SP_DriveHDIcon},
    {"user-home", QStyle::SP_DirHomeIcon},
    {"emblem-symbolic-link", QStyle::SP_CustomBase},
};

// The shortcut arrow drawn by the program when the theme has none: a small curved arrow on
// white in the lower-left quarter.
QPixmap DrawLinkArrow(int pixels)
{
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The arrow box is the lower-left quarter: at 16 pixels, s is 8, the box is (0, 8, 8, 8) and
    // the pen is 1 wide; at 32 pixels, the pen is 2 wide.
    qreal s = pixels / 2.0;
    QRectF box(0, pixels - s, s, s);
    painter.fillRect(box, Qt::white);
    painter.setPen(QPen(Qt::black, std::max(1.0, s / 8)));
    painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    QPainterPath arrow;
    arrow.moveTo(box.left() + s * 0.25, box.bottom() - s * 0.2);
    arrow.quadTo(box.left() + s * 0.25, box.top() + s * 0.3, box.right() - s * 0.25,
                 box.top() + s * 0.3);
    painter.drawPath(arrow);
    QPointF tip(box.right() - s * 0.2, box.top() + s * 0.3);
    painter.drawLine(tip, tip + QPointF(-s * 0.25, -s * 0.2));
    painter.drawLine(tip, tip + QPointF(-s * 0.25, s * 0.2));
    return pixmap;
}

QPixmap LoadIcon(int index, int pixels)
{
    const IconSource& source = kSources[index];
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(source.themeName));
    // The style is only asked when an application object exists. The link overlay never takes a
    // style icon, so without a theme icon it gets the drawn arrow.
    if (icon.isNull() && source.fallback != QStyle::SP_CustomBase && qApp)
        icon = QApplication::style()->standardIcon(source.fallback);
    QPixmap pixmap = icon.isNull() ? QPixmap() : icon.pixmap(pixels, pixels);
    if (pixmap.isNull()) {
        // An index with no icon at all still gets a transparent pixmap of the right size, so each
        // table slot is filled.
        if (index == kIconLinkOverlay)
            return DrawLinkArrow(pixels);
        pixmap = QPixmap(pixels, pixels);
        pixmap.fill(Qt::transparent);
    }
    // A theme pixmap of another size is scaled keeping its shape, so a 32x24 source becomes 16x12
    // in the small list.
    if (pixmap.width() != pixels || pixmap.height() != pixels)
        pixmap = pixmap.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return pixmap;
}

} // namespace

CSystemImageList::CSystemImageList(int pixels) : m_pixels(pixels)
{
    for (int i = 0; i < kIconCount; ++i)
        m_pixmaps.push_back(LoadIcon(i, pixels));
}

QPixmap CSystemImageList::Pixmap(int index) const
{
    // The header promises that any out-of-range index shows the plain file icon rather than
    // failing.
    if (index < 0 || index >= Count())
        index = kIconFile;
    return m_pixmaps[static_cast<std::size_t>(index)];
}

QPixmap CSystemImageList::Pixmap(int index, int overlay) const
{
    QPixmap pixmap = Pixmap(index);
    // Only kLinkOverlay draws anything; any other overlay number returns the plain icon.
    if (overlay != kLinkOverlay)
        return pixmap;
    QPainter painter(&pixmap);
    // The overlay pixmap is the same size as the icon and transparent apart from its lower-left
    // quarter, so drawing it at the origin leaves the rest of the icon visible.
    painter.drawPixmap(0, 0, Pixmap(kIconLinkOverlay));
    return pixmap;
}

const CSystemImageList* GetSystemImageList(std::uint32_t flags)
{
    if (flags == (SHGFI_SYSICONINDEX | SHGFI_SMALLICON)) {
        static const CSystemImageList s_small(16);
        return &s_small;
    }
    if (flags == SHGFI_SYSICONINDEX) {
        static const CSystemImageList s_large(32);
        return &s_large;
    }
    return nullptr;
}

int GetShellIconIndex(LPCITEMIDLIST absolute, std::uint32_t flags)
{
    if (!absolute)
        return kIconFile;
    LPCITEMIDLIST last = absolute;
    // An empty list is the desktop itself, which shows the computer icon.
    if (ItemCb(last) == 0)
        return kIconComputer; // the desktop itself
    // Only the last item decides the icon, so this loop walks to the item just before the
    // terminator.
    while (ItemCb(NextIdItem(last)) != 0)
        last = NextIdItem(last);
    ItemParts parts;
    if (!ReadItem(last, &parts))
        return kIconFile;
    switch (parts.kind) {
    case ItemKind::Computer:
        return kIconComputer;
    case ItemKind::Home:
        return kIconHome;
    case ItemKind::Drive:
        return kIconDrive;
    case ItemKind::Folder:
        // SHGFI_OPENICON changes only the folder icon; every other kind ignores it.
        return (flags & SHGFI_OPENICON) ? kIconFolderOpen : kIconFolder;
    case ItemKind::File:
        return IsBmpFileName(parts.text) ? kIconBitmap : kIconFile;
    }
    return kIconFile;
}

void SetTreeItemIcons(LPCITEMIDLIST absolute, TreeItemIcons* item)
{
    item->iImage = GetShellIconIndex(absolute, SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    item->iSelectedImage = GetShellIconIndex(
        absolute, SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_OPENICON);
}

QIcon ShellIcon(int index, int selectedIndex, int overlay)
{
    static QHash<int, QIcon> s_cache;
    // Each value takes 8 bits: index 1 with selected 2 and no overlay gives 0x0201. A
    // selectedIndex of -1 is stored as 0xFF, so it cannot collide with any real index.
    int key = (index & 0xFF) | ((selectedIndex & 0xFF) << 8) | ((overlay & 0xFF) << 16);
    auto it = s_cache.constFind(key);
    if (it != s_cache.constEnd())
        return *it;
    QIcon icon;
    // Both lists are requested with exact flag values that GetSystemImageList accepts, so `list`
    // is never null here; QIcon then picks the 16- or 32-pixel pixmap for the size it is drawn at.
    for (std::uint32_t flags : {SHGFI_SYSICONINDEX | SHGFI_SMALLICON, SHGFI_SYSICONINDEX}) {
        const CSystemImageList* list = GetSystemImageList(flags);
        icon.addPixmap(list->Pixmap(index, overlay), QIcon::Normal);
        if (selectedIndex >= 0)
            icon.addPixmap(list->Pixmap(selectedIndex, overlay), QIcon::Selected);
    }
    s_cache.insert(key, icon);
    return icon;
}
