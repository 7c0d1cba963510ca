#pragma once
// Setting the program up for the board whose BIOS image it is given: the image is checked,
// the form its BIOS shows a full-screen logo in and the room it has for one are read from
// the image itself, and Board.ini's [BOARD] keys and sample.bin are made to match. The
// command line's `setup` and the window's "Set Up for This Board..." both run these.

#include "awardrom.h"
#include "biosrecord.h"
#include "epalogo.h"
#include "logopalette.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What an image says about the board, and whether the program can be set up for it.
struct BoardSetupFindings {
    bool usable = false;      // the keys can be written
    // Why not, in the user's words: what is true of the BIOS and what can be done.
    std::string refusal;
    // Set up for the EPA logo alone: the BIOS shows no full-screen logo (or has no room for
    // one), for the reason `fullScreenRefusal` gives, but its small logo can be changed.
    bool epaOnly = false;
    std::string fullScreenRefusal;
    std::size_t imageBytes = 0;
    award::LogoFormFindings logo;   // the held logo, the AWBM sign, 0x4028 modules, the form
    // For a BIOS that shows AWBM logos: whose colours it draws them in (LOGO_PALETTE).
    std::optional<award::LogoPaletteFindings> palette;
    std::size_t spaceBytes = 0;     // what a logo may take, exactly (award::LogoRoom)
    std::size_t smallestLogo = 0;   // what a plain two-colour logo takes in the board's form
    bool checksumCarried = false;   // the image carries the compressed-area checksum
    std::size_t checksumOffset = 0; // where it stands (P), when the image has the place
    award::BiosRecord record;       // what identifies this BIOS whatever logo it holds
    award::EpaFindings epa;         // the small logo at the top right of the power-on screen

    // The findings for a person: what the BIOS shows, in which size and colours, and how
    // much room a logo has; a refused image says why, once.
    std::vector<std::string> Lines() const;
    // The evidence behind them: modules, offsets, the checksum, the record and the keys.
    std::vector<std::string> Details() const;
};

// Reads the image as the ROM tools do and decides form and space. Any bytes at all are
// accepted; what cannot be set up for comes back with `usable` false and its reason.
BoardSetupFindings ReadBoardSetup(const award::Bytes& image);

// The [BOARD] keys setup writes for the findings, in the order they are added.
std::vector<std::pair<std::string, std::string>> BoardSetupKeys(const BoardSetupFindings& findings);

// `text` (a Board.ini) with each key set to its value: a key's line in a [BOARD] section is
// replaced in place, keeping its spelling, spacing and a trailing comment; keys not there
// are added after the last key of the first [BOARD] section; a missing section is added at
// the end. Every other line stays as it was, with the file's own line ends.
std::string SetBoardKeys(const std::string& text,
                         const std::vector<std::pair<std::string, std::string>>& keys);

// What ApplyBoardSetup wrote, for the user.
struct BoardSetupWritten {
    std::string boardIni;       // the path of Board.ini
    std::string sample;         // the path of sample.bin
    std::string originalBackup; // the copy of the board's first image (new or kept)
    bool originalKeptBefore = false; // it existed already and was left alone
};

// Writes the findings' keys into `programDir`/Board.ini, the image as sample.bin and, when
// the program has none yet, the image as the original backup (utility/backup/
// original-DATE.bin). The backup and sample.bin come first, so Board.ini never names a
// space or form that sample.bin does not hold. Each file is replaced through a temporary
// file and a rename. False with the reason and Board.ini untouched for an image that is not
// usable or a file that cannot be read or written.
bool ApplyBoardSetup(const BoardSetupFindings& findings, const award::Bytes& image,
                     const std::string& programDir, std::string& error,
                     BoardSetupWritten* written = nullptr);
