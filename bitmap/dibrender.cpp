/*
 * Renders a packed DIB into an RGB32 QImage of any requested size by point sampling. ReadLayout
 * reads the header once into a Layout and rejects depth and compression pairs it cannot draw.
 * SampleMap then picks, for each output column and row, the source pixel under its centre.
 * Uncompressed blocks are read only at the sampled rows through DrawRow. RLE blocks are decoded as
 * one stream in DrawRle, which feeds an RleSink that keeps only the sampled pixels and copies each
 * finished source row to every output row that shows it.
 */
#include "bitmap/dibrender.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Marks a row offset too large for 64 bits, so that the fit test in DrawUncompressed sends that
// row to the zero-reading path.
constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

// One colour channel of a 16- or 32-bit pixel: its mask, and a table that widens the
// masked value to 8 bits when the channel is narrower than that.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int width = 0;
    std::array<std::uint8_t, 256> widen{};

    // Splits the mask into its lowest set bit (shift) and the span from there to its highest set
    // bit (width): 0x7C00 gives shift 10 and width 5. A narrow channel gets a rounded scale table;
    // with max 31, value 16 widens to (16*255+15)/31 = 132 and 31 widens to 255. A zero mask
    // leaves width 0, and the zero-filled table then makes the channel read 0.
    void set(std::uint32_t m)
    {
        mask = m;
        shift = m ? std::countr_zero(m) : 0;
        width = m ? std::bit_width(m >> shift) : 0;
        if (width > 0 && width <= 8) {
            const std::uint32_t max = (1u << width) - 1;
            for (std::uint32_t v = 0; v <= max; ++v)
                widen[v] = static_cast<std::uint8_t>((v * 255 + max / 2) / max);
        }
    }

    // A channel wider than 8 bits keeps its top 8 bits, so a 10-bit value drops its low 2. A
    // narrower one goes through the table, whose index stays below 2^width because the masked,
    // shifted value cannot exceed mask >> shift.
    int value(std::uint32_t pixel) const
    {
        const std::uint32_t v = (pixel & mask) >> shift;
        return width > 8 ? static_cast<int>(v >> (width - 8)) : widen[v];
    }
};

// What the drawing needs to know about a block, read once.
struct Layout {
    std::int64_t width = 0;
    std::int64_t height = 0; // rows, always positive
    // True when the header's height is negative; block row 0 is then the top row of the picture.
    bool topDown = false;
    int bits = 0;
    std::uint32_t compression = kBiRgb;
    std::uint64_t pixelOffset = 0;
    std::uint64_t stride = 0; // bytes per uncompressed row, padded to 4
    std::uint64_t rowBytes = 0; // bytes a row's pixels really occupy
    // The colour table, black wherever the block's own table is shorter; any 8-bit index lands
    // inside it.
    std::array<QRgb, 256> colors{};
    Channel red, green, blue;
};

// Fails on a block under 4 bytes, a width of 0 or less, a zero height, or a depth that does not
// suit its compression: RLE8 needs 8 bits, RLE4 needs 4, and BITFIELDS needs 16 or 32.
bool ReadLayout(const PackedDib& dib, Layout* l)
{
    if (dib.data == nullptr || dib.size < 4)
        return false;
    const DibSize dims = DibDimensions(dib);
    if (dims.width <= 0 || dims.height == 0)
        return false;
    l->width = dims.width;
    l->topDown = dims.height < 0;
    l->height = dims.height < 0 ? -std::int64_t{dims.height} : dims.height;
    l->bits = DibBitCount(dib);
    l->compression = DibCompression(dib);

    switch (l->compression) {
    case kBiRgb:
        if (l->bits != 1 && l->bits != 4 && l->bits != 8 && l->bits != 16 && l->bits != 24 &&
            l->bits != 32)
            return false;
        break;
    case kBiRle8:
        if (l->bits != 8)
            return false;
        break;
    case kBiRle4:
        if (l->bits != 4)
            return false;
        break;
    case kBiBitfields:
        if (l->bits != 16 && l->bits != 32)
            return false;
        break;
    default:
        return false;
    }

    l->pixelOffset = DibPixelOffset(dib);
    // For width 3 at 4 bits, rowBytes is (12+7)/8 = 2 and the stride rounds it up to 4. Both are
    // computed in 64 bits, so even the widest int32 row at 32 bits cannot overflow.
    l->rowBytes = (static_cast<std::uint64_t>(l->width) * static_cast<std::uint64_t>(l->bits) + 7) / 8;
    l->stride = (l->rowBytes + 3) / 4 * 4;

    l->colors.fill(qRgb(0, 0, 0));
    // Only depths up to 8 index a table. It starts right after the header, holds at most 256
    // entries of 3 bytes (core) or 4 bytes (info) stored blue, green, red, and reading stops at
    // the first entry that would pass the block's end.
    if (l->bits <= 8) {
        const bool core = DibHasCoreHeader(dib);
        const std::uint64_t entrySize = core ? 3 : 4;
        const std::uint64_t count = std::min<std::uint64_t>(DibColorCount(dib), 256);
        const std::uint64_t table = DibHeaderSize(dib);
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t at = table + entrySize * i;
            if (at + 3 > dib.size)
                break;
            const auto o = static_cast<std::size_t>(at);
            l->colors[i] = qRgb(dib.data[o + 2], dib.data[o + 1], dib.data[o]);
        }
    } else if (l->bits == 16 || l->bits == 32) {
        if (l->compression == kBiBitfields) {
            // The masks follow a 40-byte header, or sit at the same place inside a longer one.
            l->red.set(dib.u32(40));
            l->green.set(dib.u32(44));
            l->blue.set(dib.u32(48));
        } else if (l->bits == 16) {
            l->red.set(0x7C00);
            l->green.set(0x03E0);
            l->blue.set(0x001F);
        } else {
            l->red.set(0xFF0000);
            l->green.set(0x00FF00);
            l->blue.set(0x0000FF);
        }
    }
    return true;
}

// For each output pixel along one axis, the source pixel under its centre.
std::vector<std::int64_t> SampleMap(std::int64_t source, int target)
{
    std::vector<std::int64_t> map(static_cast<std::size_t>(target));
    for (int t = 0; t < target; ++t)
        map[static_cast<std::size_t>(t)] = (2 * std::int64_t{t} + 1) * source / (2 * std::int64_t{target});
    return map;
}

// Pixel bytes of one row straight from the block (the row lies wholly inside it).
struct DirectRow {
    const std::uint8_t* p;
    std::uint8_t operator[](std::uint64_t i) const { return p[i]; }
};

// Pixel bytes of a row that runs past the end of the block: those past it read as zero.
struct BoundedRow {
    const PackedDib* dib;
    std::uint64_t base;
    std::uint8_t operator[](std::uint64_t i) const
    {
        const std::uint64_t at = base + i;
        // The at >= base test catches an offset that wrapped past 2^64, so a row at kUnlimited
        // reads as all zeros.
        return at >= base && at < dib->size ? dib->data[at] : 0;
    }
};

// 1-bit pixels are taken from the high bit down and 4-bit ones high nibble first. 16-, 24- and
// 32-bit pixels are read little-endian, 24-bit ones in blue, green, red order. Every byte index
// stays below rowBytes because each sampled x is below the width.
template <class Row>
void DrawRow(const Layout& l, const Row& row, const std::vector<std::int64_t>& columns, QRgb* out)
{
    const std::size_t n = columns.size();
    switch (l.bits) {
    case 1:
        for (std::size_t t = 0; t < n; ++t) {
            const auto x = static_cast<std::uint64_t>(columns[t]);
            out[t] = l.colors[(row[x >> 3] >> (7 - (x & 7))) & 1];
        }
        break;
    case 4:
        for (std::size_t t = 0; t < n; ++t) {
            const auto x = static_cast<std::uint64_t>(columns[t]);
            const std::uint8_t b = row[x >> 1];
            out[t] = l.colors[(x & 1) ? (b & 0x0F) : (b >> 4)];
        }
        break;
    case 8:
        for (std::size_t t = 0; t < n; ++t)
            out[t] = l.colors[row[static_cast<std::uint64_t>(columns[t])]];
        break;
    case 16:
        for (std::size_t t = 0; t < n; ++t) {
            const auto x = 2 * static_cast<std::uint64_t>(columns[t]);
            const std::uint32_t px = row[x] | static_cast<std::uint32_t>(row[x + 1]) << 8;
            out[t] = qRgb(l.red.value(px), l.green.value(px), l.blue.value(px));
        }
        break;
    case 24:
        for (std::size_t t = 0; t < n; ++t) {
            const auto x = 3 * static_cast<std::uint64_t>(columns[t]);
            out[t] = qRgb(row[x + 2], row[x + 1], row[x]);
        }
        break;
    case 32:
        for (std::size_t t = 0; t < n; ++t) {
            const auto x = 4 * static_cast<std::uint64_t>(columns[t]);
            const std::uint32_t px = row[x] | static_cast<std::uint32_t>(row[x + 1]) << 8 |
                                     static_cast<std::uint32_t>(row[x + 2]) << 16 |
                                     static_cast<std::uint32_t>(row[x + 3]) << 24;
            out[t] = qRgb(l.red.value(px), l.green.value(px), l.blue.value(px));
        }
        break;
    default:
        break;
    }
}

void DrawUncompressed(const PackedDib& dib, const Layout& l, const std::vector<std::int64_t>& columns,
                      const std::vector<std::int64_t>& rows, QImage* image)
{
    for (std::size_t t = 0; t < rows.size(); ++t) {
        const std::int64_t shownRow = rows[t];
        // A bottom-up block stores the picture's last row first, so shown row 0 of a 480-row
        // picture is block row 479.
        const auto dibRow = static_cast<std::uint64_t>(l.topDown ? shownRow : l.height - 1 - shownRow);
        std::uint64_t offset = 0;
        if (__builtin_mul_overflow(dibRow, l.stride, &offset) ||
            __builtin_add_overflow(offset, l.pixelOffset, &offset))
            offset = kUnlimited;
        auto* out = reinterpret_cast<QRgb*>(image->scanLine(static_cast<int>(t)));
        // A row that lies wholly inside the block is read directly. One that starts or ends past
        // the block goes through BoundedRow, so a truncated file shows its missing rows in index
        // 0, or black at 16 bits and more.
        if (offset <= dib.size && l.rowBytes <= dib.size - offset)
            DrawRow(l, DirectRow{dib.data + offset}, columns, out);
        else
            DrawRow(l, BoundedRow{&dib, offset}, columns, out);
    }
}

// Receives the pixels of an RLE stream, keeps only those under the output's sample
// points, and writes each finished row to the output rows that show it.
class RleSink {
public:
    // m_line holds one colour index per output column, all 0 at first; the constructor opens
    // source row 0, the first row the stream describes.
    RleSink(const Layout& l, const std::vector<std::int64_t>& columns, const std::vector<std::int64_t>& rows,
            QImage* image)
        : m_l(l), m_columns(columns), m_rows(rows), m_image(image), m_line(columns.size(), 0)
    {
        startRow(0);
    }

    // True once end-of-line or delta has moved the stream past the last row.
    bool done() const { return m_y >= m_l.height; }

    // Pixels x .. x+count-1 of the current row, colour index from `index(i)`.
    template <class Index>
    void put(std::int64_t count, Index index)
    {
        // Within a row x only grows, so the cursor only moves forward: columns left of the run are
        // passed over, and columns inside it take the index at their offset from the run's start.
        // A run on a row that no output row shows only advances x.
        if (m_wanted) {
            const std::size_t n = m_columns.size();
            while (m_cursor < n && m_columns[m_cursor] < m_x)
                ++m_cursor;
            while (m_cursor < n && m_columns[m_cursor] < m_x + count) {
                m_line[m_cursor] = index(m_columns[m_cursor] - m_x);
                ++m_cursor;
            }
        }
        m_x += count;
    }

    // A delta with dy > 0 flushes the current row and opens the row dy further on. The cursor is
    // kept, since x still only grows.
    void skip(std::int64_t dx, std::int64_t dy)
    {
        if (dy > 0) {
            finishRow();
            startRow(m_y + dy);
        }
        m_x += dx;
    }

    void endOfLine()
    {
        finishRow();
        startRow(m_y + 1);
        m_x = 0;
        m_cursor = 0;
    }

    // Writes the gathered indices through the colour table to every output row that samples this
    // source row; when enlarging, that can be two or more rows. It then clears the line, so the
    // next row's unset pixels are index 0, the colour RenderDib filled with.
    void finishRow()
    {
        if (!m_wanted)
            return;
        for (std::size_t t = m_first; t < m_last; ++t) {
            auto* out = reinterpret_cast<QRgb*>(m_image->scanLine(static_cast<int>(t)));
            for (std::size_t k = 0; k < m_line.size(); ++k)
                out[k] = m_l.colors[m_line[k]];
        }
        std::fill(m_line.begin(), m_line.end(), std::uint8_t{0});
        m_wanted = false;
    }

private:
    // equal_range over the sorted row map finds the output rows that show source row y. A row
    // beyond the picture, or one that no output row samples, is marked unwanted and its pixels are
    // dropped.
    void startRow(std::int64_t y)
    {
        m_y = y;
        m_wanted = false;
        if (y >= m_l.height)
            return;
        const std::int64_t shown = m_l.topDown ? y : m_l.height - 1 - y;
        const auto range = std::equal_range(m_rows.begin(), m_rows.end(), shown);
        m_first = static_cast<std::size_t>(range.first - m_rows.begin());
        m_last = static_cast<std::size_t>(range.second - m_rows.begin());
        m_wanted = m_first < m_last;
    }

    const Layout& m_l;
    const std::vector<std::int64_t>& m_columns;
    const std::vector<std::int64_t>& m_rows;
    QImage* m_image;
    std::vector<std::uint8_t> m_line; // colour indices under the output's columns
    std::int64_t m_x = 0;
    std::int64_t m_y = 0;
    std::size_t m_cursor = 0;
    std::size_t m_first = 0;
    std::size_t m_last = 0;
    bool m_wanted = false;
};

// RLE8 and RLE4: a count byte and a value byte; count 0 escapes to end of line (0), end
// of bitmap (1), delta (2, then dx and dy) or an absolute run of `value` pixels padded to
// a 16-bit boundary. The stream ends at the end of the block as well.
void DrawRle(const PackedDib& dib, const Layout& l, const std::vector<std::int64_t>& columns,
             const std::vector<std::int64_t>& rows, QImage* image)
{
    const bool rle4 = l.compression == kBiRle4;
    const std::uint8_t* d = dib.data;
    const std::size_t size = dib.size;
    // DibPixelOffset clamps the offset to the block's size, so size - pos below cannot wrap.
    std::size_t pos = static_cast<std::size_t>(l.pixelOffset);
    RleSink sink(l, columns, rows, image);

    while (!sink.done() && size - pos >= 2) {
        const std::uint8_t count = d[pos];
        const std::uint8_t value = d[pos + 1];
        pos += 2;
        if (count > 0) {
            // In an encoded RLE4 run the two nibbles alternate, high first, counting from the
            // run's start.
            if (rle4) {
                const std::uint8_t hi = value >> 4;
                const std::uint8_t lo = value & 0x0F;
                sink.put(count, [hi, lo](std::int64_t i) { return (i & 1) ? lo : hi; });
            } else {
                sink.put(count, [value](std::int64_t) { return value; });
            }
            continue;
        }
        if (value == 0) {
            sink.endOfLine();
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            // A delta cut short by the block's end ends the stream.
            if (size - pos < 2)
                break;
            sink.skip(d[pos], d[pos + 1]);
            pos += 2;
        } else {
            const std::size_t start = pos;
            // Absolute-run bytes past the block read as 0.
            auto byteAt = [d, size, start](std::int64_t i) -> std::uint8_t {
                const std::size_t at = start + static_cast<std::size_t>(i);
                return at < size ? d[at] : 0;
            };
            if (rle4) {
                sink.put(value, [&byteAt](std::int64_t i) {
                    const std::uint8_t b = byteAt(i / 2);
                    return static_cast<std::uint8_t>((i & 1) ? (b & 0x0F) : (b >> 4));
                });
                // An absolute RLE4 run of n pixels takes (n+1)/2 bytes, padded to even: 5 pixels
                // use 3 bytes, so (5+3)/4*2 = 4 are skipped. pos stops at the block's end rather
                // than beyond it.
                const std::size_t bytes = (static_cast<std::size_t>(value) + 3) / 4 * 2;
                pos = bytes < size - pos ? pos + bytes : size;
            } else {
                sink.put(value, byteAt);
                // An absolute RLE8 run of 3 pixels skips (3+1)/2*2 = 4 bytes, keeping the stream
                // on a 16-bit boundary.
                const std::size_t bytes = (static_cast<std::size_t>(value) + 1) / 2 * 2;
                pos = bytes < size - pos ? pos + bytes : size;
            }
        }
    }
    // Flushes the row in progress when the stream ends without a closing end-of-line.
    sink.finishRow();
}

} // namespace

bool IsDrawableDib(const PackedDib& dib)
{
    Layout l;
    return ReadLayout(dib, &l);
}

QImage RenderDib(const PackedDib& dib, QSize size)
{
    // The pixel count is checked in 64 bits before any allocation.
    if (size.isEmpty() || std::int64_t{size.width()} * size.height() > kMaxRenderPixels)
        return {};
    Layout l;
    if (!ReadLayout(dib, &l))
        return {};
    QImage image(size, QImage::Format_RGB32);
    // QImage gives a null image when it cannot get its memory, and that null image is passed on.
    if (image.isNull())
        return {};
    const std::vector<std::int64_t> columns = SampleMap(l.width, size.width());
    const std::vector<std::int64_t> rows = SampleMap(l.height, size.height());
    if (l.compression == kBiRle8 || l.compression == kBiRle4) {
        // Pixels the stream never sets keep colour 0.
        image.fill(l.colors[0]);
        DrawRle(dib, l, columns, rows, &image);
    } else {
        // The uncompressed path writes every output pixel, so no fill is needed.
        DrawUncompressed(dib, l, columns, rows, &image);
    }
    return image;
}

QImage DibToImage(const PackedDib& dib)
{
    const DibSize dims = DibDimensions(dib);
    const std::int64_t width = dims.width;
    const std::int64_t height = dims.height < 0 ? -std::int64_t{dims.height} : dims.height;
    // The pixel limit is tested before the int casts; since the height is at least 1, it also
    // keeps the width within int.
    if (width <= 0 || height <= 0 || width * height > kMaxRenderPixels)
        return {};
    return RenderDib(dib, QSize(static_cast<int>(width), static_cast<int>(height)));
}
