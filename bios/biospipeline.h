#pragma once
// Writing the logo into the BIOS, or taking it out, by running the outside tools of the
// utility folder in a fixed order:
//
//   1  Romlock.exe d                                   unlock the flash      2 s, then killed
//   2  WinFlash.exe virtual.bin old.bin /Pn /Sy /E /Exit  save it to old.bin   no time-out
//   3  Cbrom.exe old.bin /logo bios.Bmp|release        edit the saved image  5 s, then killed
//   4  WinFlash.exe old.bin /Py /Sn /Exit              program old.bin       no time-out
//   5  Romlock.exe e                                   lock the flash again  2 s, then killed
//
// The flash is only programmed when the save and the edit both ended by themselves with
// status 0 and left a non-empty old.bin; otherwise a half-edited or stale image could be
// written and leave the board unable to start. The flash is locked again in every case.

#include <string>

// The logo arguments of step 3.
inline constexpr const char* kLogoInsert = "bios.Bmp";
inline constexpr const char* kLogoRelease = "release";

enum class PipelineOutcome {
    Programmed,     // all five steps ran and step 4 reported success
    SaveFailed,     // step 2 failed: nothing was edited or programmed
    EditFailed,     // step 3 failed: nothing was programmed
    ProgramFailed,  // step 4 ran and failed
};

// The utility folder: the program directory's canonical path followed by "/utility".
std::string UtilityDir();

// Copies the chosen bitmap to "UTILITY/bios.Bmp" (with CopyFileOrWarn's message on failure).
bool CopyLogoToUtility(const std::string& bitmapPath);

// Runs the five steps with the wait cursor shown. On a failure shows one message that names
// the failed step.
PipelineOutcome RunBiosPipeline(const std::string& logoArgument);
