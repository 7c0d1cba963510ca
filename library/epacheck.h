#pragma once
// The logo list's side of the small EPA logo (module 0x4002) the BIOS draws at the top right
// of its power-on screen: which logo a bitmap is for, and whether a bitmap can be this
// board's EPA logo. The board's EPA logo is read from sample.bin in the list's folder: its
// size makes a bitmap an EPA logo, its form decides what the editor would store, and the
// chain around it gives the room a new one has.

#include "bios/pipelineengine.h"
#include "epalogo.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// What sample.bin tells of the board's EPA logo.
struct BoardEpa {
    // The EPA logo the image holds in a form the editor reads; nullopt when it holds none,
    // one of neither form, or sample.bin cannot be read.
    std::optional<award::EpaLogo> logo;
    // The size of an EPA logo on this board: the held logo's, else the size nearly every
    // board holds.
    int width = award::kEpaWidth;
    int height = award::kEpaHeight;
    // The bytes of chain space a new EPA logo may take (award::EpaRoom); 0 without a logo.
    std::size_t room = 0;
    // Without a logo: why none can be put in, in a few words.
    std::string missing;
};

// Reads "DIR/sample.bin".
BoardEpa ReadBoardEpa(const std::string& dir);

// The board's EPA logo for the list's folder (g_programDir), read again only when
// sample.bin has changed since the last look. For the thread that judges the list's rows
// (the window's, or the command line's): it keeps what it read without a lock.
const BoardEpa& CurrentBoardEpa();

// Which logo a bitmap of this size is for: the EPA logo when it has the size of the board's
// EPA logo, else the full-screen logo.
LogoKind LogoKindForSize(std::int32_t width, std::int32_t height);

// The same for a bitmap file, by its headers; the full-screen logo when they cannot be read.
LogoKind LogoKindOf(const std::string& bitmapPath);

// Why the BMP at `bitmapPath` cannot be `board`'s EPA logo (the editor's own reason:
// award::EpaModuleData's, or why the board has none to replace); empty when it can.
std::string EpaFault(const std::string& bitmapPath, const BoardEpa& board);

// The numbers of the form of the board's EPA logo as a row records them (MeasuredUnder's
// form for an EPA row): 1 the cell form, 2 AWBM, 3 none the editor reads.
std::uint32_t EpaFormCode(const BoardEpa& board);
