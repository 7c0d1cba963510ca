/*
 * Asks the board library to fill a fixed-size block and turns that block into the three globals
 * the rest of the program reads: the logo space in bytes, the logo form and the palette.
 * JudgeBoardInfo, JudgeLogoFormat and JudgeLogoPalette only read the block. QueryBoardInfo runs
 * them and sets the globals only when the block is accepted, so a refused board leaves the earlier
 * values in place.
 */
#include "app/boardinfo.h"

#include "bios/toolrunner.h"
#include "platform/messagebox.h"
#include "platform/programdir.h"

#include <cstdlib>
#include <dlfcn.h>

// These defaults hold until QueryBoardInfo succeeds; 71680 bytes is 70 KB.
int g_logoSpace = 71680;
LogoFormat g_logoFormat = LogoFormat::Bmp;
LogoPalette g_logoPalette = LogoPalette::Picture;

// A BMP board gives false whatever its palette byte says.
bool BoardDrawsStandardColours()
{
    return g_logoFormat == LogoFormat::Awbm && g_logoPalette == LogoPalette::Standard;
}

namespace {

// KB by logo-space code; code 0 is decided by the service version.
constexpr int kLogoSpaceKb[16] = {0, 40, 45, 50, 60, 65, 70, 80, 90, 100, 110, 120, 130, 140,
                                  150, 160};

using GetHWInfoFn = void (*)(void*);

// The library handle, closed on every path.
class Library {
public:
    // RTLD_NOW resolves every symbol at load, so a library with unmet dependencies fails here as a
    // null handle rather than later at the call.
    explicit Library(const std::string& path) : m_handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Library()
    {
        if (m_handle)
            ::dlclose(m_handle);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    void* symbol(const char* name) const { return m_handle ? ::dlsym(m_handle, name) : nullptr; }
    // Nulls the handle after closing, so the destructor does not close it a second time.
    void unload()
    {
        if (m_handle)
            ::dlclose(m_handle);
        m_handle = nullptr;
    }

private:
    void* m_handle;
};

} // namespace

// The service version must lie in 0xA0 to 0xBF and the BIOS type byte must be 1. The low four bits
// of the code byte pick the KB. Code 3 gives 50 KB, which is 51200 bytes. Code 0 at version 0xB5
// with KB byte 70 and exact 71800 gives 71800, since 71800 / 1024 = 70; with exact 73000 it gives
// 71680.
BoardVerdict JudgeBoardInfo(const std::uint8_t (&block)[kBoardInfoSize], int* logoSpace)
{
    const int version = block[kServiceVersionOffset];
    if (version < 0xA0 || version > 0xBF)
        return BoardVerdict::VersionNotSupported;
    if (block[kBiosTypeOffset] != 1)
        return BoardVerdict::NotAward;
    const int code = block[kLogoSpaceCodeOffset] & 0x0F;
    int kb = kLogoSpaceKb[code];
    if (code == 0)
        kb = version < 0xB3 ? 0 : block[kLogoSpaceKbOffset];
    int bytes = kb * 1024;
    if (code == 0 && version >= 0xB3) {
        std::uint32_t exact = 0;
        for (std::size_t k = 0; k < 4; ++k)
            exact |= std::uint32_t{block[kLogoSpaceBytesOffset + k]} << (8 * k);
        // The exact figure, when it agrees with the whole KB beside it.
        if (exact != 0 && exact / 1024 == static_cast<std::uint32_t>(kb))
            bytes = static_cast<int>(exact);
    }
    if (logoSpace)
        *logoSpace = bytes;
    return BoardVerdict::Accepted;
}

LogoFormat JudgeLogoFormat(const std::uint8_t (&block)[kBoardInfoSize])
{
    return block[kLogoFormatOffset] == 1 ? LogoFormat::Awbm : LogoFormat::Bmp;
}

LogoPalette JudgeLogoPalette(const std::uint8_t (&block)[kBoardInfoSize])
{
    return block[kLogoPaletteOffset] == 1 ? LogoPalette::Standard : LogoPalette::Picture;
}

bool QueryBoardInfo()
{
    // The library reads the board description from the folder this names (the user's own
    // copy for an installed program).
    ::setenv(platform::kStateDirVariable, platform::StateDir(platform::StateKind::Data).c_str(), 1);
    Library library(GetProgramDir() + "/Probekit.dll");
    auto getHwInfo = reinterpret_cast<GetHWInfoFn>(library.symbol("GetHWInfo"));
    if (!getHwInfo)
        return false;

    // Cleared first, so bytes the library leaves alone read as 0 rather than as garbage.
    std::uint8_t block[kBoardInfoSize] = {};
    getHwInfo(block);
    // Only the filled block is used from here on, so the library is closed before the block is
    // judged.
    library.unload();

    int logoSpace = 0;
    switch (JudgeBoardInfo(block, &logoSpace)) {
    case BoardVerdict::VersionNotSupported:
        platform::BoardMessageBox(QStringLiteral("Boardsense Version not support"));
        return false;
    case BoardVerdict::NotAward:
        platform::BoardMessageBox(QStringLiteral("Not AWARD BIOS"));
        return false;
    case BoardVerdict::Accepted:
        break;
    }
    // The globals change only here, after an accepted verdict, and all three change together.
    g_logoSpace = logoSpace;
    g_logoFormat = JudgeLogoFormat(block);
    g_logoPalette = JudgeLogoPalette(block);
    return true;
}
