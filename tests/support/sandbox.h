#pragma once
// A temporary program folder for one test: the real build's program directory is not
// touched. While a Sandbox lives, GetProgramDir() names it and g_iniPath points into it.

#include "support/qtprinters.h"

#include <QTemporaryDir>
#include <cstdint>
#include <string>
#include <vector>

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& dir() const { return m_dir; }
    std::string path(const std::string& relative) const { return m_dir + "/" + relative; }

    // Writes a file (creating its folders); returns its full path.
    std::string write(const std::string& relative, const std::string& content) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    void mkdir(const std::string& relative) const;

    // Copies a file of the built program directory (Probekit.dll, Board.ini, ...) in.
    void copyFromProgramDir(const std::string& relative) const;

    // Writes Board.ini for the simulated board's library, with the record of its own BIOS.
    void writeBoard(int serviceVersion, int biosType, int logoSpaceCode, int logoSpaceKb = 0) const;

    // Installs the stand-in tool as utility/NAME; its behaviour comes from NAME.behaviour
    // beside it (see fake_tool.cpp) and it appends its command line to utility/tools.log.
    void installFakeTool(const std::string& name, const std::string& behaviour = "exit 0") const;

    // A board that works: the built board image as Board/chip.bin, the real ROM image
    // editor, and stand-ins for Romlock.exe and WinFlash.exe that log their command lines
    // and save and program the chip file. Board.ini records the board's BIOS, as setup does.
    void installFakeBoard() const;

private:
    QTemporaryDir m_tmp;
    std::string m_dir;
};

// The [BOARD] keys that record a BIOS image as setup writes them: BIOS_ID, BIOS_SUM,
// BIOS_BYTES and BIOS_LOGO, one per line. `logo` is BMP, AWBM or none; auto takes what
// the image itself tells. Empty for bytes that are no Award image.
std::string BiosRecordKeys(const std::vector<std::uint8_t>& image, const std::string& logo);
// The keys of the simulated board's own BIOS (the built Board/flash.rom), which shows BMP.
std::string SeedBiosRecordKeys();

// Path of the build's program directory and of the stand-in tool.
std::string BuiltProgramDir();
std::string FakeToolPath();
