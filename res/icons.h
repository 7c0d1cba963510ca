#pragma once
// The program's pictures, drawn in code so that they stay sharp at every size and need no
// binary files in the repository: icon 128 (the program's icon), tool bar bitmap 128 (eleven
// 16 x 16 images), bitmap 142 (the start-up picture) and bitmap 143 (the About picture).
// res/makeicons.cpp writes the program's icon as PNG files for the desktop's menus.

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace res {

enum BitmapId : int {
    IDR_TOOLBAR = 128,
    IDB_SPLASH = 142,
    IDB_ABOUT = 143,
};

// Icon 128 at one size, and as an icon holding the usual sizes.
QPixmap AppIconPixmap(int size);
QIcon AppIcon();

// Tool bar bitmap 128: eleven 16 x 16 images side by side, in tool bar order.
inline constexpr int kToolBarImageCount = 11;
inline constexpr int kToolBarImageSize = 16;
QPixmap ToolBarStrip();

// The image of command `id` on the tool bar: the desktop theme's icon when the theme has
// one, else the program's own image from the strip (null for a command without one).
QIcon ToolBarIcon(int id);
// The program's own image only.
QIcon OwnToolBarIcon(int id);

// Bitmap 142 or 143, drawn for `size` pixels.
QPixmap LoadBitmapRes(int id, QSize size);

} // namespace res
