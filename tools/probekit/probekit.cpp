// The board's hardware-information library for the simulated board. It answers from
// "Board.ini" in its own folder, or in the folder $BOOTCREST_STATE_DIR names when that holds
// one (award::BoardFolder), section [BOARD]:
//
//   SERVICE_VERSION   byte 0x444   version of the information service
//   LOGO_SPACE_CODE   byte 0x447   logo-space code (the program uses its low four bits)
//   LOGO_SPACE_KB     byte 0x448   logo space in KB for code 0; `auto` measures it from the
//                                  board's own image, sample.bin beside this library, at
//                                  most 88 KB (award::LogoRoom)
//   LOGO_FORMAT       byte 0x449   the form the board shows its logo in: 0 BMP, 1 AWBM
//                                  (BMP, AWBM, or auto: the form sample.bin tells, see
//                                  award::ReadLogoForm; a sample that tells none is refused)
//   LOGO_PALETTE      byte 0x44A   whose colours an AWBM logo is drawn in: 0 the picture's
//                                  own palette, 1 the 16 standard colours (picture or
//                                  standard; picture when not given)
//   BIOS_TYPE         byte 0x464   1 for an Award BIOS
//   (LOGO_SPACE_KB=auto) bytes 0x450-0x453: the exact logo space in bytes, little-endian,
//                                  so that every figure of the program is the same one
//
// Values are decimal or 0x hexadecimal, 0 to 255. A missing file or key leaves its byte 0.
// A value that cannot be understood or is out of range, or a logo space or format that
// cannot be measured, leaves the service version 0, so that the program refuses to start
// as for an unsupported board, and names the wrong line of Board.ini on standard error.
// Only the named bytes are written, always inside the 1,156-byte block.

#include "awardrom.h"
#include "boardini.h"
#include "fileio.h"

#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <string>

namespace {

constexpr std::size_t kBlockSize = 1156;
constexpr std::size_t kServiceVersion = 0x444;
constexpr std::size_t kLogoSpaceCode = 0x447;
constexpr std::size_t kLogoSpaceKb = 0x448;
constexpr std::size_t kLogoFormat = 0x449;
constexpr std::size_t kLogoSpaceBytes = 0x450;
constexpr std::size_t kLogoPalette = 0x44A;
constexpr std::size_t kBiosType = 0x464;
static_assert(kBiosType < kBlockSize);

std::string OwnFolder()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || !info.dli_fname)
        return ".";
    std::string path = info.dli_fname;
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

void Refuse(std::uint8_t* bytes, const std::string& why)
{
    bytes[kServiceVersion] = 0;
    std::fprintf(stderr, "Probekit: %s\n", why.c_str());
}

} // namespace

extern "C" __attribute__((visibility("default"))) void GetHWInfo(void* block)
{
    if (!block)
        return;
    auto* bytes = static_cast<std::uint8_t*>(block);
    const std::string folder = award::BoardFolder(OwnFolder());
    const std::string iniPath = folder + "/Board.ini";
    award::BoardIni board;
    std::string error;
    if (!award::ReadBoardIni(iniPath, board, error))
        return Refuse(bytes, error);

    auto put = [&](std::size_t offset, const std::optional<unsigned>& value) {
        if (value)
            bytes[offset] = static_cast<std::uint8_t>(*value);
    };
    put(kServiceVersion, board.serviceVersion);
    put(kLogoSpaceCode, board.logoSpaceCode);
    put(kLogoSpaceKb, board.logoSpaceKb);
    put(kBiosType, board.biosType);
    if (board.logoPalette)
        bytes[kLogoPalette] = board.logoPalette == award::LogoPalette::Standard ? 1 : 0;

    const bool needsImage = board.logoSpaceAuto || board.logoFormat == award::LogoFormat::Auto;
    if (!needsImage) {
        if (board.logoFormat)
            bytes[kLogoFormat] = board.logoFormat == award::LogoFormat::Awbm ? 1 : 0;
        return;
    }

    // The board's own image: what a logo may take in it, and the form of the logo it holds.
    const std::string samplePath = folder + "/sample.bin";
    award::Bytes sample;
    award::ImageInfo info;
    if (!award::ReadWholeFile(samplePath, sample, error, award::kMaxImageSize))
        return Refuse(bytes, iniPath + ": LOGO_SPACE_KB or LOGO_FORMAT is auto but " + error);
    if (!award::ReadImage(sample, info, error))
        return Refuse(bytes, iniPath + ": LOGO_SPACE_KB or LOGO_FORMAT is auto but " + samplePath +
                                 " cannot be measured: " + error);
    if (board.logoSpaceAuto) {
        if (board.logoSpaceCode.value_or(0) != 0 || board.serviceVersion.value_or(0) < 0xB3)
            return Refuse(bytes, iniPath + ": LOGO_SPACE_KB=auto needs LOGO_SPACE_CODE=0 and "
                                           "SERVICE_VERSION 0xB3 or above, which read the logo space in KB");
        // Whole KB rounded down for a reader of the byte alone; the exact figure beside it.
        const std::size_t room = award::LogoRoom(info);
        const std::size_t kb = room / 1024;
        bytes[kLogoSpaceKb] = static_cast<std::uint8_t>(kb > 255 ? 255 : kb);
        for (std::size_t k = 0; k < 4; ++k)
            bytes[kLogoSpaceBytes + k] = static_cast<std::uint8_t>(room >> (8 * k));
    }
    award::LogoForm form = award::LogoForm::Bmp;
    if (!award::ResolveLogoForm(board.logoFormat.value_or(award::LogoFormat::Bmp), sample, info, form, error))
        return Refuse(bytes, iniPath + ": LOGO_FORMAT=auto but " + samplePath + ": " + error);
    bytes[kLogoFormat] = form == award::LogoForm::Awbm ? 1 : 0;
}
