/*
 * Draws every program picture with QPainter at run time. Four private painters (landscape, chip,
 * arrow, folder) are combined into the application icon, the eleven tool bar images, the splash
 * picture and the About picture. Sizes are fractions of the target rectangle, so each picture
 * scales. The tool bar images use a fixed 16 x 16 space that callers translate or scale. Command
 * numbers map to strip places through kStripOrder and to desktop theme names through kThemeNames,
 * and a theme icon is preferred when the theme has one.
 */
#include "res/icons.h"

#include "platform/commands.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <cmath>

namespace res {
using namespace cmd;
namespace {

// The program's colours: circuit-board green, chip black, gold pins, sky and hills.
const QColor kBoard(0x2e, 0x7d, 0x32);
const QColor kBoardDark(0x1b, 0x5e, 0x20);
const QColor kChip(0x26, 0x26, 0x2b);
const QColor kGold(0xf2, 0xb7, 0x05);
const QColor kSkyTop(0x1e, 0x5a, 0xc8);
const QColor kSkyBottom(0x8e, 0xc9, 0xff);
const QColor kHill(0x3f, 0xa3, 0x4d);
const QColor kSun(0xff, 0xd5, 0x4f);
const QColor kFolder(0xf4, 0xc4, 0x30);
const QColor kFolderDark(0xc8, 0x96, 0x10);
const QColor kBlue(0x1f, 0x5f, 0xbf);
const QColor kGreen(0x1e, 0x9e, 0x3a);
const QColor kRed(0xd3, 0x2f, 0x2f);

// A little landscape (sky, sun, two hills) filling `r`: the picture that goes into the BIOS.
void DrawLandscape(QPainter& p, const QRectF& r)
{
    // save and restore bracket the clip, pen and brush changes, so the caller's painter state is
    // unchanged afterwards; the clip keeps the sun and the hills inside r.
    p.save();
    p.setClipRect(r);
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, kSkyTop);
    sky.setColorAt(1, kSkyBottom);
    p.fillRect(r, sky);
    p.setPen(Qt::NoPen);
    p.setBrush(kSun);
    // The sun's radius is s / 1.4, that is 0.2 of the height: a 10-pixel-high rectangle gets a
    // 2-pixel sun centred 72% across and 32% down.
    const qreal s = r.height() * 0.28;
    p.drawEllipse(QPointF(r.left() + r.width() * 0.72, r.top() + r.height() * 0.32), s / 1.4,
                  s / 1.4);
    // The path runs from the bottom-left corner up to 70% of the height, over two quadratic curves
    // to the right edge at 68%, then down, so closing it fills everything below the curves.
    QPainterPath hills;
    hills.moveTo(r.left(), r.bottom());
    hills.lineTo(r.left(), r.top() + r.height() * 0.7);
    hills.quadTo(r.left() + r.width() * 0.3, r.top() + r.height() * 0.42,
                 r.left() + r.width() * 0.6, r.top() + r.height() * 0.72);
    hills.quadTo(r.left() + r.width() * 0.8, r.top() + r.height() * 0.6, r.right(),
                 r.top() + r.height() * 0.68);
    hills.lineTo(r.right(), r.bottom());
    hills.closeSubpath();
    p.setBrush(kHill);
    p.drawPath(hills);
    p.restore();
}

// A chip with gold pins on two sides and the landscape on its face.
void DrawChip(QPainter& p, const QRectF& r, bool picture = true)
{
    // The pin thickness is a fourteenth of the width but at least one pixel. Chips 24 or more wide
    // get five pins a side, smaller ones three; width 28 gives 2-pixel pins, five of them.
    const qreal pin = std::max<qreal>(1.0, r.width() / 14);
    const int pins = r.width() >= 24 ? 5 : 3;
    p.setPen(Qt::NoPen);
    p.setBrush(kGold);
    for (int i = 0; i < pins; ++i) {
        // Pin i is centred at (i + 0.5) / pins of the height, which for five pins is 10%, 30%,
        // 50%, 70% and 90%. Each pin reaches 1.6 pin-thicknesses out beyond the left and right
        // edges.
        const qreal y = r.top() + r.height() * (i + 0.5) / pins - pin / 2;
        p.drawRect(QRectF(r.left() - pin * 1.6, y, pin * 1.6, pin));
        p.drawRect(QRectF(r.right(), y, pin * 1.6, pin));
    }
    p.setBrush(kChip);
    // The body's corner radius is a twelfth of its width.
    p.drawRoundedRect(r, r.width() / 12, r.width() / 12);
    // The face picture is inset 16% on each side; the tool bar, splash and About callers that pass
    // false get a plain black chip.
    if (picture)
        DrawLandscape(p, r.adjusted(r.width() * 0.16, r.height() * 0.16, -r.width() * 0.16,
                                    -r.height() * 0.16));
}

void DrawArrow(QPainter& p, QPointF from, QPointF to, const QColor& colour, qreal width)
{
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    // d is the unit vector from `from` to `to` and n its perpendicular; the two points must
    // differ, since their distance is the divisor.
    const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF n(-d.y(), d.x());
    const qreal head = width * 2.2;
    QPolygonF tip;
    // The head is a triangle with its point 0.6 head past `to` and its base one head behind `to`,
    // one head to each side. For width 2 the head is 4.4, so the point lies 2.64 beyond the line's
    // end.
    tip << to + d * head * 0.6 << to - d * head + n * head << to - d * head - n * head;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(tip);
}

void DrawFolder(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(kFolderDark, 1));
    p.setBrush(kFolderDark);
    // The darker tab covers the left 45% of the top 30%; the body, drawn next from 20% down, hides
    // the tab's lower part.
    p.drawRect(QRectF(r.left(), r.top(), r.width() * 0.45, r.height() * 0.3));
    p.setBrush(kFolder);
    p.drawRect(QRectF(r.left(), r.top() + r.height() * 0.2, r.width(), r.height() * 0.8));
}

// One 16 x 16 tool bar image; `index` is the button's place in the strip.
void DrawToolImage(QPainter& p, int index)
{
    // `index` is a strip place: ToolBarStrip draws image i at place i, and OwnToolBarIcon finds i
    // through StripIndex, so each case must match kStripOrder. Any index outside 0..10 draws
    // nothing.
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x30, 0x30, 0x30);
    switch (index) {
    case 0: { // New: a page with a folded corner and a spark
        QPolygonF page;
        page << QPointF(3.5, 1.5) << QPointF(10.5, 1.5) << QPointF(13.5, 4.5)
             << QPointF(13.5, 14.5) << QPointF(3.5, 14.5);
        p.setPen(QPen(ink, 1));
        p.setBrush(Qt::white);
        p.drawPolygon(page);
        p.drawPolyline(QPolygonF{QPointF(10.5, 1.5), QPointF(10.5, 4.5), QPointF(13.5, 4.5)});
        // DrawLandscape clips to its own rectangle, so the picture stays inside the page outline.
        DrawLandscape(p, QRectF(5, 7, 7, 6));
        break;
    }
    case 1: // Up One Level: a folder with an arrow pointing up
        DrawFolder(p, QRectF(1.5, 4.5, 12, 10));
        DrawArrow(p, QPointF(11, 12), QPointF(11, 4), kGreen, 2);
        break;
    case 2: { // Refresh: a circle of arrows
        p.setPen(QPen(kGreen, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt arc angles are in sixteenths of a degree: the arc starts at 60 degrees and sweeps 270
        // counterclockwise, leaving a gap at the upper right where the arrowhead goes.
        p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 270 * 16);
        QPolygonF tip;
        tip << QPointF(9, 0.5) << QPointF(14, 3.5) << QPointF(9, 6.5);
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawPolygon(tip);
        break;
    }
    case 3: // Large icons: four big tiles
        p.setPen(QPen(kBlue.darker(130), 1));
        p.setBrush(kBlue.lighter(150));
        for (int y : {1, 9})
            for (int x : {1, 9})
                p.drawRect(QRectF(x + 0.5, y + 0.5, 5, 5));
        break;
    case 4: // Small icons: small tiles with their names beside them, in two columns
        for (int y : {2, 7, 12}) {
            for (int x : {1, 9}) {
                p.setPen(Qt::NoPen);
                p.setBrush(kBlue);
                p.drawRect(QRectF(x, y, 3, 3));
                p.setBrush(ink);
                p.drawRect(QRectF(x + 4, y + 1, 2, 1));
            }
        }
        break;
    case 5: // List: one column of small tiles with longer names
        for (int y : {1, 5, 9, 13}) {
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawRect(QRectF(2, y, 3, 3));
            p.setBrush(ink);
            p.drawRect(QRectF(6, y + 1, 8, 1));
        }
        break;
    case 6: // Details: a header row and rows with columns
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRect(QRectF(1, 1, 14, 3));
        p.setBrush(ink);
        for (int y : {6, 9, 12}) {
            p.drawRect(QRectF(1, y, 6, 1.5));
            p.drawRect(QRectF(9, y, 2.5, 1.5));
            p.drawRect(QRectF(12.5, y, 2.5, 1.5));
        }
        break;
    case 7: // Update: a chip with a green arrow going in
        DrawChip(p, QRectF(5, 6, 8, 9), false);
        DrawArrow(p, QPointF(3, 1), QPointF(8, 7), kGreen, 2);
        break;
    case 8: // Remove: a chip with a red cross
        DrawChip(p, QRectF(4, 5, 9, 10), false);
        p.setPen(QPen(kRed, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 1.5), QPointF(14.5, 7));
        p.drawLine(QPointF(14.5, 1.5), QPointF(9, 7));
        break;
    case 9: { // MSInfo: a monitor showing an "i"
        p.setPen(QPen(ink, 1));
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 10), 1.5, 1.5);
        p.setBrush(ink);
        p.drawRect(QRectF(5.5, 13.5, 5, 1));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 4), 1.1, 1.1);
        p.drawRect(QRectF(7, 6, 2, 4.5));
        break;
    }
    case 10: { // About: a question mark in a blue circle
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        QPainterPath q;
        q.moveTo(5.5, 6);
        q.cubicTo(5.5, 2.8, 10.5, 2.8, 10.5, 6);
        q.cubicTo(10.5, 8, 8, 8, 8, 10);
        p.drawPath(q);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 12.6), 1.2, 1.2);
        break;
    }
    default:
        break;
    }
}

// The command at position i is drawn by DrawToolImage case i; the array is sized by
// kToolBarImageCount, the strip's image count.
constexpr std::array<int, kToolBarImageCount> kStripOrder = {
    ID_FILE_NEW,     ID_UP_ONE_LEVEL, ID_REFRESH,     ID_VIEW_LARGEICON,
    ID_VIEW_SMALLICON, ID_VIEW_LIST,  ID_VIEW_DETAILS, ID_UPDATE,
    ID_REMOVE_LOGO,  ID_SYSTEM_INFO,  ID_APP_ABOUT,
};

struct ThemeName {
    int id;
    const char* name;
};
// Freedesktop icon-naming names, tried before the program's own drawing. ID_SHOW_BIOS_LOGO is
// listed here although it has no place in the strip.
constexpr ThemeName kThemeNames[] = {
    {ID_FILE_NEW, "document-new"},        {ID_UP_ONE_LEVEL, "go-up"},
    {ID_REFRESH, "view-refresh"},         {ID_VIEW_LARGEICON, "view-list-icons"},
    {ID_VIEW_SMALLICON, "view-list-compact"}, {ID_VIEW_LIST, "view-list-text"},
    {ID_VIEW_DETAILS, "view-list-details"}, {ID_UPDATE, "system-software-update"},
    {ID_REMOVE_LOGO, "edit-delete"},      {ID_SYSTEM_INFO, "utilities-system-monitor"},
    {ID_APP_ABOUT, "help-about"},
    {ID_SHOW_BIOS_LOGO, "image-x-generic"},
};

// Linear search. It gives -1 for a command with no strip image, such as ID_SHOW_BIOS_LOGO, which
// OwnToolBarIcon handles before calling this.
int StripIndex(int id)
{
    for (size_t i = 0; i < kStripOrder.size(); ++i)
        if (kStripOrder[i] == id)
            return static_cast<int>(i);
    return -1;
}

// Bitmap 142: a screen as the machine shows it while it starts, the logo in its middle.
void DrawSplash(QPainter& p, const QRect& r)
{
    p.fillRect(r, QColor(0x10, 0x14, 0x24));
    const qreal w = r.width(), h = r.height();
    // A few lines of start-up text, as grey bars.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9a, 0xa0, 0xb0));
    // Each bar is a fortieth of the height, at least 2 pixels (12 for a 480-high splash). The bars
    // start 6% down and step by 5%.
    const qreal bar = std::max<qreal>(2, h / 40);
    const qreal widths[] = {0.55, 0.38, 0.46};
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(r.left() + w * 0.06, r.top() + h * (0.06 + 0.05 * i), w * widths[i], bar));
    // The logo.
    const QRectF logo(r.left() + w * 0.14, r.top() + h * 0.26, w * 0.72, h * 0.52);
    // The logo covers 72% of the width, centred (14% each side), and 52% of the height from 26%
    // down; it gets a light frame whose pen is a 160th of the width.
    DrawLandscape(p, logo);
    p.setPen(QPen(QColor(0xe0, 0xe4, 0xf0), std::max<qreal>(1, w / 160)));
    p.setBrush(Qt::NoBrush);
    p.drawRect(logo);
    // The chip the logo goes into, at the bottom right.
    const qreal cw = w * 0.2;
    // The chip is a fifth of the width wide and three quarters of that tall. Its left edge is 1.35
    // chip-widths from the right edge, which leaves 0.35 of a chip width clear.
    DrawChip(p, QRectF(r.right() - cw * 1.35, r.bottom() - cw * 0.95, cw, cw * 0.75), false);
    // The gold arrow ends 0.85 chip-widths from the right, above the chip's centre, and one
    // bar-height above its top, so the arrowhead points into the chip.
    DrawArrow(p, QPointF(logo.right() - cw * 0.6, logo.bottom() - cw * 0.2),
              QPointF(r.right() - cw * 0.85, r.bottom() - cw * 0.95 - bar), kGold,
              std::max<qreal>(2, w / 90));
}

} // namespace

QPixmap AppIconPixmap(int size)
{
    QPixmap pixmap(size, size);
    // The transparent fill lets the area outside the rounded board show whatever lies behind the
    // icon.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const QRectF board(s * 0.03, s * 0.03, s * 0.94, s * 0.94);
    QLinearGradient g(board.topLeft(), board.bottomRight());
    g.setColorAt(0, kBoard.lighter(115));
    g.setColorAt(1, kBoardDark);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(board, s * 0.16, s * 0.16);
    // Traces are drawn only from 32 pixels up. Their pen is a fortieth of the size but at least 1,
    // which is 6.4 at 256.
    if (size >= 32) {
        // Copper traces leading to the chip.
        p.setPen(QPen(kGold.darker(140), std::max<qreal>(1, s / 40)));
        for (qreal f : {0.22, 0.78}) {
            p.drawLine(QPointF(s * 0.08, s * f), QPointF(s * 0.92, s * f));
        }
    }
    // The chip takes 60% x 64% of the icon and carries the landscape. At 32 pixels it is 19.2 wide
    // and gets three pins; at 48 it is 28.8 wide and gets five.
    DrawChip(p, QRectF(s * 0.2, s * 0.18, s * 0.6, s * 0.64));
    return pixmap;
}

QIcon AppIcon()
{
    QIcon icon;
    // One pixmap per size lets QIcon pick the nearest one instead of scaling a single image.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(AppIconPixmap(size));
    return icon;
}

QPixmap ToolBarStrip()
{
    // 11 images of 16 pixels give a 176 x 16 strip, with one 16-pixel column per image.
    QPixmap strip(kToolBarImageSize * kToolBarImageCount, kToolBarImageSize);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    for (int i = 0; i < kToolBarImageCount; ++i) {
        p.save();
        // Translating and clipping for each image keeps DrawToolImage in 0..16 coordinates and
        // keeps strokes out of the neighbouring images; restore undoes both before the next image.
        p.translate(i * kToolBarImageSize, 0);
        p.setClipRect(0, 0, kToolBarImageSize, kToolBarImageSize);
        DrawToolImage(p, i);
        p.restore();
    }
    return strip;
}

namespace {

// A tool-bar icon drawn by `draw` in the 16x16 image's coordinates, at normal and at
// double size for high-density screens.
template <typename Draw>
QIcon DrawnToolBarIcon(Draw draw)
{
    QIcon icon;
    // Scale 2 redraws the same shapes into a 32 x 32 pixmap rather than enlarging the 16 x 16 one.
    for (int scale : {1, 2}) {
        const int size = kToolBarImageSize * scale;
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.scale(scale, scale);
        draw(p);
        // Painting is finished before addPixmap takes the pixmap, while the painter is still in
        // scope.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Show BIOS Logo, a button added after the strip was drawn: the landscape in a frame.
void DrawBiosLogoImage(QPainter& p)
{
    const QRectF frame(1.5, 3.5, 13, 10);
    DrawLandscape(p, frame);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
}

} // namespace

QIcon OwnToolBarIcon(int id)
{
    // This command has its own drawing because it has no strip place. Any other command missing
    // from kStripOrder gets a null icon.
    if (id == ID_SHOW_BIOS_LOGO)
        return DrawnToolBarIcon(DrawBiosLogoImage);
    const int index = StripIndex(id);
    if (index < 0)
        return {};
    return DrawnToolBarIcon([index](QPainter& p) { DrawToolImage(p, index); });
}

QIcon ToolBarIcon(int id)
{
    // A theme name is used only when the current theme provides it. Otherwise, and for commands
    // missing from kThemeNames, the program's own drawing is returned.
    for (const ThemeName& theme : kThemeNames)
        if (theme.id == id && QIcon::hasThemeIcon(QString::fromLatin1(theme.name)))
            return QIcon::fromTheme(QString::fromLatin1(theme.name));
    return OwnToolBarIcon(id);
}

QPixmap LoadBitmapRes(int id, QSize size)
{
    // Each picture is drawn at the caller's size, so the splash and About pictures are never
    // scaled. An unknown id returns a null pixmap, not this transparent one.
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (id) {
    case IDB_SPLASH:
        DrawSplash(p, QRect(QPoint(0, 0), size));
        break;
    case IDB_ABOUT: {
        p.fillRect(pixmap.rect(), QColor(0x10, 0x14, 0x24));
        const qreal h = size.height() * 0.62;
        // The chip is 62% of the height tall, 1.2 times as wide, and centred: for 300 x 200 it is
        // 124 high and 148.8 wide, at (75.6, 38).
        DrawChip(p, QRectF((size.width() - h * 1.2) / 2, (size.height() - h) / 2, h * 1.2, h));
        break;
    }
    default:
        return {};
    }
    return pixmap;
}

} // namespace res
