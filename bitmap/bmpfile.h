#pragma once
// What counts as a bitmap (by its name) and what is fit to become the boot logo (by its
// headers). The logo check reads the 54 header bytes and nothing more.

#include <cstdint>
#include <string>

// True when the name ends in ".bmp" in any mix of letter cases and is longer than ".bmp".
bool IsBmpFileName(const std::string& name);

// The two logo formats: 8 bits at 640 x 480, or 4 bits at 640 x 464.
bool IsLogoFormat(int bitCount, std::int32_t width, std::int32_t height);

// True when the file is fit as the boot logo. Otherwise shows the one message that says
// why (strings 1001 to 1004) and returns false.
bool ValidateLogoBitmap(const std::string& path);

// The 54 bytes of file header and info header, as far as they could be read.
struct BmpHeaders {
    std::uint8_t bytes[54] = {};
    std::size_t length = 0; // how many of them the file really had

    bool has(std::size_t offset, std::size_t width) const { return offset + width <= length; }
    std::uint16_t u16(std::size_t offset) const;
    std::uint32_t u32(std::size_t offset) const;
    std::int32_t i32(std::size_t offset) const { return static_cast<std::int32_t>(u32(offset)); }
};

// Reads the first 54 bytes of `path`; false when it cannot be opened or is not a regular
// file (a FIFO would block, a folder has no bytes).
bool ReadBmpHeaders(const std::string& path, BmpHeaders* headers);
