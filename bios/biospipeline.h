#pragma once
// Writing the logo into the BIOS, or taking it out, through the pipeline engine
// (bios/pipelineengine.h) with the progress window in front.

#include "bios/pipelineengine.h"

#include <QString>
#include <optional>
#include <string>

class QWidget;

// The work folder of the tools (platform::StateDir's Work folder: the program directory's
// "utility" for a portable program), canonical.
std::string UtilityDir();

// Copies the chosen bitmap to "UTILITY/bios.Bmp" (with CopyFileOrWarn's message on failure).
bool CopyLogoToUtility(const std::string& bitmapPath);

// Runs the five steps for "bios.Bmp" (update) or "release" (removal) in the modal progress
// window over the active window, then shows the one result (bios/progressdlg.cpp).
PipelineOutcome RunBiosPipeline(const std::string& logoArgument);

// The request the window's Update runs for the bitmap `bitmapPath` (copied to bios.Bmp) as
// `logo`: the copy of the chip kept before programming is recorded under the picture's own
// name.
PipelineRequest LogoUpdateRequest(const std::string& bitmapPath, LogoKind logo);

// The request the window's Remove runs: the full-screen logo taken out, or the BIOS's own EPA
// logo put back.
PipelineRequest LogoRemovalRequest(LogoKind logo);

// Whether the board's image (sample.bin in `dir`) holds an EPA logo in a form the editor
// reads, so that Remove may put the BIOS's own back.
bool BoardHoldsEpaLogo(const std::string& dir);

// The question Remove asks on a board with an EPA logo: which logo to take out.
inline constexpr const char* kWhichLogoToRemove =
    "Which logo do you want to take out of the BIOS?\n\n"
    "The full-screen logo is removed; the EPA logo at the top right of the power-on screen "
    "goes back to the BIOS's own.";

// Which logo the window's Remove is for: the full-screen logo without a question on a board
// whose image holds no EPA logo (BoardHoldsEpaLogo of `dir`), else the user's choice in a
// box ("Full-Screen Logo", "EPA Logo", Cancel); nullopt when the user cancels.
std::optional<LogoKind> ChooseLogoToRemove(const std::string& dir);
