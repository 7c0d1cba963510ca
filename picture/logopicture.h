#pragma once
// Any picture becomes a logo bitmap: read it in whatever format Qt's image plugins read,
// turned upright, place it on the logo's canvas, reduce its colours with libimagequant and
// write it as an uncompressed BMP that passes the logo check. Plain functions without
// widgets, shared by the New Logo dialog, the fit search, the command line and the tests.

#include "app/boardinfo.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// The logo formats a picture can be made into. Awbm16 is the 16-colour logo of a board that
// shows AWBM pictures: its BIOS sets palette entries 6 and 15 itself while the logo shows, so
// the picture gets the other 14 entries (see AwbmPaletteLayout). AwbmStandard16 is the logo of
// a board that draws AWBM logos in the 16 standard text-mode colours, index for index: the
// picture is mapped onto exactly those colours, which are also its palette.
enum class LogoTarget { Colours256, Colours16, Awbm16, AwbmStandard16 };

struct LogoTargetSpec {
    int width;
    int height;
    int bitCount;
    int maxColours; // colours the picture's pixels may use
};

// 640 x 480 with 8 bits, or 640 x 464 with 4 bits (14 colours of the picture's for Awbm16).
LogoTargetSpec TargetSpec(LogoTarget target);
// The targets a board of that logo form can show, the usual one first: 256 and 16 colours
// for BMP, only the AWBM 16-colour one for AWBM (in the standard colours when the board
// draws those, `palette`).
std::vector<LogoTarget> OfferedTargets(LogoFormat format, LogoPalette palette = LogoPalette::Picture);
// The target for a number of colours asked for (0: the board's usual one); nothing, with the
// board's reason in `why`, when that board cannot show it.
std::optional<LogoTarget> TargetForColours(LogoFormat format, int colours, QString* why,
                                           LogoPalette palette = LogoPalette::Picture);
// "640 x 480, 256 colours", "640 x 464, 16 colours", "640 x 464, 16 colours (AWBM)" and
// "640 x 464, 16 standard colours (AWBM)".
QString TargetName(LogoTarget target);

// The 16 standard text-mode colours in index order (award::kStandardColours).
QList<QRgb> StandardColourTable();

// What a board that shows AWBM pictures does with the palette while its logo shows
// (checked by booting real boards): entry 6 shows about (156,172,160) and entry 15 white,
// whatever the picture's palette says, and the bottom text line is drawn on entry 0.
inline constexpr int kBiosEntryA = 6;
inline constexpr int kBiosEntryB = 15;
inline constexpr QRgb kBiosColourA = 0xFF9CACA0; // (156,172,160)
inline constexpr QRgb kBiosColourB = 0xFFFFFFFF;
// A palette entry counts as dark when its luma (0.299 R + 0.587 G + 0.114 B) is at most this.
inline constexpr int kDarkLuma = 64;
int Luma(QRgb colour);

// Lays the colours of an Indexed8 image of at most 14 colours out for an AWBM board: the
// darkest colour at entry 0, the others in the entries but 0, 6 and 15 in their order, entry 6
// and 15 the colours the BIOS shows there (so the file says what shows and no pixel uses
// them); the pixels follow their colours. Unused entries are black. A null image when the
// image has more than 14 colours.
QImage AwbmPaletteLayout(const QImage& indexed);

// How the picture is put on the logo's canvas.
enum class Placement {
    Fit,     // whole picture, scaled to fit inside, the rest in the background colour
    Fill,    // scaled to cover the canvas, the overhang cut off evenly
    Stretch, // scaled to the canvas, its proportions lost
};

// Reads a picture with Qt's image plugins, turned by its EXIF orientation. A picture whose
// shorter side is longer than `minSide` is decoded at a reduced size with that shorter side
// and its proportions kept, where the format can do so while decoding (JPEG can, which is
// what makes a large photo quick). 640 is enough for any placement on a 640-pixel-wide
// logo without enlarging. A null image and the reader's reason in `error` when it cannot
// be read. A picture of more than kMaxPicturePixels is refused with its size before it is
// decoded.
inline constexpr qint64 kMaxPicturePixels = qint64{1} << 26; // 64 megapixels, 256 MiB as RGB32
QImage LoadPicture(const QString& path, QString* error, int minSide = 640);

// True when Qt's image plugins take the file for a picture they can read.
bool IsReadablePicture(const QString& path);

// The colour that rings the picture: the most common colour along its outermost rows and
// columns (similar colours counted together, then averaged), with transparency laid over
// black, the colour of a boot screen.
QColor BorderColour(const QImage& picture);

// The picture on a canvas of `size` (RGB32, opaque): transparency is laid over the
// background colour, which also fills what the picture leaves free.
QImage PlacePicture(const QImage& picture, QSize size, Placement placement, QColor background);

// The picture as PlacePicture places it, for showing beside the logo: where a picture with
// transparency is transparent, a checkerboard shows through instead of the background, so
// the user sees what is see-through; the free area around it is the background.
QImage PreviewPicture(const QImage& picture, QSize size, Placement placement, QColor background);

// The quantizer's settings. `colours` is at most the target's maximum, `dither` runs from
// 0 (none) to 1 (full Floyd-Steinberg), `posterize` drops 0 to 4 low bits of each channel.
struct QuantizeSettings {
    int colours = 256;
    float dither = 1.0f;
    int posterize = 0;
    // For an AWBM board: at most 14 colours, one of them dark, laid out by AwbmPaletteLayout.
    bool awbmPalette = false;
    // For a board that draws the 16 standard colours: the pixels take `colours` of those
    // (the ones nearest the picture's most common colours) and the palette is all 16 of them
    // in index order; `posterize` means nothing here.
    bool standardColours = false;

    bool operator==(const QuantizeSettings&) const = default;
};

// One canvas reduced to a palette with libimagequant. The palette of each colour count and
// posterize level is made once and kept, so that trying several dithering levels (as the fit
// search does) only remaps the pixels again. Not for use by two threads at once.
class CLogoQuantizer {
public:
    // `canvas` is an RGB32 image of the target's size (see PlacePicture).
    explicit CLogoQuantizer(QImage canvas);
    ~CLogoQuantizer();
    CLogoQuantizer(const CLogoQuantizer&) = delete;
    CLogoQuantizer& operator=(const CLogoQuantizer&) = delete;

    const QImage& Canvas() const { return m_canvas; }

    // An Indexed8 image of the canvas with at most `settings.colours` colours, or a null
    // image with the quantizer's reason in `error`. With `awbmPalette` the palette has a
    // dark colour (black is fixed in it when the picture's own colours have none) and is laid
    // out by AwbmPaletteLayout. With `standardColours` the palette is StandardColourTable()
    // and the pixels are mapped onto it, with error diffusion scaled by `dither`.
    QImage Quantize(const QuantizeSettings& settings, QString* error = nullptr);

private:
    struct Impl;
    QImage m_canvas;
    std::unique_ptr<Impl> m_impl;
};

// The BMP file of an Indexed8 image: file header, 40-byte info header, a full colour table of
// 2^bitCount entries, bottom-up rows packed at `bitCount` (4 or 8) bits and padded to 4 bytes,
// uncompressed. Empty when the image is not Indexed8 or has more colours than the bit count holds.
QByteArray LogoBmpBytes(const QImage& indexed, int bitCount);

// Mean distance in RGB (0 to 441.7) between two images of the same size, pixel by pixel;
// -1 when their sizes differ.
double MeanColourError(const QImage& a, const QImage& b);
