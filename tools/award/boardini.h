// The board's settings in Board.ini, section [BOARD], as the board library and the ROM
// tools read them. Keys are matched without regard to case. Numbers are decimal or 0x
// hexadecimal only (a leading 0 does not make a number octal) and must lie in their range;
// a value that cannot be understood is an error naming the line, never a silent default.
//
//   SERVICE_VERSION   0..255
//   BIOS_TYPE         0..255
//   LOGO_SPACE_CODE   0..255 (the program uses the low four bits)
//   LOGO_SPACE_KB     0..255, or auto: measured from the board's own image (sample.bin)
//   LOGO_FORMAT       BMP, AWBM or auto
//   LOGO_PALETTE      picture or standard: whose colours a board that shows AWBM logos draws
//                     them in (see logopalette.h); picture when not given
//   FLASH_TIMEOUT_MINUTES  1..255: how long the flash utility may take to save or program
//                     the chip (the program's own default follows the chip's size)
//
// The record of the BIOS the description was set up from (biosrecord.h), written by setup:
//   BIOS_ID           its identification text (may be empty)
//   BIOS_SUM          0x and eight hex digits: the CRC-32 of what a logo edit leaves alone
//   BIOS_BYTES        the image's size in bytes
//   BIOS_LOGO         what its BIOS shows: BMP, AWBM, or none (no full-screen logo)
#pragma once

#include "awardrom.h"
#include "biosrecord.h"
#include "logopalette.h"

#include <optional>
#include <string>
#include <string_view>

namespace award {

struct BoardIni {
    std::optional<unsigned> serviceVersion;
    std::optional<unsigned> biosType;
    std::optional<unsigned> logoSpaceCode;
    std::optional<unsigned> logoSpaceKb;
    bool logoSpaceAuto = false;
    std::optional<LogoFormat> logoFormat;
    std::optional<LogoPalette> logoPalette;
    std::optional<unsigned> flashTimeoutMinutes;

    // The set-up BIOS's record: present when BIOS_SUM and BIOS_BYTES both are.
    std::optional<BiosRecord> bios;
    // BIOS_LOGO: the form the set-up BIOS shows; nullopt for none or when not given.
    std::optional<LogoForm> biosLogo;
    bool biosLogoGiven = false;
};

// The text without leading and trailing blanks and line ends; ASCII letters in upper case.
// The settings readers of the board library and the flash tools share them.
std::string Trim(const std::string& s);
std::string Upper(std::string s);

// A decimal or 0x hexadecimal number of at most `max`; nullopt for anything else.
std::optional<unsigned> ParseBoardNumber(std::string_view text, unsigned max);

// Reads the [BOARD] section. A missing file gives no settings. False with
// "PATH line N: reason" for a value that cannot be understood or is out of range, and with
// the system's reason for a file that cannot be read.
bool ReadBoardIni(const std::string& path, BoardIni& board, std::string& error);

// The folder that holds the running executable (symbolic links resolved); "." when it
// cannot be told.
std::string ExecutableDir();

// The folder of the board description (Board.ini, sample.bin) a tool in `ownDir` uses: the
// one the program names in $BOOTCREST_STATE_DIR (an absolute path) when it holds a
// Board.ini, else `ownDir`, so that a tool started by hand works as it always did.
std::string BoardFolder(const std::string& ownDir);

// The logo format Board.ini in `programDir` gives; BMP when it gives none.
bool BoardLogoFormat(const std::string& programDir, LogoFormat& format, std::string& error);

} // namespace award
