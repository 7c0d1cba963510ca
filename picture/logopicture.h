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
#include <vector>

// The two logo formats a picture can be made into.
enum class LogoTarget { Colours256, Colours16 };

struct LogoTargetSpec {
    int width;
    int height;
    int bitCount;
    int maxColours;
};

// 640 x 480 with 8 bits, or 640 x 464 with 4 bits.
LogoTargetSpec TargetSpec(LogoTarget target);
// The targets a board of that logo form can show: both for BMP, only 16 colours for AWBM.
std::vector<LogoTarget> OfferedTargets(LogoFormat format);
// "640 x 480, 256 colours" and "640 x 464, 16 colours".
QString TargetName(LogoTarget target);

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
// be read.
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

// The quantizer's settings. `colours` is at most the target's maximum, `dither` runs from
// 0 (none) to 1 (full Floyd-Steinberg), `posterize` drops 0 to 4 low bits of each channel.
struct QuantizeSettings {
    int colours = 256;
    float dither = 1.0f;
    int posterize = 0;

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
    // image with the quantizer's reason in `error`.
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
