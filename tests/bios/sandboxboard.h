#pragma once
// A sandbox program directory with the real tools and the board's image on a protected
// simulated chip, and Sunrise.bmp in place as the logo to write.

#include "bios/biospipeline.h"
#include "bios/romimage.h"
#include "support/boxrecorder.h"
#include "support/sandbox.h"
#include "toolfixture.h"

#include <gtest/gtest.h>

struct SandboxBoard {
    SandboxBoard()
    {
        for (const char* file : {"Board/flash.rom", "utility/Romlock.exe", "utility/WinFlash.exe",
                                 "utility/Cbrom.exe", "BmpDir/Sunrise.bmp"})
            box.copyFromProgramDir(file);
        original = toolfixture::ReadBytes(box.path("Board/flash.rom"));
        toolfixture::WriteBytes(box.path("Board/chip.bin"), original);
        box.write("Board/chip.bin.wp", "protected\n");
        // Set up for the board's own BIOS, as setup leaves it.
        box.write("Board.ini", "[BOARD]\n" + SeedBiosRecordKeys());
        EXPECT_TRUE(CopyLogoToUtility(box.path("BmpDir/Sunrise.bmp")));
    }
    rom::Bytes Chip() const { return toolfixture::ReadBytes(box.path("Board/chip.bin")); }
    bool Locked() const { return box.read("Board/chip.bin.wp") == "protected\n"; }

    Sandbox box;
    BoxRecorder boxes;
    rom::Bytes original;
};
