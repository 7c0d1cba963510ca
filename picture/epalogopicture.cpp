/*
 * Turns a picture into EPA logo data. MakeEpaLogo checks the settings and places the picture on a
 * canvas of the logo size. It then either gives each cell a pair of text-mode colours (EpaCells)
 * or quantizes to 16 colours with a six-bit palette. EpaCellsNearest is a plain per-pixel
 * conversion, and MeanSquaredError compares two images after an optional box blur, so a result can
 * be measured against it. Colours are float RGB triples in row-major vectors indexed y * width +
 * x.
 */
#include "picture/epalogopicture.h"

#include "library/epacheck.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int kCellW = award::kEpaCellWidth;
constexpr int kCellH = award::kEpaCellHeight;

using Colour = std::array<float, 3>;

// The text-mode palette in the same float form as the working pixels, so distances and errors are
// computed without conversion.
std::array<Colour, 16> TextColours()
{
    std::array<Colour, 16> out{};
    const auto& text = award::TextModeColours();
    for (std::size_t k = 0; k < 16; ++k)
        out[k] = {static_cast<float>(text[k][0]), static_cast<float>(text[k][1]), static_cast<float>(text[k][2])};
    return out;
}

// Squared RGB distance. Without the root it still orders colours the same way, which is all the
// callers compare.
float Distance(const Colour& a, const Colour& b)
{
    const float r = a[0] - b[0];
    const float g = a[1] - b[1];
    const float bl = a[2] - b[2];
    return r * r + g * g + bl * bl;
}

// The table is the text-mode palette, so a pixel byte is directly a text-mode colour index. A
// failed allocation comes back null and the callers return it.
QImage TextIndexed(QSize size)
{
    QImage out(size, QImage::Format_Indexed8);
    if (out.isNull())
        return out;
    QList<QRgb> table;
    for (const award::Rgb& c : award::TextModeColours())
        table.append(qRgb(c[0], c[1], c[2]));
    out.setColorTable(table);
    return out;
}

std::vector<Colour> CanvasColours(const QImage& canvas)
{
    // Converts to RGB32 first so any input format reads as one QRgb per pixel.
    const QImage rgb = canvas.convertToFormat(QImage::Format_RGB32);
    std::vector<Colour> out;
    out.reserve(static_cast<std::size_t>(rgb.width()) * static_cast<std::size_t>(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            out.push_back({static_cast<float>(qRed(line[x])), static_cast<float>(qGreen(line[x])),
                           static_cast<float>(qBlue(line[x]))});
    }
    return out;
}

bool WholeCells(QSize size)
{
    // At least one cell, only whole cells each way, and at most 255 cells across and down.
    return size.width() > 0 && size.height() > 0 && size.width() % kCellW == 0 && size.height() % kCellH == 0 &&
           size.width() / kCellW <= 255 && size.height() / kCellH <= 255;
}

// 8-bit channel values the AWBM module keeps exactly: (v >> 2) widened back.
int SixBit(int v)
{
    // Drops the low two bits and refills them from the top two of the six. So 255 stays 255 (six
    // 63, 252 | 3), and 129 becomes 130 (six 32, 128 | 2); a value already of this form maps to
    // itself.
    const int six = v >> 2;
    return (six << 2) | (six >> 4);
}

} // namespace

EpaPictureSettings EpaSettingsForBoard(const std::string& stateDir, bool* found)
{
    EpaPictureSettings settings;
    const BoardEpa board = ReadBoardEpa(stateDir);
    // The flag is written only through a non-null pointer. Without a logo on the board, every
    // setting keeps its default.
    if (found)
        *found = board.logo.has_value();
    if (board.logo) {
        settings.form = board.logo->form;
        settings.size = QSize(board.width, board.height);
    }
    return settings;
}

QString EpaTargetName(const EpaPictureSettings& settings)
{
    // Any form other than Cell is named AWBM.
    return QStringLiteral("%1, %2 x %3")
        .arg(settings.form == award::EpaForm::Cell ? QStringLiteral("cell form") : QStringLiteral("AWBM"))
        .arg(settings.size.width())
        .arg(settings.size.height());
}

QImage EpaCells(const QImage& canvas, float dither)
{
    // Checked here as well because EpaCells is also called directly; an empty image means the
    // canvas is not whole cells.
    if (!WholeCells(canvas.size()))
        return {};
    QImage out = TextIndexed(canvas.size());
    if (out.isNull())
        return out;
    const std::array<Colour, 16> text = TextColours();
    const int width = canvas.width();
    const int height = canvas.height();
    // The picture plus the error carried to each pixel so far.
    std::vector<Colour> work = CanvasColours(canvas);
    // Marks pixels already given a colour so that no error flows back to them. Cells are done one
    // after another, so a pixel below and to the left can lie in a cell finished earlier.
    std::vector<char> done(work.size(), 0);
    auto index = [width](int x, int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x); };
    // Carried error can push a channel below 0 or above 255; each choice is made on the clamped
    // value.
    auto clamped = [](Colour c) {
        for (float& v : c)
            v = std::clamp(v, 0.0f, 255.0f);
        return c;
    };

    // For each pixel of the current cell, its distance to each of the 16 colours. It is filled
    // once per cell so the pair search only reads it.
    std::array<std::array<float, 16>, kCellW * kCellH> cost{};
    for (int cy = 0; cy < height / kCellH; ++cy)
        for (int cx = 0; cx < width / kCellW; ++cx) {
            // The pair that shows the cell best, as its pixels stand with the error carried
            // into it from the cells before.
            for (int i = 0; i < kCellW * kCellH; ++i) {
                const Colour v = clamped(work[index(cx * kCellW + i % kCellW, cy * kCellH + i / kCellW)]);
                for (std::size_t k = 0; k < 16; ++k)
                    cost[static_cast<std::size_t>(i)][k] = Distance(v, text[k]);
            }
            std::size_t bestA = 0;
            std::size_t bestB = 0;
            float best = -1.0f;
            // Every unordered pair, a equal to b included, so a cell may take a single colour.
            // With the strict less-than, the first pair met (lowest a, then lowest b) wins a tie.
            for (std::size_t a = 0; a < 16; ++a)
                for (std::size_t b = a; b < 16; ++b) {
                    float sum = 0.0f;
                    for (const auto& c : cost)
                        sum += std::min(c[a], c[b]);
                    if (best < 0.0f || sum < best) {
                        best = sum;
                        bestA = a;
                        bestB = b;
                    }
                }
            // Each pixel takes the nearer of the two; its error goes on to the pixels not
            // yet chosen, in this cell and the ones after it.
            for (int y = cy * kCellH; y < (cy + 1) * kCellH; ++y)
                for (int x = cx * kCellW; x < (cx + 1) * kCellW; ++x) {
                    const Colour v = clamped(work[index(x, y)]);
                    // A tie in distance goes to bestA.
                    const std::size_t k = Distance(v, text[bestA]) <= Distance(v, text[bestB]) ? bestA : bestB;
                    out.scanLine(y)[x] = static_cast<uchar>(k);
                    done[index(x, y)] = 1;
                    // Without dither each pixel is a pure nearest-of-two choice.
                    if (dither <= 0.0f)
                        continue;
                    struct Share {
                        int dx, dy;
                        float weight;
                    };
                    // Floyd-Steinberg weights out of 16: right, below-left, below, below-right.
                    static constexpr Share kShares[] = {{1, 0, 7.0f}, {-1, 1, 3.0f}, {0, 1, 5.0f}, {1, 1, 1.0f}};
                    // Sums the weights of neighbours that can still take error, so the shares are
                    // renormalised. At a cell's left column the below-left pixel is done, leaving
                    // 7 + 5 + 1 = 13, so the right neighbour gets 7/13 of the passed error.
                    float total = 0.0f;
                    for (const Share& s : kShares) {
                        const int nx = x + s.dx;
                        const int ny = y + s.dy;
                        if (nx >= 0 && nx < width && ny < height && !done[index(nx, ny)])
                            total += s.weight;
                    }
                    // Nothing is left to receive error only at the image's bottom-right pixel.
                    if (total <= 0.0f)
                        continue;
                    for (const Share& s : kShares) {
                        const int nx = x + s.dx;
                        const int ny = y + s.dy;
                        if (nx < 0 || nx >= width || ny >= height || done[index(nx, ny)])
                            continue;
                        Colour& n = work[index(nx, ny)];
                        for (std::size_t c = 0; c < 3; ++c)
                            n[c] += (v[c] - text[k][c]) * dither * s.weight / total;
                    }
                }
        }
    return out;
}

QImage EpaCellsNearest(const QImage& canvas)
{
    // Same whole-cell rule as EpaCells, with an empty image when it fails.
    if (!WholeCells(canvas.size()))
        return {};
    QImage out = TextIndexed(canvas.size());
    if (out.isNull())
        return out;
    const std::array<Colour, 16> text = TextColours();
    const std::vector<Colour> pixels = CanvasColours(canvas);
    const int width = canvas.width();
    auto nearest = [&](const Colour& v, std::size_t a, std::size_t b) {
        return Distance(v, text[a]) <= Distance(v, text[b]) ? a : b;
    };
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < width; ++x) {
            const Colour& v = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
            std::size_t k = 0;
            // Equal distances keep the lower index.
            for (std::size_t c = 1; c < 16; ++c)
                k = nearest(v, k, c);
            out.scanLine(y)[x] = static_cast<uchar>(k);
        }
    for (int cy = 0; cy < canvas.height() / kCellH; ++cy)
        for (int cx = 0; cx < width / kCellW; ++cx) {
            std::array<int, 16> count{};
            for (int y = cy * kCellH; y < (cy + 1) * kCellH; ++y)
                for (int x = cx * kCellW; x < (cx + 1) * kCellW; ++x)
                    ++count[out.scanLine(y)[x]];
            // Most common colour of the cell, the lower index on a tie.
            std::size_t first = 0;
            for (std::size_t k = 1; k < 16; ++k)
                if (count[k] > count[first])
                    first = k;
            // The next most common colour actually present. If the cell holds one colour only,
            // second stays equal to first and no pixel is changed.
            std::size_t second = first;
            for (std::size_t k = 0; k < 16; ++k)
                if (k != first && count[k] > 0 && (second == first || count[k] > count[second]))
                    second = k;
            for (int y = cy * kCellH; y < (cy + 1) * kCellH; ++y)
                for (int x = cx * kCellW; x < (cx + 1) * kCellW; ++x) {
                    const uchar k = out.scanLine(y)[x];
                    // Only pixels of a third colour are redone, measured from the source pixel,
                    // with a tie going to first.
                    if (k != first && k != second)
                        out.scanLine(y)[x] = static_cast<uchar>(
                            nearest(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)], first, second));
                }
        }
    return out;
}

QImage MakeEpaLogo(const QImage& picture, const EpaPictureSettings& settings, QString* error)
{
    // Sets the reason only when error is non-null, and yields the null image that every failure
    // returns.
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QImage();
    };
    if (picture.isNull())
        return fail(QStringLiteral("there is no picture"));
    // Comes first so a bad cell-form size gets its own message; a passing size is also positive.
    if (settings.form == award::EpaForm::Cell && !WholeCells(settings.size))
        return fail(QStringLiteral("%1 x %2 is not a size of whole 8 x 14 cells, which the cell form takes")
                        .arg(settings.size.width())
                        .arg(settings.size.height()));
    // For either form, each side must be positive and fit in 16 bits.
    if (settings.size.width() <= 0 || settings.size.height() <= 0 || settings.size.width() > 0xFFFF ||
        settings.size.height() > 0xFFFF)
        return fail(QStringLiteral("%1 x %2 is not a logo size").arg(settings.size.width()).arg(settings.size.height()));
    const QImage canvas = PlacePicture(picture, settings.size, settings.placement,
                                       settings.background.isValid() ? settings.background : BorderColour(picture));
    if (canvas.isNull())
        return fail(QStringLiteral("not enough memory for the picture"));
    if (settings.form == award::EpaForm::Cell) {
        // The dither share is clamped to 0..1 for both forms before use.
        const QImage cells = EpaCells(canvas, std::clamp(settings.dither, 0.0f, 1.0f));
        if (cells.isNull())
            return fail(QStringLiteral("not enough memory for the picture"));
        return cells;
    }
    CLogoQuantizer quantizer(canvas);
    QuantizeSettings quantize;
    quantize.colours = 16;
    quantize.dither = std::clamp(settings.dither, 0.0f, 1.0f);
    QImage indexed = quantizer.Quantize(quantize, error);
    // A quantizer failure is returned as it is, with whatever the quantizer left in error.
    if (indexed.isNull())
        return indexed;
    // The BIOS draws this form in the picture's own palette, as 6 bits per channel.
    QList<QRgb> table = indexed.colorTable();
    for (QRgb& c : table)
        c = qRgb(SixBit(qRed(c)), SixBit(qGreen(c)), SixBit(qBlue(c)));
    // A palette shorter than 16 entries is padded with black up to 16.
    while (table.size() < 16)
        table.append(qRgb(0, 0, 0));
    indexed.setColorTable(table);
    return indexed;
}

double MeanSquaredError(const QImage& a, const QImage& b, int radius)
{
    // With equal sizes, b is null as well whenever a is.
    if (a.size() != b.size() || a.isNull())
        return -1.0;
    const int width = a.width();
    const int height = a.height();
    auto blurred = [&](const QImage& image) {
        const std::vector<Colour> pixels = CanvasColours(image);
        // A radius of 0 or less compares the raw pixels.
        if (radius <= 0)
            return pixels;
        std::vector<Colour> out(pixels.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                Colour sum{};
                int n = 0;
                for (int dy = -radius; dy <= radius; ++dy)
                    for (int dx = -radius; dx <= radius; ++dx) {
                        const int sx = x + dx;
                        const int sy = y + dy;
                        // Only neighbours inside the image are averaged, so n is smaller at edges
                        // (4 at a corner with radius 1). It is never zero, since the centre always
                        // counts.
                        if (sx < 0 || sy < 0 || sx >= width || sy >= height)
                            continue;
                        const Colour& p = pixels[static_cast<std::size_t>(sy) * static_cast<std::size_t>(width) + static_cast<std::size_t>(sx)];
                        for (std::size_t c = 0; c < 3; ++c)
                            sum[c] += p[c];
                        ++n;
                    }
                for (std::size_t c = 0; c < 3; ++c)
                    sum[c] /= static_cast<float>(n);
                out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = sum;
            }
        return out;
    };
    const std::vector<Colour> pa = blurred(a);
    const std::vector<Colour> pb = blurred(b);
    double sum = 0.0;
    for (std::size_t i = 0; i < pa.size(); ++i)
        for (std::size_t c = 0; c < 3; ++c) {
            const double d = static_cast<double>(pa[i][c]) - static_cast<double>(pb[i][c]);
            sum += d * d;
        }
    // Divides by three channels per pixel to give the mean per pixel and channel.
    return sum / (3.0 * static_cast<double>(pa.size()));
}
