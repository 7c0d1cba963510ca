#pragma once
// What counts as a bitmap (by its name) and what is fit to become the boot logo (by its
// headers). The logo check reads the 54 header bytes and nothing more.

#include <cstdint>
#include <string>

// True when the name ends in ".bmp" in any mix of letter cases and is longer than ".bmp".
bool IsBmpFileName(const std::string& name);

// The logo formats the board takes: 8 bits at 640 x 480, or 4 bits at 640 x 464; a board
// that shows its logo as AWBM (g_logoFormat) takes only the 4-bit one.
bool IsLogoFormat(int bitCount, std::int32_t width, std::int32_t height);

// Why a bitmap cannot become the boot logo; the first failing rule, in this order.
enum class LogoFault {
    None,
    NotBmpName,   // the name does not end in ".bmp"
    NotBmpFile,   // missing, unreadable, not a regular file
    NotBmpFormat, // no "BM" at its start
    WrongColors,  // neither 256 nor 16 colours (or not the board's number)
    WrongSize,    // not the size of a logo with its number of colours
    Compressed,   // pixels not stored as they are: the ROM editor refuses them
    Truncated,    // the file ends before its last pixel row
    WrongPalette, // the board draws the 16 standard colours and its palette is not theirs
    TooLarge,     // compressed, more than the board's logo space
};

// What the headers and the length of a bitmap file say about it as a logo.
struct LogoShape {
    LogoFault fault = LogoFault::None; // None to WrongPalette, never TooLarge
    int bitCount = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t compression = 0;
    std::uint64_t missingBytes = 0; // for Truncated
    std::string oddKind; // for NotBmpFile: "a FIFO", "a folder" ... when it is not a regular file
};

// Judges the file at `path` by its name, its 54 header bytes and its length, and on a board
// that draws the 16 standard colours (BoardDrawsStandardColours) by its colour table too:
// such a board draws index i in standard colour i whatever the file says, so a logo whose
// palette is another would not show in its colours.
LogoShape JudgeLogoFile(const std::string& path);

// Whether the colour table of the BMP at `path` is the 16 standard colours in index order
// (award::BmpHasStandardPalette); false when it cannot be read.
bool HasStandardColourTable(const std::string& path);

// True when the file is fit as the boot logo. Otherwise shows the one message that says
// why (strings 1001 to 1004, or what is wrong with a compressed or cut-off file) and
// returns false.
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
// file (a FIFO would block, a folder has no bytes). `fileSize`, when given, receives the
// file's length.
bool ReadBmpHeaders(const std::string& path, BmpHeaders* headers,
                    std::uint64_t* fileSize = nullptr);

// The shape judged from headers already read and the file's length.
LogoShape JudgeLogoHeaders(const BmpHeaders& headers, std::uint64_t fileSize);
