#pragma once
// Writing the logo into the BIOS, or taking it out, through the pipeline engine
// (bios/pipelineengine.h) with the progress window in front.

#include "bios/pipelineengine.h"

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
