// What identifies one BIOS whatever logo it holds, so that a board description set up from
// one image is never used on another.
//
// Editing a logo changes only the module chain's space (the chain and the free run after
// it) and the compressed-area checksum at P and P+1. Everything else stays: the leading
// data, board data after the chain, fixed-offset modules, the decompression and boot
// blocks, and every chain module but the logos (0x4000, 0x4002). The record is a CRC-32 of
// those parts, and the BIOS's identification text where the system BIOS module holds one
// (the "MM/DD/YYYY-CHIPSET-..." line the power-on screen shows at its bottom).
#pragma once

#include "awardrom.h"

#include <cstdint>
#include <optional>
#include <string>

namespace award {

struct BiosRecord {
    std::string idText;      // the identification text; empty when the image holds none
    std::uint32_t sum = 0;   // CRC-32 of everything a logo edit leaves as it is
    std::size_t imageBytes = 0;

    bool SameBios(const BiosRecord& other) const
    {
        return sum == other.sum && imageBytes == other.imageBytes;
    }
};

// The record of a readable image.
BiosRecord RecordBios(ByteView image, const ImageInfo& info);

// CRC-32 (the common reflected polynomial 0xEDB88320), continuing from `crc`.
std::uint32_t Crc32(ByteView bytes, std::uint32_t crc = 0);

// "the BIOS 08/07/2001-i815-6A69RP4BC-00 (256 KiB, record 1A2B3C4D)" or, without a text,
// "a 256 KiB BIOS (record 1A2B3C4D)".
std::string DescribeBios(const BiosRecord& record);

// The record as Board.ini keeps it: BIOS_ID (the text), BIOS_SUM (0x and eight hex digits)
// and BIOS_BYTES (the image's size); nullopt when a key is missing or does not read.
std::string FormatBiosSum(std::uint32_t sum);
std::optional<std::uint32_t> ParseBiosSum(const std::string& text);

} // namespace award
