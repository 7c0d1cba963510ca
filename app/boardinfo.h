#pragma once
// Asking the board maker's hardware-information library what BIOS the board has and how
// much flash space the compressed logo may take.

#include <cstddef>
#include <cstdint>

// Bytes of flash for the compressed logo; set once by QueryBoardInfo.
extern int g_logoSpace;

// The form in which the board's BIOS shows its full-screen logo: a Windows BMP as it is, or
// Award's own 16-colour AWBM picture. Set once by QueryBoardInfo.
enum class LogoFormat { Bmp, Awbm };
extern LogoFormat g_logoFormat;

// Whose colours a board that shows AWBM logos draws them in: the picture's own palette, or
// the 16 standard text-mode colours index for index (Board.ini's LOGO_PALETTE, which setup
// reads from the BIOS image). Boards that show Windows BMP logos draw the file's palette.
// Set once by QueryBoardInfo.
enum class LogoPalette { Picture, Standard };
extern LogoPalette g_logoPalette;

// Whether the board draws its logo in the 16 standard colours: an AWBM board whose BIOS
// draws those whatever the picture's palette says.
bool BoardDrawsStandardColours();

// The block that "GetHWInfo" fills, and the bytes of it that the program reads.
inline constexpr std::size_t kBoardInfoSize = 1156;
inline constexpr std::size_t kServiceVersionOffset = 0x444;
inline constexpr std::size_t kLogoSpaceCodeOffset = 0x447;
inline constexpr std::size_t kLogoSpaceKbOffset = 0x448;
inline constexpr std::size_t kBiosTypeOffset = 0x464;
// The form of the board's logo: 1 for AWBM, anything else a BMP.
inline constexpr std::size_t kLogoFormatOffset = 0x449;
// With logo-space code 0: the exact logo space in bytes (32-bit little-endian) when the
// library measured it from the board's own BIOS; 0 when it gives whole KB only.
inline constexpr std::size_t kLogoSpaceBytesOffset = 0x450;

// Whose colours an AWBM logo is drawn in: 1 for the 16 standard colours, anything else the
// picture's own palette.
inline constexpr std::size_t kLogoPaletteOffset = 0x44A;

enum class BoardVerdict { Accepted, VersionNotSupported, NotAward };

// Judges a filled block: the verdict and, when accepted, the logo space in bytes.
BoardVerdict JudgeBoardInfo(const std::uint8_t (&block)[kBoardInfoSize], int* logoSpace);

// The logo form the block names.
LogoFormat JudgeLogoFormat(const std::uint8_t (&block)[kBoardInfoSize]);
LogoPalette JudgeLogoPalette(const std::uint8_t (&block)[kBoardInfoSize]);

// Loads "Probekit.dll" from the program directory, calls "GetHWInfo" and judges the block.
// True when the board is supported (g_logoSpace, g_logoFormat and g_logoPalette are then set). On an
// unsupported service version or BIOS type shows its own "Boardsense" box first; a missing
// library or symbol returns false without a box.
bool QueryBoardInfo();
