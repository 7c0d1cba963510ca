/*
 * Works out the BiosRecord of an image: a CRC-32 chained over every part a logo edit leaves
 * unchanged, plus the identification text found in an unpacked system BIOS module. Crc32 is the
 * shared hashing step. It continues across separate spans, so skipped ranges simply drop out of
 * the sum. FormatBiosSum and ParseBiosSum carry the sum to and from its text form.
 */
#include "biosrecord.h"

#include "boardini.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace award {
namespace {

const std::array<std::uint32_t, 256>& CrcTable()
{
    // Built once, on first use, with one entry per byte value for the reflected polynomial.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

bool IsLogoModule(std::uint16_t id) { return id == kLogoId || id == kEpaLogoId; }

bool IsIdChar(std::uint8_t c) { return std::isalnum(c) || c == '-' || c == '_' || c == '.'; }

// "MM/DD/YYYY-" followed by at least eight more identification characters.
std::string FindIdText(const Bytes& data)
{
    // Each match needs room for the 11-character date and dash plus eight more characters, 19 in
    // all.
    for (std::size_t i = 0; i + 19 <= data.size(); ++i) {
        const auto d = [&](std::size_t k) { return std::isdigit(data[i + k]) != 0; };
        if (!(d(0) && d(1) && data[i + 2] == '/' && d(3) && d(4) && data[i + 5] == '/' && d(6) && d(7) &&
              d(8) && d(9) && data[i + 10] == '-'))
            continue;
        std::size_t end = i + 11;
        // The text runs until a non-identification character, the end of the data, or 64
        // characters in all.
        while (end < data.size() && end - i < 64 && IsIdChar(data[end]))
            ++end;
        if (end - i >= 19)
            return std::string(data.begin() + static_cast<std::ptrdiff_t>(i),
                               data.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return {};
}

} // namespace

std::uint32_t Crc32(ByteView bytes, std::uint32_t crc)
{
    const auto& table = CrcTable();
    // Inverting on entry and on exit lets a sum continue: Crc32(b, Crc32(a)) equals the sum of a
    // followed by b.
    crc = ~crc;
    for (const std::uint8_t b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

BiosRecord RecordBios(ByteView image, const ImageInfo& info)
{
    BiosRecord record;
    record.imageBytes = image.size();
    const std::size_t from = std::min(info.chainStart, image.size());
    // The chain space [from, to) is left out of the sum, and both of its ends are clamped to the
    // image.
    const std::size_t to = std::min(std::max(info.limit, from), image.size());
    std::uint32_t crc = Crc32(image.first(from));
    // The checksum is skipped only when it lies after the chain space and inside the image.
    if (info.areaChecksum && info.areaChecksum->offset >= to && info.areaChecksum->offset + 2 <= image.size()) {
        // The checksum's two bytes change with every edit of an image that carries it.
        const std::size_t p = info.areaChecksum->offset;
        crc = Crc32(image.subspan(to, p - to), crc);
        crc = Crc32(image.subspan(p + 2), crc);
    } else {
        crc = Crc32(image.subspan(to), crc);
    }
    // Chain modules lie in the skipped space, so each is added on its own, except the logos and
    // any module running past the end.
    for (const ChainModule& m : info.modules) {
        if (IsLogoModule(m.header.id) || m.header.offset + m.header.Bytes() > image.size())
            continue;
        crc = Crc32(image.subspan(m.header.offset, m.header.Bytes()), crc);
    }
    record.sum = crc;

    std::vector<ModuleHeader> systems;
    for (const ChainModule& m : info.modules)
        if (m.header.id == kSystemBiosId)
            systems.push_back(m.header);
    for (const ModuleHeader& h : info.fixedModules)
        if (h.id == kSystemBiosId)
            systems.push_back(h);
    // Chain system modules are tried before fixed ones. The first one with a text wins, and a
    // module that does not unpack is passed over.
    for (const ModuleHeader& h : systems) {
        Bytes data;
        std::string why;
        if (UnpackModule(image, h, data, why)) {
            record.idText = FindIdText(data);
            if (!record.idText.empty())
                break;
        }
    }
    return record;
}

std::string FormatBiosSum(std::uint32_t sum)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", sum);
    return text;
}

std::optional<std::uint32_t> ParseBiosSum(const std::string& text)
{
    // Always written as 0x and eight digits; the board reader's numbers take the rest.
    if (text.size() != 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return std::nullopt;
    return ParseBoardNumber(text, 0xFFFFFFFFu);
}

std::string DescribeBios(const BiosRecord& record)
{
    char sum[16];
    std::snprintf(sum, sizeof sum, "%08X", record.sum);
    // Counts whole KiB, rounded down.
    const std::string kib = std::to_string(record.imageBytes / 1024) + " KiB";
    if (!record.idText.empty())
        return "the BIOS " + record.idText + " (" + kib + ", record " + sum + ")";
    return "a " + kib + " BIOS (record " + std::string(sum) + ")";
}

} // namespace award
