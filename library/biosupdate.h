#pragma once
// The update of the BIOS logo from an entry of the logo list (command 32782 "Update").

#include "bios/pipelineengine.h"

#include <string>

// The check of the bitmap before the window's update: for the full-screen logo
// ValidateLogoBitmap; for the EPA logo the judgement the list and the command line make of
// it as this board's EPA logo (JudgeLogo with LogoKind::Epa), its reason in a box when it
// cannot be.
bool ValidateBitmapAs(const std::string& bitmapPath, LogoKind logo);

// Writes entry `index` of the store into the BIOS: refuses an entry that does not fit
// (string 1007) or whose file is no longer a logo (strings 1001 to 1004, or why it cannot be
// the board's EPA logo), copies the file to the utility folder as bios.Bmp and runs the
// five-step pipeline for the logo the entry is for (EntryLogoKind). A negative index (no row
// selected) does nothing.
void UpdateBiosLogo(int index);
