/*
 * Converts EPA logo modules (ID 4002h) between their two data forms, a grid of two-colour
 * character cells or an AWBM picture, and plain indexed pictures, and writes such modules back
 * into an Award image. DecodeEpaLogo tells the form by the AWBM signature, refuses a BMP, and
 * otherwise reads the cell form. ReadEpaLogo unpacks the first 4002h module in the chain and
 * decodes it. In the other direction, ReadIndexedBmp turns a BMP into an indexed picture, and
 * EpaModuleData encodes it in the held logo's form and size. For the cell form, colours are
 * matched to the 16 text-mode colours and each cell is split into two. Replacing a module goes
 * through ReplaceChainModule, which verifies the image before and after the rebuild and fills
 * `edited` only on success.
 */
#include "epalogo.h"

#include "awbm.h"

#include <algorithm>
#include <cstring>

namespace award {

namespace {

// Each cell takes one attribute byte plus one pattern byte per row. The cell form is laid out as a
// columns byte, a rows byte, all attributes in cell order, all patterns, and a trailer of
// kEpaTrailerBytes.
constexpr std::size_t kCellBytes = 1 + kEpaCellHeight; // attribute and 14 pattern rows
// Caps a BMP's width and height, so that a picture holds at most 16384 × 16384 = 268,435,456
// pixels.
constexpr int kMaxBmpSide = 16384;

bool Fail(std::string& error, std::string text)
{
    error = std::move(text);
    return false;
}

// Inserts a comma before every group of three digits counted from the right. For 1234567, commas
// go before the digits at k = 1 and k = 4, giving "1,234,567".
std::string Num(std::size_t n)
{
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t k = 0; k < digits.size(); ++k) {
        if (k > 0 && (digits.size() - k) % 3 == 0)
            out += ',';
        out += digits[k];
    }
    return out;
}

std::string Size(int width, int height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

// For example, 40 × 2 cells take 2 + 15 × 80 + kEpaTrailerBytes bytes.
std::size_t CellFormBytes(std::size_t cells)
{
    return 2 + kCellBytes * cells + kEpaTrailerBytes;
}

// Reads `bytes` little-endian bytes starting at `at`, with no bounds check. ReadIndexedBmp first
// makes sure the file is at least 54 bytes, and its highest read ends at byte 49.
std::uint32_t Le(ByteView b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int k = bytes - 1; k >= 0; --k)
        v = (v << 8) | b[at + static_cast<std::size_t>(k)];
    return v;
}

// Gives 1-based column and row numbers and the cell's pixel span. Column 0, row 1 gives "cell
// (column 1, row 2; pixels 0,14 to 7,27)".
std::string CellName(int column, int row)
{
    return "cell (column " + std::to_string(column + 1) + ", row " + std::to_string(row + 1) + "; pixels " +
           std::to_string(column * kEpaCellWidth) + "," + std::to_string(row * kEpaCellHeight) + " to " +
           std::to_string(column * kEpaCellWidth + kEpaCellWidth - 1) + "," +
           std::to_string(row * kEpaCellHeight + kEpaCellHeight - 1) + ")";
}

bool DecodeCells(ByteView data, EpaLogo& logo, std::string& error)
{
    if (data.size() < 2)
        return Fail(error, "it is " + std::to_string(data.size()) + " bytes long, too short for either form");
    const int columns = data[0];
    const int rows = data[1];
    if (columns == 0 || rows == 0)
        return Fail(error, "its cell fields give " + Size(columns, rows) + " cells: no cells at all");
    // Both counts come from single bytes, so the product is at most 65,025 cells.
    const std::size_t cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    const std::size_t expected = CellFormBytes(cells);
    if (data.size() != expected)
        return Fail(error, "its cell fields give " + Size(columns, rows) + " cells, which take " + Num(expected) +
                               " bytes, but it holds " + Num(data.size()));
    logo.form = EpaForm::Cell;
    logo.columns = columns;
    logo.rows = rows;
    IndexedPicture& p = logo.picture;
    p.width = columns * kEpaCellWidth;
    p.height = rows * kEpaCellHeight;
    p.palette.assign(TextModeColours().begin(), TextModeColours().end());
    p.pixels.assign(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height), 0);
    const std::uint8_t* attributes = data.data() + 2;
    const std::uint8_t* patterns = attributes + cells;
    for (std::size_t c = 0; c < cells; ++c) {
        const int column = static_cast<int>(c % static_cast<std::size_t>(columns));
        const int row = static_cast<int>(c / static_cast<std::size_t>(columns));
        const auto set = static_cast<std::uint8_t>(attributes[c] & 0x0F);
        const auto clear = static_cast<std::uint8_t>(attributes[c] >> 4);
        for (int y = 0; y < kEpaCellHeight; ++y) {
            const std::uint8_t bits = patterns[c * kEpaCellHeight + static_cast<std::size_t>(y)];
            const std::size_t at = static_cast<std::size_t>(row * kEpaCellHeight + y) * static_cast<std::size_t>(p.width) +
                                   static_cast<std::size_t>(column * kEpaCellWidth);
            for (int x = 0; x < kEpaCellWidth; ++x)
                p.pixels[at + static_cast<std::size_t>(x)] = ((bits >> (7 - x)) & 1) ? set : clear;
        }
    }
    logo.data.assign(data.begin(), data.end());
    return true;
}

// Turns a 6-bit colour level into 8 bits by repeating its top bits. For example, 63 becomes 252 |
// 3 = 255, 32 becomes 130, and 0 stays 0.
std::uint8_t Widen(std::uint8_t v)
{
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// The picture's pixels as text-mode colour indices, matched by their RGB values.
bool ToTextColours(const IndexedPicture& picture, IndexedPicture& out, std::string& error)
{
    // Each palette entry maps to the first text-mode colour with exactly the same RGB, or to -1.
    // An entry that no pixel uses may be any colour. The first pixel in row-major order whose
    // entry has no match fails the conversion, and its cell is named.
    std::vector<int> map(picture.palette.size(), -1);
    const auto& text = TextModeColours();
    for (std::size_t e = 0; e < picture.palette.size(); ++e)
        for (std::size_t k = 0; k < text.size(); ++k)
            if (picture.palette[e] == text[k]) {
                map[e] = static_cast<int>(k);
                break;
            }
    out.width = picture.width;
    out.height = picture.height;
    out.palette.assign(text.begin(), text.end());
    out.pixels.resize(picture.pixels.size());
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const int k = map[picture.pixels[i]];
        if (k < 0) {
            const Rgb& c = picture.palette[picture.pixels[i]];
            const int x = static_cast<int>(i % static_cast<std::size_t>(picture.width));
            const int y = static_cast<int>(i / static_cast<std::size_t>(picture.width));
            return Fail(error, "the pixel at " + std::to_string(x) + "," + std::to_string(y) + " in " +
                                   CellName(x / kEpaCellWidth, y / kEpaCellHeight) + " has the colour (" +
                                   std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) +
                                   "), which is not one of the 16 text-mode colours the board draws this logo in");
        }
        out.pixels[i] = static_cast<std::uint8_t>(k);
    }
    return true;
}

// The palette goes in as 6-bit levels (each 8-bit value shifted right by 2), which DecodeEpaLogo
// widens back. Only the first 16 entries are taken, so an 8-bit BMP is accepted only when no pixel
// uses entry 16 or above.
bool AwbmData(const IndexedPicture& picture, Bytes& data, std::string& error)
{
    AwbmPicture awbm;
    awbm.width = picture.width;
    awbm.height = picture.height;
    for (std::size_t e = 0; e < picture.palette.size() && e < 16; ++e)
        awbm.palette[e] = {static_cast<std::uint8_t>(picture.palette[e][0] >> 2),
                           static_cast<std::uint8_t>(picture.palette[e][1] >> 2),
                           static_cast<std::uint8_t>(picture.palette[e][2] >> 2)};
    for (std::size_t i = 0; i < picture.pixels.size(); ++i)
        if (picture.pixels[i] >= 16)
            return Fail(error, "the pixel at " + std::to_string(i % static_cast<std::size_t>(picture.width)) + "," +
                                   std::to_string(i / static_cast<std::size_t>(picture.width)) + " uses palette entry " +
                                   std::to_string(picture.pixels[i]) + "; the AWBM form holds 16 colours (a 4-bit BMP)");
    awbm.pixels = picture.pixels;
    data = EncodeAwbm(awbm);
    return true;
}

// Replaces only the first 4002h module in the chain. It refuses an image that does not verify
// before the edit, and rechecks the rebuilt copy; `edited` is left as it was on every failure.
bool ReplaceChainModule(ByteView image, const Bytes& module, Bytes& edited, std::string& error)
{
    ImageInfo info;
    if (!ReadImage(image, info, error))
        return false;
    if (!VerifyImage(image, info, error))
        return Fail(error, error + "; not editing a damaged image");
    std::vector<Bytes> modules = ChainModules(image, info);
    bool found = false;
    for (std::size_t k = 0; k < modules.size(); ++k)
        if (info.modules[k].header.id == kEpaLogoId && !found) {
            modules[k] = module;
            found = true;
        }
    if (!found)
        return Fail(error, "the image holds no EPA logo (module 4002h) in its chain");
    Bytes out(image.begin(), image.end());
    if (!RewriteChain(out, info, modules, error))
        return false;
    ImageInfo check;
    std::string why;
    if (!ReadImage(out, check, why) || !VerifyImage(out, check, why))
        return Fail(error, "the edited image does not check out (" + why + ")");
    edited.swap(out);
    return true;
}

} // namespace

// Index k is the colour a 4-bit cell attribute nibble of value k names, in the usual 16-colour
// text-mode order.
const std::array<Rgb, 16>& TextModeColours()
{
    static const std::array<Rgb, 16> colours = {{
        {0, 0, 0},       {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
        {170, 0, 0},     {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
        {85, 85, 85},    {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
        {255, 85, 85},   {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
    }};
    return colours;
}

std::string_view EpaFormName(EpaForm form)
{
    return form == EpaForm::Cell ? "cell form" : "AWBM";
}

bool DecodeEpaLogo(ByteView data, EpaLogo& logo, std::string& error)
{
    // `logo` is reset first, so no field survives from an earlier decode when this one fails.
    logo = EpaLogo{};
    if (IsAwbm(data)) {
        AwbmPicture awbm;
        if (!DecodeAwbm(data, awbm, error))
            return Fail(error, "it begins like an AWBM picture but does not read as one: " + error);
        logo.form = EpaForm::Awbm;
        IndexedPicture& p = logo.picture;
        p.width = awbm.width;
        p.height = awbm.height;
        for (const auto& e : awbm.palette)
            p.palette.push_back({Widen(e[0]), Widen(e[1]), Widen(e[2])});
        p.pixels = std::move(awbm.pixels);
        logo.data.assign(data.begin(), data.end());
        return true;
    }
    // A BMP is refused outright; otherwise its first two bytes would be read as a cell grid's
    // columns and rows.
    if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M')
        return Fail(error, "it is a Windows BMP, neither the cell form nor an AWBM picture");
    return DecodeCells(data, logo, error);
}

// The cell form gives its cell count and pixel size, for example "cell form, 40 x 2 cells (320 x
// 28)". AWBM gives only the pixel size.
std::string EpaDescription(const EpaLogo& logo)
{
    const std::string size = "(" + Size(logo.picture.width, logo.picture.height) + ")";
    if (logo.form == EpaForm::Cell)
        return "cell form, " + Size(logo.columns, logo.rows) + " cells " + size;
    return "AWBM " + Size(logo.picture.width, logo.picture.height);
}

// Gives "none" without a module, the logo's description when it decoded, and the reason otherwise.
std::string EpaFindings::Description() const
{
    if (!header)
        return "none";
    if (logo)
        return EpaDescription(*logo);
    return "neither form (" + why + "), left alone";
}

// Takes the module Find returns. The header is recorded even when unpacking fails. Unpacked data
// is cleared when unpacking fails, but kept when only decoding fails.
EpaFindings ReadEpaLogo(ByteView image, const ImageInfo& info)
{
    EpaFindings out;
    const ChainModule* module = info.Find(kEpaLogoId);
    if (!module)
        return out;
    out.header = module->header;
    std::string error;
    if (!UnpackModule(image, module->header, out.data, error)) {
        out.why = "it does not unpack: " + error;
        out.data.clear();
        return out;
    }
    EpaLogo logo;
    if (DecodeEpaLogo(out.data, logo, error))
        out.logo = std::move(logo);
    else
        out.why = error;
    return out;
}

bool EncodeEpaCells(const IndexedPicture& picture, const EpaLogo* original, Bytes& data, std::string& error)
{
    // The picture must be whole 8 × 14 cells and at most 255 cells each way, since the counts are
    // single bytes. For example, 320 × 28 gives 40 × 2 cells.
    if (picture.width <= 0 || picture.height <= 0 || picture.width % kEpaCellWidth != 0 ||
        picture.height % kEpaCellHeight != 0)
        return Fail(error, "the picture is " + Size(picture.width, picture.height) +
                               "; the cell form takes whole cells of 8 x 14 pixels");
    const int columns = picture.width / kEpaCellWidth;
    const int rows = picture.height / kEpaCellHeight;
    if (columns > 255 || rows > 255)
        return Fail(error, "the picture is " + Size(picture.width, picture.height) +
                               "; the cell form holds at most 255 x 255 cells");
    if (picture.pixels.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))
        return Fail(error, "the picture's pixels do not match its size");
    const std::size_t cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    // The original's bytes serve only when they are the whole cell-form module its picture
    // was read from.
    const bool keep = original && original->form == EpaForm::Cell && original->columns == columns &&
                      original->rows == rows && original->data.size() == CellFormBytes(cells) &&
                      original->picture.pixels.size() == picture.pixels.size();
    Bytes out(CellFormBytes(cells), 0);
    out[0] = static_cast<std::uint8_t>(columns);
    out[1] = static_cast<std::uint8_t>(rows);
    for (std::size_t c = 0; c < cells; ++c) {
        const int column = static_cast<int>(c % static_cast<std::size_t>(columns));
        const int row = static_cast<int>(c / static_cast<std::size_t>(columns));
        int count[16] = {};
        bool same = keep;
        for (int y = 0; y < kEpaCellHeight; ++y)
            for (int x = 0; x < kEpaCellWidth; ++x) {
                const int px = column * kEpaCellWidth + x;
                const int py = row * kEpaCellHeight + y;
                const std::uint8_t v = picture.At(px, py);
                if (v >= 16)
                    return Fail(error, "the pixel at " + std::to_string(px) + "," + std::to_string(py) +
                                           " is not one of the 16 text-mode colours");
                ++count[v];
                if (same && original->picture.At(px, py) != v)
                    same = false;
            }
        std::uint8_t* attribute = &out[2 + c];
        std::uint8_t* pattern = &out[2 + cells + c * kEpaCellHeight];
        if (same) {
            // The original's own bytes: its attribute may name a colour no pixel shows, and
            // a cell of one colour may have any pattern.
            *attribute = original->data[2 + c];
            std::copy_n(original->data.begin() + static_cast<std::ptrdiff_t>(2 + cells + c * kEpaCellHeight),
                        kEpaCellHeight, pattern);
            continue;
        }
        // The most frequent colour becomes the clear (0-bit) colour and the next most frequent the
        // set colour. With equal counts the lower index wins, since only a strictly greater count
        // takes a place. For example, 80 pixels of colour 1 and 32 of colour 14 give attribute
        // 0x1E, with bits set where colour 14 is.
        int clear = -1;
        int set = -1;
        int used = 0;
        for (int k = 0; k < 16; ++k) {
            if (!count[k])
                continue;
            ++used;
            // A new leader pushes the previous clear colour down to the set place, so both places
            // always hold the two largest counts seen so far.
            if (clear < 0 || count[k] > count[clear]) {
                set = clear;
                clear = k;
            } else if (set < 0 || count[k] > count[set]) {
                set = k;
            }
        }
        if (used > 2)
            return Fail(error, CellName(column, row) + " has " + std::to_string(used) +
                                   " colours; the cell form takes two per cell");
        // A one-colour cell gets the same colour in both nibbles and an all-zero pattern.
        if (set < 0)
            set = clear;
        *attribute = static_cast<std::uint8_t>((clear << 4) | set);
        for (int y = 0; y < kEpaCellHeight; ++y) {
            std::uint8_t bits = 0;
            for (int x = 0; x < kEpaCellWidth; ++x)
                if (set != clear && picture.At(column * kEpaCellWidth + x, row * kEpaCellHeight + y) == set)
                    bits |= static_cast<std::uint8_t>(0x80 >> x);
            pattern[y] = bits;
        }
    }
    // The trailer is copied from the original only when its bytes were reusable; otherwise it
    // stays all zeros.
    if (keep)
        std::copy(original->data.end() - kEpaTrailerBytes, original->data.end(), out.end() - kEpaTrailerBytes);
    data.swap(out);
    return true;
}

// Reads the BMP's own fields: pixel data offset at 10, header size at 14, width at 18, height at
// 22, bits per pixel at 28, compression at 30, and colours used at 46. Both 4- and 8-bit BMPs are
// read. A negative height means rows are stored top row first; otherwise bottom row first. The
// output is always stored top row first.
bool ReadIndexedBmp(ByteView bmp, IndexedPicture& picture, std::string& error)
{
    picture = IndexedPicture{};
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M')
        return Fail(error, "not a Windows BMP file");
    const std::uint32_t infoSize = Le(bmp, 14, 4);
    const auto width = static_cast<std::int32_t>(Le(bmp, 18, 4));
    const auto rawHeight = static_cast<std::int32_t>(Le(bmp, 22, 4));
    const int bits = static_cast<int>(Le(bmp, 28, 2));
    if (infoSize < 40 || infoSize > bmp.size() - 14)
        return Fail(error, "the BMP's header is not one of the Windows forms");
    if (Le(bmp, 30, 4) != 0)
        return Fail(error, "the BMP is compressed; the logo must be an uncompressed BMP");
    if (bits != 4 && bits != 8)
        return Fail(error, "the BMP has " + std::to_string(bits) +
                               " bits per pixel; the logo must be a 16-colour (4-bit) BMP");
    if (width <= 0 || width > kMaxBmpSide || rawHeight == 0 || rawHeight < -kMaxBmpSide || rawHeight > kMaxBmpSide)
        return Fail(error, "the BMP's size " + std::to_string(width) + " x " + std::to_string(rawHeight) +
                               " is not a picture's");
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;
    std::size_t colours = Le(bmp, 46, 4);
    // A colour count of zero, or one beyond what the bit depth can address, is taken as the full
    // 2^bits.
    const std::size_t most = std::size_t{1} << bits;
    if (colours == 0 || colours > most)
        colours = most;
    const std::size_t paletteAt = 14 + infoSize;
    if (paletteAt + 4 * colours > bmp.size())
        return Fail(error, "the BMP is shorter than its palette");
    for (std::size_t c = 0; c < colours; ++c)
        picture.palette.push_back({bmp[paletteAt + 4 * c + 2], bmp[paletteAt + 4 * c + 1], bmp[paletteAt + 4 * c]});
    // Rows are padded to four bytes. A 100-pixel row at 4 bits has 50 bytes of data and takes (400
    // + 31) / 32 × 4 = 52 bytes.
    const std::size_t stride = ((static_cast<std::size_t>(bits) * static_cast<std::size_t>(width) + 31) / 32) * 4;
    const std::size_t pixelsAt = Le(bmp, 10, 4);
    // The offset is checked against the size before the subtraction, so the comparison cannot wrap
    // around.
    if (pixelsAt > bmp.size() || stride * static_cast<std::size_t>(height) > bmp.size() - pixelsAt)
        return Fail(error, "the BMP is shorter than its pixel rows");
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::size_t stored = topDown ? static_cast<std::size_t>(y) : static_cast<std::size_t>(height - 1 - y);
        const std::uint8_t* row = bmp.data() + pixelsAt + stored * stride;
        for (int x = 0; x < width; ++x) {
            std::uint8_t v = row[bits == 8 ? x : x / 2];
            if (bits == 4)
                v = (x % 2 == 0) ? static_cast<std::uint8_t>(v >> 4) : static_cast<std::uint8_t>(v & 0x0F);
            // A pixel whose index is beyond the palette fails, and the half-filled picture is
            // cleared.
            if (v >= colours) {
                picture = IndexedPicture{};
                return Fail(error, "the pixel at " + std::to_string(x) + "," + std::to_string(y) + " uses palette entry " +
                                       std::to_string(v) + ", but the palette holds " + std::to_string(colours));
            }
            picture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = v;
        }
    }
    return true;
}

Bytes IndexedBmp(const IndexedPicture& picture)
{
    return FourBitBmp(picture.width, picture.height, picture.palette, picture.pixels);
}

Bytes EpaLogoBmp(const EpaLogo& logo)
{
    return IndexedBmp(logo.picture);
}

// The new picture must have exactly the held logo's pixel size. For the cell form, the held logo
// is passed as the original, so unchanged cells and the trailer keep their bytes.
bool EpaModuleData(ByteView bmp, const EpaLogo& held, Bytes& data, std::string& error)
{
    IndexedPicture picture;
    if (!ReadIndexedBmp(bmp, picture, error))
        return false;
    if (picture.width != held.picture.width || picture.height != held.picture.height)
        return Fail(error, "the picture is " + Size(picture.width, picture.height) + "; the board's EPA logo is " +
                               EpaDescription(held) + ", and a new one takes its size");
    if (held.form == EpaForm::Awbm)
        return AwbmData(picture, data, error);
    IndexedPicture text;
    if (!ToTextColours(picture, text, error))
        return false;
    return EncodeEpaCells(text, &held, data, error);
}

// Encodes without a held logo: there is no size match, every cell is chosen afresh, and the cell
// form's trailer is all zeros.
bool EpaModuleDataForForm(ByteView bmp, EpaForm form, Bytes& data, std::string& error)
{
    IndexedPicture picture;
    if (!ReadIndexedBmp(bmp, picture, error))
        return false;
    if (form == EpaForm::Awbm)
        return AwbmData(picture, data, error);
    IndexedPicture text;
    if (!ToTextColours(picture, text, error))
        return false;
    return EncodeEpaCells(text, nullptr, data, error);
}

namespace {

// The index of the EPA module in the chain; nullopt when the chain holds none.
std::optional<std::size_t> EpaIndex(const ImageInfo& info)
{
    // Returns the first match, the same module Find and ReplaceChainModule act on.
    for (std::size_t k = 0; k < info.modules.size(); ++k)
        if (info.modules[k].header.id == kEpaLogoId)
            return k;
    return std::nullopt;
}

} // namespace

// The room is the chain's whole space less the ChainCost of every other module at its own index.
// For example, 0x10000 of space with 0xF000 taken by the others leaves 0x1000. It returns 0 when
// there is no EPA module or the others fill the space.
std::size_t EpaRoom(const ImageInfo& info)
{
    const std::optional<std::size_t> at = EpaIndex(info);
    if (!at)
        return 0;
    // Every other module keeps its place and its trailer; what they take is not the EPA
    // logo's.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < info.modules.size(); ++k)
        if (k != *at)
            kept += ChainCost(info.modules[k].header.Bytes(), info.layout, k);
    const std::size_t space = info.limit - info.chainStart;
    return kept < space ? space - kept : 0;
}

// Builds the module the EPA data would become, under the held module's name, and costs it at the
// EPA module's own index. On any failure it returns 0 and sets `error`.
std::size_t EpaCost(ByteView image, const ImageInfo& info, ByteView bmp, std::string& error)
{
    const std::optional<std::size_t> at = EpaIndex(info);
    if (!at) {
        error = "the image holds no EPA logo (module 4002h) in its chain";
        return 0;
    }
    const EpaFindings held = ReadEpaLogo(image, info);
    if (!held.logo) {
        error = "the image's EPA logo is of neither form (" + held.why + ")";
        return 0;
    }
    Bytes data;
    if (!EpaModuleData(bmp, *held.logo, data, error))
        return 0;
    return ChainCost(MakeModule(kEpaLogoId, held.header->name, data).size(), info.layout, *at);
}

// The image is read here only to find the held module's name, which the new module keeps.
// ReplaceChainModule then reads and verifies the image itself.
bool ReplaceEpaModule(ByteView image, ByteView data, Bytes& edited, std::string& error)
{
    ImageInfo info;
    if (!ReadImage(image, info, error))
        return false;
    const ChainModule* held = info.Find(kEpaLogoId);
    if (!held)
        return Fail(error, "the image holds no EPA logo (module 4002h) in its chain");
    return ReplaceChainModule(image, MakeModule(kEpaLogoId, held->header.name, data), edited, error);
}

// The given bytes must parse as exactly one whole 4002h module, with the header's size equal to
// the bytes given, before they replace the chain's EPA module unchanged.
bool RestoreEpaModule(ByteView image, ByteView module, Bytes& edited, std::string& error)
{
    const std::optional<ModuleHeader> header = ReadModuleHeader(module, 0, module.size());
    if (!header || header->Bytes() != module.size() || header->id != kEpaLogoId)
        return Fail(error, "the kept EPA logo is not a whole module 4002h");
    return ReplaceChainModule(image, Bytes(module.begin(), module.end()), edited, error);
}

} // namespace award
