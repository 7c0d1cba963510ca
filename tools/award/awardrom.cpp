/*
 * Recognises Award BIOS flash images, walks their chain of LHA-style modules, checks every header
 * sum, CRC, trailer sum and compressed-area checksum, and rebuilds the chain from a new list of
 * modules. IdentifyImage gates ReadImage, which finds the first header with FindChain and walks
 * module to module with ReadModuleHeader. From the gaps between modules it infers the trailer
 * layout, then sets the limit the chain may grow to. The filled ImageInfo is the shared state:
 * VerifyImage and RewriteChain trust it, so it must come from ReadImage on the same bytes.
 * MakeModule builds modules in the form ReadModuleHeader accepts; the BMP checks stand apart.
 */
#include "awardrom.h"

#include "lh5.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace award {

namespace {

// Decompressed modules larger than this are not believed: a BIOS unpacks its modules into
// the first megabyte of memory.
constexpr std::uint32_t kMaxOriginalSize = 1024u * 1024;

// No bounds check: the caller must already know that at + 1 lies inside b.
std::uint16_t Le16(ByteView b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t Le32(ByteView b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Appends low byte first, the order Le16 reads back.
void PutLe16(Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutLe32(Bytes& b, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// ASCII only: bytes outside 'A'..'Z' come back unchanged, so matching is case-blind just for ASCII
// letters.
std::uint8_t Lower(std::uint8_t c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c - 'A' + 'a') : c;
}

// Only a byte outside ASCII letters can serve as the memchr anchor below, since a letter could
// stand in either case.
bool IsLetter(std::uint8_t c) { return Lower(c) >= 'a' && Lower(c) <= 'z'; }

// The first place at or after `from` where `text` stands, in any letter case.
std::optional<std::size_t> FindText(ByteView image, std::string_view text, std::size_t from)
{
    // Rejects empty text and keeps image.size() - from from underflowing; text longer than what is
    // left never matches.
    if (text.empty() || from >= image.size() || text.size() > image.size() - from)
        return std::nullopt;
    // The last start offset where the whole text still fits.
    const std::size_t last = image.size() - text.size();
    auto standsAt = [&](std::size_t at) {
        for (std::size_t k = 0; k < text.size(); ++k)
            if (Lower(image[at + k]) != Lower(static_cast<std::uint8_t>(text[k])))
                return false;
        return true;
    };
    // A character that has no other case is looked for with memchr, which skips through a
    // whole image many times faster than a byte-by-byte comparison; each place it stands
    // is then compared whole.
    const auto anchor = std::find_if(text.begin(), text.end(),
                                     [](char c) { return !IsLetter(static_cast<std::uint8_t>(c)); });
    if (anchor != text.end()) {
        // For kBootBlockText the anchor is the space at j = 5, so each space found at offset s
        // makes s - 5 the candidate start.
        const std::size_t j = static_cast<std::size_t>(anchor - text.begin());
        const std::uint8_t* const base = image.data();
        const std::uint8_t* p = base + from + j;
        // Bounds the search so each candidate start `at` stays within [from, last].
        const std::uint8_t* const end = base + last + j + 1;
        while (p < end) {
            p = static_cast<const std::uint8_t*>(std::memchr(p, *anchor, static_cast<std::size_t>(end - p)));
            if (!p)
                break;
            const std::size_t at = static_cast<std::size_t>(p - base) - j;
            if (standsAt(at))
                return at;
            // Steps past a failed candidate so memchr does not find the same byte again.
            ++p;
        }
        return std::nullopt;
    }
    // Text made only of letters has no anchor and falls back to testing every start.
    for (std::size_t at = from; at <= last; ++at)
        if (standsAt(at))
            return at;
    return std::nullopt;
}

// The first place p at or after `from` where a module header could begin: the '-' of
// "-lh" stands at p + 2 and a whole fixed header fits before `end`. `end` when there is
// none. memchr skips through the bytes between headers many times faster than a loop.
std::size_t NextDash(ByteView image, std::size_t from, std::size_t end)
{
    end = std::min(end, image.size());
    // Returns `end` when fewer than kHeaderFixedBytes bytes remain, which also keeps end -
    // kHeaderFixedBytes from underflowing.
    if (end < kHeaderFixedBytes || from > end - kHeaderFixedBytes)
        return end;
    const std::uint8_t* const base = image.data();
    // The search covers dash positions from + 2 through end - 27 + 2; with from = 0 and end = 100
    // a '-' at 75 gives p = 73, and 73 + 27 = 100 still fits.
    const void* dash = std::memchr(base + from + 2, '-', end - kHeaderFixedBytes - from + 1);
    return dash ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(dash) - base) - 2 : end;
}

std::string Hex(std::size_t v)
{
    char buf[32];
    // Upper-case hex with a 0x prefix, used only in error messages.
    std::snprintf(buf, sizeof buf, "0x%zX", v);
    return buf;
}

// Stores the reason and returns false, so callers can write `return Fail(...)`.
bool Fail(std::string& error, std::string text)
{
    error = std::move(text);
    return false;
}

// Whether the second byte after a module's data is the module's 8-bit sum, which is what
// marks a two-byte trailer when no next header shows it.
bool SumFollows(ByteView image, const ModuleHeader& m, std::size_t limit)
{
    // End() is the first trailer byte (0x00), so the sum stands one byte later; the sum covers
    // header and data from the size byte on.
    const std::size_t at = m.End() + 1;
    return at < limit && image[at] == ByteSum(image.subspan(m.offset, m.Bytes()));
}

} // namespace

// A layout's count for module `index`; Unknown is counted as two bytes, like TwoBytes.
std::size_t TrailerBytes(TrailerLayout layout, std::size_t index)
{
    switch (layout) {
    case TrailerLayout::OneByte:
        return 1;
    case TrailerLayout::TwoFirstThenOne:
        return index == 0 ? 2 : 1;
    case TrailerLayout::TwoBytes:
    case TrailerLayout::Unknown:
        break;
    }
    return 2;
}

std::string_view LayoutName(TrailerLayout layout)
{
    switch (layout) {
    case TrailerLayout::OneByte:
        return "one byte after every module";
    case TrailerLayout::TwoBytes:
        return "two bytes after every module";
    case TrailerLayout::TwoFirstThenOne:
        return "two bytes after the first module, one after the rest";
    case TrailerLayout::Unknown:
        break;
    }
    return "unknown";
}

// Linear search of the chain only, returning the first module with the id; fixedModules are not
// searched.
const ChainModule* ImageInfo::Find(std::uint16_t id) const
{
    for (const ChainModule& m : modules)
        if (m.header.id == id)
            return &m;
    return nullptr;
}

std::uint8_t ByteSum(ByteView bytes)
{
    // Eight bytes at a time: the even and the odd bytes of each word are added in 16-bit
    // lanes, which are emptied into the sum before they can overflow (128 words add at
    // most 128 * 2 * 255 to a lane). Only the low eight bits of the sum matter.
    constexpr std::uint64_t kLowBytes = 0x00FF00FF00FF00FFull;
    constexpr std::size_t kWordsPerRound = 128;
    unsigned sum = 0;
    std::size_t at = 0;
    while (bytes.size() - at >= 8) {
        const std::size_t words = std::min((bytes.size() - at) / 8, kWordsPerRound);
        std::uint64_t lanes = 0;
        for (std::size_t w = 0; w < words; ++w, at += 8) {
            std::uint64_t word = 0;
            // memcpy avoids unaligned loads; host byte order does not matter, because every lane
            // is added into the sum in the end.
            std::memcpy(&word, bytes.data() + at, sizeof word);
            lanes += (word & kLowBytes) + ((word >> 8) & kLowBytes);
        }
        // Folds the four 16-bit lanes into the running sum before the next round reuses them.
        for (unsigned lane = 0; lane < 4; ++lane)
            sum += static_cast<unsigned>(lanes >> (16 * lane)) & 0xFFFF;
    }
    // The last 0 to 7 bytes that do not fill a word.
    for (; at < bytes.size(); ++at)
        sum += bytes[at];
    // Only the low eight bits are kept: a total of 0x1F3 gives 0xF3.
    return static_cast<std::uint8_t>(sum);
}

ImageKind IdentifyImage(ByteView image, std::string* why)
{
    // Records the reason only when the caller asked for it; the Award case leaves `why` untouched.
    auto is = [&](ImageKind kind, std::string_view reason) {
        if (why)
            *why = reason;
        return kind;
    };
    const std::size_t size = image.size();
    // Accepting only whole KiB also guarantees at least 1024 bytes, so the reads at size - 16 and
    // size - 11 stay in range.
    if (size == 0 || size % 1024 != 0 || size > kMaxImageSize)
        return is(ImageKind::NotAward, "its size is not a whole number of KiB up to 1 MiB");
    if (image[size - 16] != 0xEA)
        return is(ImageKind::NotAward, "there is no reset vector (0xEA) 16 bytes before the end");
    // Older layouts keep a date where "*MRB*" stands; some already carry both block texts
    // and a module chain, but none of them shows a full-screen logo.
    if (std::memcmp(image.data() + size - 11, "*MRB*", 5) != 0) {
        // Any "Award" anywhere, in any case, is enough to call the image the older layout rather
        // than not Award.
        if (FindText(image, "Award", 0))
            return is(ImageKind::OlderLayout, kOlderLayoutText);
        return is(ImageKind::NotAward, "there is no \"*MRB*\" 11 bytes before the end");
    }
    if (!FindText(image, kDecompressionText, 0))
        return is(ImageKind::NotAward, "there is no decompression block");
    if (!FindText(image, kBootBlockText, 0))
        return is(ImageKind::NotAward, "there is no boot block");
    return ImageKind::Award;
}

// An image of the older layout counts as not Award here.
bool IsAwardImage(ByteView image, std::string* why)
{
    return IdentifyImage(image, why) == ImageKind::Award;
}

std::optional<ModuleHeader> ReadModuleHeader(ByteView image, std::size_t offset, std::size_t end)
{
    end = std::min(end, image.size());
    // A header needs at least 27 bytes before `end`.
    if (offset >= end || end - offset < kHeaderFixedBytes)
        return std::nullopt;
    // Byte 0 holds h, the length of the checksummed part that starts at offset + 2; byte 1 holds
    // its 8-bit sum.
    const std::size_t h = image[offset];
    // h must be at least 25 and the whole header of h + 2 bytes must lie before `end`.
    if (h < kHeaderFixedBytes - 2 || end - offset < h + 2)
        return std::nullopt;
    const std::uint8_t* p = image.data() + offset;
    if (p[2] != '-' || p[3] != 'l' || p[4] != 'h' || p[6] != '-')
        return std::nullopt;
    if (ByteSum(image.subspan(offset + 2, h)) != p[1])
        return std::nullopt;
    // n is the name length at 0x15; the earlier checks already put 0x15 inside the range.
    const std::size_t n = p[0x15];
    // Short-circuit matters: the zero word at 0x19 + n is read only once h == 25 + n proves it is
    // the header's last two bytes. For n = 8, h = 33, headerBytes = 35, the CRC sits at offset +
    // 0x1E and the zero word at offset + 0x21.
    if (h != 25 + n || Le16(image, offset + 0x19 + n) != 0)
        return std::nullopt;
    ModuleHeader m;
    m.offset = offset;
    m.headerBytes = h + 2;
    m.method.assign(reinterpret_cast<const char*>(p + 2), 5);
    m.compressedSize = Le32(image, offset + 0x07);
    m.originalSize = Le32(image, offset + 0x0B);
    m.id = Le16(image, offset + 0x11);
    m.name.assign(reinterpret_cast<const char*>(p + 0x16), n);
    m.crc = Le16(image, offset + 0x16 + n);
    // The compressed data must also end before `end`, compared against the room left so the sum
    // cannot overflow.
    if (m.compressedSize > end - offset - m.headerBytes)
        return std::nullopt;
    return m;
}

std::optional<std::size_t> FindChain(ByteView image, std::size_t from, std::size_t end)
{
    end = std::min(end, image.size());
    // Every candidate NextDash offers is read as a full header; ++p moves past one that does not
    // read.
    for (std::size_t p = from; (p = NextDash(image, p, end)) < end; ++p)
        if (ReadModuleHeader(image, p, end))
            return p;
    return std::nullopt;
}

bool ReadImage(ByteView image, ImageInfo& info, std::string& error)
{
    // Resets info first, so a failure never leaves fields from an earlier image.
    info = ImageInfo{};
    info.imageSize = image.size();
    std::string why;
    switch (IdentifyImage(image, &why)) {
    case ImageKind::Award:
        break;
    case ImageKind::OlderLayout:
        // The older-layout message is given as it stands, without the "not an Award BIOS image"
        // prefix.
        return Fail(error, why);
    case ImageKind::NotAward:
        return Fail(error, "not an Award BIOS image: " + why);
    }
    const std::optional<std::size_t> start = FindChain(image);
    if (!start)
        return Fail(error, "no module chain found in the image");
    info.chainStart = *start;
    // Walk the chain. The next header stands one or two bytes after a module's data; the
    // chain ends where neither holds one. The block texts are looked for after the chain,
    // so that a copy of one inside a stored module cannot cut the walk short.
    const std::size_t walkEnd = image.size();
    // gaps[k] is the count of bytes between module k's data and module k + 1's header, so there is
    // one fewer gap than modules.
    std::vector<std::size_t> gaps;
    std::size_t p = info.chainStart;
    while (true) {
        const std::optional<ModuleHeader> m = ReadModuleHeader(image, p, walkEnd);
        if (!m)
            return Fail(error, "damaged module or header at " + Hex(p));
        // trailerBytes is filled in once the layout is known.
        info.modules.push_back({*m, 0, false});
        const std::size_t e = m->End();
        // A gap of one is tried before a gap of two.
        if (ReadModuleHeader(image, e + 1, walkEnd)) {
            gaps.push_back(1);
            p = e + 1;
        } else if (ReadModuleHeader(image, e + 2, walkEnd)) {
            gaps.push_back(2);
            p = e + 2;
        } else {
            break;
        }
    }

    // info.modules is not grown after this, so the reference stays valid.
    const ModuleHeader& last = info.modules.back().header;
    const bool lastSum = SumFollows(image, last, walkEnd);
    // No layout puts one byte after the first module and two after later ones, so gaps {1, 2}
    // fail. Otherwise gaps {1, 1, ...} give OneByte, {2, 2, ...} TwoBytes and {2, 1, 1}
    // TwoFirstThenOne.
    if (gaps.size() >= 2) {
        const std::size_t first = gaps[0];
        const std::size_t rest = gaps[1];
        if (first == 1 && rest == 2)
            return Fail(error, "module chain mixes trailer sizes");
        for (std::size_t k = 2; k < gaps.size(); ++k)
            if (gaps[k] != rest)
                return Fail(error, "module chain mixes trailer sizes at " +
                                       Hex(info.modules[k].header.offset));
        info.layout = first == 1 ? TrailerLayout::OneByte
                      : rest == 2 ? TrailerLayout::TwoBytes : TrailerLayout::TwoFirstThenOne;
    } else if (gaps.size() == 1) {
        // With two modules a gap of one means OneByte. With a gap of two, TwoBytes is chosen when
        // the last module's second trailer byte is its sum, otherwise TwoFirstThenOne.
        info.layout = gaps[0] == 1 ? TrailerLayout::OneByte
                      : lastSum    ? TrailerLayout::TwoBytes : TrailerLayout::TwoFirstThenOne;
    } else {
        // A single module is followed by its sum only in a layout that gives the first module two
        // bytes. Every branch sets a layout, so ReadImage never leaves Unknown.
        info.layout = lastSum ? TrailerLayout::TwoFirstThenOne : TrailerLayout::OneByte;
    }

    // Measured gaps win; only the last module takes its count from the layout. In TwoFirstThenOne
    // with gaps {2, 1}, module 2 gets TrailerBytes(layout, 2) = 1.
    for (std::size_t k = 0; k < info.modules.size(); ++k)
        info.modules[k].trailerBytes = k < gaps.size() ? gaps[k] : TrailerBytes(info.layout, k);
    // Some sound images keep a byte that is not the sum after the first module.
    if (info.modules.size() > 1 && gaps[0] == 2 && !SumFollows(image, info.modules[0].header, walkEnd))
        info.modules[0].opaqueTrailer = true;
    info.chainEnd = last.End() + info.modules.back().trailerBytes;
    const auto decompression = FindText(image, kDecompressionText, info.chainEnd);
    const auto bootBlock = FindText(image, kBootBlockText, info.chainEnd);
    if (!decompression || !bootBlock)
        return Fail(error, "the module chain does not lie before the decompression and boot blocks");
    info.decompressionStart = *decompression;
    info.bootBlockStart = *bootBlock;
    // The chain space ends at whichever block text comes first.
    const std::size_t blocks = std::min(info.decompressionStart, info.bootBlockStart);
    // A chain ends at 0x00 or 0xFF; a header there that does not read is a damaged module.
    if (info.chainEnd < blocks && image[info.chainEnd] != 0x00 && image[info.chainEnd] != 0xFF &&
        info.chainEnd + 5 <= blocks && image[info.chainEnd + 2] == '-' &&
        image[info.chainEnd + 3] == 'l' && image[info.chainEnd + 4] == 'h')
        return Fail(error, "damaged module or header at " + Hex(info.chainEnd));

    // Modules after the chain keep their offsets.
    info.limit = blocks;
    // Each header found wholly before the blocks is recorded and the scan jumps to its data's end;
    // std::max guarantees progress.
    for (std::size_t q = info.chainEnd; (q = NextDash(image, q, blocks)) < blocks;) {
        if (std::optional<ModuleHeader> fixed = ReadModuleHeader(image, q, blocks)) {
            info.fixedModules.push_back(*fixed);
            q = std::max(fixed->End(), q + 1);
            continue;
        }
        ++q;
    }

    info.areaChecksum = ReadAreaChecksum(image, info.decompressionStart);
    // A checksum byte between the chain and the blocks lowers the limit, so a rewritten chain
    // never overwrites it.
    if (info.areaChecksum && info.areaChecksum->offset >= info.chainEnd &&
        info.areaChecksum->offset < info.limit)
        info.limit = info.areaChecksum->offset;

    // The chain may grow over its own end mark and the 0xFF bytes after it, and no further.
    std::size_t q = info.chainEnd;
    // One 0x00 end mark, then the run of 0xFF. With chainEnd = 0x1000 and bytes 00 FF FF 12, q
    // stops at 0x1003, which becomes both dataAfterChain and the limit.
    if (q < info.limit && image[q] == 0x00)
        ++q;
    while (q < info.limit && image[q] == 0xFF)
        ++q;
    if (q < info.limit) {
        info.dataAfterChain = q;
        info.limit = q;
    }
    return true;
}

std::optional<AreaChecksum> ReadAreaChecksum(ByteView image, std::size_t d)
{
    // Rounds d down to its 4 KiB page and adds 0xFFE: d = 0x1E123 gives P = 0x1EFFE.
    const std::size_t at = (d & ~std::size_t{0xFFF}) + 0xFFE;
    // P falls below d only when d's low twelve bits are 0xFFF; then, or when P + 1 is outside the
    // image, there is no checksum to read.
    if (at < d || at + 2 > image.size())
        return std::nullopt;
    AreaChecksum sum;
    sum.offset = at;
    sum.carried = image[at] == ByteSum(image.first(at));
    // The tail sum covers d through P inclusive, at + 1 - d bytes.
    sum.tailCarried = image[at + 1] == ByteSum(image.subspan(d, at + 1 - d));
    return sum;
}

void RefreshAreaChecksum(Bytes& image, const AreaChecksum& sum, std::size_t d)
{
    const std::size_t at = sum.offset;
    // The same placement rules as ReadAreaChecksum; out of range the image is left unchanged.
    if (at < d || at + 2 > image.size())
        return;
    // P is written first because the tail sum at P + 1 includes the byte at P.
    image[at] = ByteSum(ByteView(image).first(at));
    if (sum.tailCarried)
        image[at + 1] = ByteSum(ByteView(image).subspan(d, at + 1 - d));
}

bool CarriesAreaChecksum(ByteView image)
{
    ImageInfo info;
    std::string error;
    // Any read failure, whatever its reason, simply answers false.
    return ReadImage(image, info, error) && info.CarriesAreaChecksum();
}

bool UnpackModule(ByteView image, const ModuleHeader& header, Bytes& data, std::string& error)
{
    // data starts empty on every call.
    data.clear();
    // Checks the data's extent without adding offsets, so an oversized compressedSize cannot wrap
    // around.
    if (header.DataOffset() > image.size() || header.compressedSize > image.size() - header.DataOffset())
        return Fail(error, "module data runs past the end of the image");
    const ByteView stream = image.subspan(header.DataOffset(), header.compressedSize);
    // The size is checked before decoding, so a header cannot make the decoder produce more than
    // kMaxOriginalSize.
    if (header.originalSize > kMaxOriginalSize)
        return Fail(error, "module claims an original size of " + std::to_string(header.originalSize) + " bytes");
    // Stored data is copied as is and must have equal sizes; -lh5- data must decode to exactly
    // originalSize. Any other method is refused.
    if (header.method == "-lh0-") {
        if (header.compressedSize != header.originalSize)
            return Fail(error, "stored module's sizes differ");
        data.assign(stream.begin(), stream.end());
    } else if (header.method == "-lh5-") {
        std::string why;
        if (!Lh5Decode(stream, header.originalSize, data, why))
            return Fail(error, "module data does not decode: " + why);
    } else {
        return Fail(error, "module method " + header.method + " is not supported");
    }
    // The CRC is taken over the unpacked data, never over the compressed stream.
    if (Crc16(data) != header.crc)
        return Fail(error, "module data does not match its CRC");
    return true;
}

bool VerifyModule(ByteView image, const ChainModule& module, std::string& error)
{
    Bytes data;
    if (!UnpackModule(image, module.header, data, error))
        return false;
    // Only a two-byte trailer carries a sum; an opaque one is left unchecked.
    if (module.trailerBytes == 2 && !module.opaqueTrailer) {
        // The same byte and sum SumFollows tests: End() + 1, over header and data.
        const std::size_t at = module.header.End() + 1;
        if (at >= image.size() ||
            image[at] != ByteSum(image.subspan(module.header.offset, module.header.Bytes())))
            return Fail(error, "the module's trailing sum is wrong");
    }
    return true;
}

bool VerifyImage(ByteView image, const ImageInfo& info, std::string& error)
{
    for (std::size_t k = 0; k < info.modules.size(); ++k) {
        std::string why;
        if (!VerifyModule(image, info.modules[k], why))
            return Fail(error, "module " + std::to_string(k) + " (" + info.modules[k].header.name + "): " + why);
    }
    // Fixed-offset modules have no trailer, so unpacking them is their whole check.
    for (const ModuleHeader& fixed : info.fixedModules) {
        Bytes data;
        std::string why;
        if (!UnpackModule(image, fixed, data, why))
            return Fail(error, "module at " + Hex(fixed.offset) + " (" + fixed.name + "): " + why);
    }
    // The tail byte is required only when the image carried it when it was read; the offset comes
    // from info, so info must describe these bytes.
    if (info.CarriesAreaChecksum()) {
        const std::optional<AreaChecksum> now = ReadAreaChecksum(image, info.decompressionStart);
        if (!now || !now->carried || (info.areaChecksum->tailCarried && !now->tailCarried))
            return Fail(error, "the compressed-area checksum at " + Hex(info.areaChecksum->offset) +
                                   " is wrong");
    }
    return true;
}

bool IsSoundImage(ByteView image, std::string& error)
{
    ImageInfo info;
    // Verification runs only after a successful read; error holds whichever step failed.
    return ReadImage(image, info, error) && VerifyImage(image, info, error);
}

Bytes MakeModule(std::uint16_t id, std::string_view name, ByteView data)
{
    Bytes packed = Lh5Encode(data);
    // Falls back to storing the data whenever compression does not make it smaller, including when
    // the sizes are equal.
    const bool stored = packed.size() >= data.size();
    if (stored)
        packed.assign(data.begin(), data.end());
    // Truncating the name to kMaxNameLength keeps h = 25 + n at most 255, so it fits the one-byte
    // size field.
    const std::size_t n = std::min(name.size(), kMaxNameLength);

    Bytes h;
    const char* method = stored ? "-lh0-" : "-lh5-";
    // Fields follow the offsets ReadModuleHeader reads: method at 2, sizes at 0x07 and 0x0B, a
    // zero word at 0x0F, id at 0x11.
    h.insert(h.end(), method, method + 5);
    PutLe32(h, static_cast<std::uint32_t>(packed.size()));
    PutLe32(h, static_cast<std::uint32_t>(data.size()));
    PutLe16(h, 0);
    PutLe16(h, id);
    // Fixed bytes at 0x13 and 0x14, then the name length at 0x15 and the name.
    h.push_back(0x20);
    h.push_back(0x01);
    h.push_back(static_cast<std::uint8_t>(n));
    h.insert(h.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n));
    // The CRC is of the unpacked data, as UnpackModule checks it; the closing zero word follows.
    PutLe16(h, Crc16(data));
    h.push_back(0x20);
    PutLe16(h, 0);

    Bytes module;
    module.reserve(h.size() + 2 + packed.size());
    // The size byte counts h only, 25 + n; the header sum covers the same h bytes.
    module.push_back(static_cast<std::uint8_t>(h.size()));
    module.push_back(ByteSum(h));
    module.insert(module.end(), h.begin(), h.end());
    module.insert(module.end(), packed.begin(), packed.end());
    return module;
}

std::size_t ChainCost(std::size_t moduleBytes, TrailerLayout layout, std::size_t index)
{
    // A 1000-byte module at index 0 of a TwoFirstThenOne chain costs 1002 bytes; at index 1 it
    // costs 1001.
    return moduleBytes + TrailerBytes(layout, index);
}

std::vector<Bytes> ChainModules(ByteView image, const ImageInfo& info)
{
    std::vector<Bytes> out;
    for (const ChainModule& m : info.modules) {
        // Module bytes only, in chain order and without trailers, the form RewriteChain takes
        // back.
        const ByteView bytes = image.subspan(m.header.offset, m.header.Bytes());
        out.emplace_back(bytes.begin(), bytes.end());
    }
    return out;
}

bool RewriteChain(Bytes& image, const ImageInfo& info, const std::vector<Bytes>& modules,
                  std::string& error)
{
    // The sizes must match those ReadImage recorded, and the chain space must lie inside the
    // image.
    if (info.imageSize != image.size() || info.limit > image.size() || info.chainStart > info.limit ||
        info.modules.empty())
        return Fail(error, "the image changed since it was read");
    if (info.layout == TrailerLayout::Unknown)
        return Fail(error, "cannot tell the image's trailer layout");
    const bool areaSum = info.CarriesAreaChecksum();
    // A checksum byte inside the old chain region would be overwritten by the new chain.
    if (areaSum && info.areaChecksum->offset < info.chainEnd)
        return Fail(error, "the compressed-area checksum lies inside the module chain");

    // An opaque byte after the first module stays when that module stays.
    const ModuleHeader& first = info.modules[0].header;
    const ByteView firstBytes = ByteView(image).subspan(first.offset, first.Bytes());
    Bytes chain;
    for (std::size_t k = 0; k < modules.size(); ++k) {
        chain.insert(chain.end(), modules[k].begin(), modules[k].end());
        chain.push_back(0x00);
        if (TrailerBytes(info.layout, k) == 2) {
            // The opaque byte is reused only when the new first module is byte for byte the old
            // first module; any other module gets its own sum.
            const bool keep = k == 0 && info.modules[0].opaqueTrailer &&
                              std::equal(modules[k].begin(), modules[k].end(), firstBytes.begin(),
                                         firstBytes.end());
            chain.push_back(keep ? image[first.End() + 1] : ByteSum(modules[k]));
        }
    }
    const std::size_t space = info.limit - info.chainStart;
    // The chain must leave at least one byte of its space: with 100 bytes of space, 99 bytes of
    // chain fit and 100 do not.
    if (chain.size() >= space)
        return Fail(error, "the modules need " + std::to_string(chain.size()) +
                               " bytes of chain space but only " + std::to_string(space - 1) +
                               " can be used");

    // All edits go to a copy, so every failure below leaves `image` as it was.
    Bytes edited = image;
    std::copy(chain.begin(), chain.end(), edited.begin() + static_cast<std::ptrdiff_t>(info.chainStart));
    // Fills only up to the limit; fixed modules, data after the chain and the blocks stay as they
    // were.
    std::fill(edited.begin() + static_cast<std::ptrdiff_t>(info.chainStart + chain.size()),
              edited.begin() + static_cast<std::ptrdiff_t>(info.limit), std::uint8_t{0xFF});
    // A chain that ended at a 0x00 header-size byte ends so again.
    if (info.chainEnd < info.limit && image[info.chainEnd] == 0x00)
        edited[info.chainStart + chain.size()] = 0x00;
    if (areaSum) {
        RefreshAreaChecksum(edited, *info.areaChecksum, info.decompressionStart);
        // Re-reading confirms that the refresh took effect before the edit is accepted.
        const std::optional<AreaChecksum> now = ReadAreaChecksum(edited, info.decompressionStart);
        if (!now || !now->carried || (info.areaChecksum->tailCarried && !now->tailCarried))
            return Fail(error, "the compressed-area checksum could not be refreshed");
    }
    // The image is replaced only once every step has succeeded.
    image.swap(edited);
    return true;
}

namespace {

// The header fields both bitmap tests judge.
struct BmpFields {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bits = 0;
};

// What every bitmap the tools take must be first: a BMP with a Windows info header,
// stored uncompressed.
std::optional<BmpFields> ReadBmpFields(ByteView file, std::string& error)
{
    // 54 bytes cover the file header and a 40-byte info header, so every field read below is in
    // range.
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') {
        Fail(error, "not a BMP file");
        return std::nullopt;
    }
    // The info header size at 14 must be at least 40; the compression field at 30 must be 0.
    if (Le32(file, 14) < 40) {
        Fail(error, "BMP file without a Windows info header");
        return std::nullopt;
    }
    if (Le32(file, 30) != 0) {
        Fail(error, "compressed BMP; the logo must be stored uncompressed");
        return std::nullopt;
    }
    // Width at 18, height at 22, planes at 26 and bits per pixel at 28; width and height are
    // signed.
    return BmpFields{static_cast<std::int32_t>(Le32(file, 18)), static_cast<std::int32_t>(Le32(file, 22)),
                     Le16(file, 26), Le16(file, 28)};
}

// The pixel rows, from bfOffBits on, are all in the file. The size must be positive.
bool HasPixelRows(ByteView file, const BmpFields& f, std::string& error)
{
    // Rows are padded to four bytes: 640 pixels at 4 bits give (2560 + 31) / 32 * 4 = 320 bytes.
    // 64-bit arithmetic keeps large fields from overflowing.
    const std::uint64_t stride = ((std::uint64_t{f.bits} * static_cast<std::uint64_t>(f.width) + 31) / 32) * 4;
    // Pixel data starts at bfOffBits, read from offset 10; 480 rows of 320 bytes need 153,600
    // bytes after it.
    const std::uint64_t pixelsEnd = std::uint64_t{Le32(file, 10)} + stride * static_cast<std::uint64_t>(f.height);
    if (pixelsEnd > file.size())
        return Fail(error, "BMP file is shorter than its pixel rows");
    return true;
}

} // namespace

bool CheckBitmapData(ByteView file, std::string& error)
{
    const std::optional<BmpFields> f = ReadBmpFields(file, error);
    if (!f)
        return false;
    // A negative height, the top-down form, is rejected along with zero sizes.
    if (f->width <= 0 || f->height <= 0)
        return Fail(error, "picture is " + std::to_string(f->width) + "x" + std::to_string(f->height) +
                               "; the logo must be stored bottom-up with a positive size");
    if (f->bits == 0 || f->bits > 32)
        return Fail(error, "picture has " + std::to_string(f->bits) + " bits per pixel");
    return HasPixelRows(file, *f, error);
}

bool CheckLogoBitmap(ByteView file, std::string& error)
{
    const std::optional<BmpFields> f = ReadBmpFields(file, error);
    if (!f)
        return false;
    // Only exact sizes are accepted; a 640x464 picture must also have 4 bits, as tested below.
    if (f->width != 640 || (f->height != 480 && f->height != 464))
        return Fail(error, "picture is " + std::to_string(f->width) + "x" + std::to_string(f->height) +
                               "; the logo must be 640x480 or 640x464");
    if (f->planes != 1 || (f->bits != 4 && f->bits != 8))
        return Fail(error, "picture has " + std::to_string(f->bits) +
                               " bits per pixel; the logo needs 16 colours (4 bits) or 256 (8 bits)");
    if (f->height == 464 && f->bits != 4)
        return Fail(error, "a 640x464 logo must have 16 colours (4 bits per pixel)");
    return HasPixelRows(file, *f, error);
}

} // namespace award
