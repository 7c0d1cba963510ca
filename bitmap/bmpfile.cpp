#include "bitmap/bmpfile.h"

#include "app/boardinfo.h"
#include "logopalette.h"
#include "platform/fileutil.h"
#include "platform/messagebox.h"
#include "res/strings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Refuse(const QString& text)
{
    platform::AppMessageBox(text, platform::MbButtons::Ok);
    return false;
}

bool Refuse(int stringId) { return Refuse(res::LoadStringRes(stringId)); }

} // namespace

std::uint16_t BmpHeaders::u16(std::size_t offset) const
{
    if (!has(offset, 2))
        return 0;
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::uint32_t BmpHeaders::u32(std::size_t offset) const
{
    if (!has(offset, 4))
        return 0;
    return static_cast<std::uint32_t>(bytes[offset]) |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

bool IsBmpFileName(const std::string& name)
{
    // The name ends at its first NUL, as it does for the file system: a name that hides
    // another text after a NUL is judged by what open() would see.
    const std::size_t length = std::strlen(name.c_str());
    if (length <= 4)
        return false;
    std::string ext = name.substr(length - 4, 4);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return ext == ".BMP";
}

bool IsLogoFormat(int bitCount, std::int32_t width, std::int32_t height)
{
    const bool bmp16 = bitCount == 4 && width == 640 && height == 464;
    if (g_logoFormat == LogoFormat::Awbm)
        return bmp16;
    return (bitCount == 8 && width == 640 && height == 480) || bmp16;
}

bool ReadBmpHeaders(const std::string& path, BmpHeaders* headers, std::uint64_t* fileSize)
{
    // Anything but a regular file counts as a file that does not open: a FIFO named like a
    // bitmap would hang the check, a device could be acted on.
    int fd = platform::OpenRegularFile(path);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    if (fileSize)
        *fileSize = static_cast<std::uint64_t>(st.st_size);
    headers->length = platform::ReadFully(fd, headers->bytes, sizeof headers->bytes);
    ::close(fd);
    return true;
}

LogoShape JudgeLogoHeaders(const BmpHeaders& h, std::uint64_t fileSize)
{
    LogoShape shape;
    // A file too short to hold a field is judged by the fields it does hold: missing
    // bytes never pass a test.
    if (!h.has(0, 2) || h.u16(0) != 0x4D42) {
        shape.fault = LogoFault::NotBmpFormat;
        return shape;
    }
    shape.bitCount = h.u16(28);
    shape.width = h.i32(18);
    shape.height = h.i32(22);
    shape.compression = h.u32(30);
    const bool colorsKnown = h.has(28, 2);
    const bool oneOfOurCounts =
        g_logoFormat == LogoFormat::Awbm ? shape.bitCount == 4 : (shape.bitCount == 8 || shape.bitCount == 4);
    if (!colorsKnown || !oneOfOurCounts)
        shape.fault = LogoFault::WrongColors;
    else if (!h.has(18, 8) || !IsLogoFormat(shape.bitCount, shape.width, shape.height))
        shape.fault = LogoFault::WrongSize;
    else if (!h.has(30, 4) || shape.compression != 0)
        shape.fault = LogoFault::Compressed;
    else {
        // The editor takes the pixels from bfOffBits on, one padded row after another.
        const std::uint64_t stride = (std::uint64_t(shape.bitCount) * 640 + 31) / 32 * 4;
        const std::uint64_t end = std::uint64_t{h.u32(10)} + stride * std::uint64_t(shape.height);
        if (!h.has(10, 4) || end > fileSize) {
            shape.fault = LogoFault::Truncated;
            shape.missingBytes = end - std::min(end, fileSize);
        }
    }
    return shape;
}

LogoShape JudgeLogoFile(const std::string& path)
{
    LogoShape shape;
    if (!IsBmpFileName(path)) {
        shape.fault = LogoFault::NotBmpName;
        return shape;
    }
    BmpHeaders h;
    std::uint64_t size = 0;
    if (!ReadBmpHeaders(path, &h, &size)) {
        shape.fault = LogoFault::NotBmpFile;
        shape.oddKind = platform::OddFileKind(path);
        return shape;
    }
    LogoShape judged = JudgeLogoHeaders(h, size);
    if (judged.fault == LogoFault::None && BoardDrawsStandardColours() && !HasStandardColourTable(path))
        judged.fault = LogoFault::WrongPalette;
    return judged;
}

bool HasStandardColourTable(const std::string& path)
{
    // The headers and the colour table lie within the first kilobyte of any BMP that has
    // a 16-entry table after an info header of a known size.
    int fd = platform::OpenRegularFile(path);
    if (fd < 0)
        return false;
    std::uint8_t head[1024];
    const std::size_t got = platform::ReadFully(fd, head, sizeof head);
    ::close(fd);
    return award::BmpHasStandardPalette(award::ByteView(head, got));
}

bool ValidateLogoBitmap(const std::string& path)
{
    const LogoShape shape = JudgeLogoFile(path);
    switch (shape.fault) {
    case LogoFault::None:
    case LogoFault::TooLarge:
        return true;
    case LogoFault::NotBmpName:
    case LogoFault::NotBmpFile:
        if (!shape.oddKind.empty())
            return Refuse(QStringLiteral("It is %1, not a bitmap file!").arg(QString::fromStdString(shape.oddKind)));
        return Refuse(res::IDS_NOT_BMP_FILE);
    case LogoFault::NotBmpFormat:
        return Refuse(res::IDS_NOT_BMP_FORMAT);
    case LogoFault::WrongColors:
        if (g_logoFormat == LogoFormat::Awbm)
            return Refuse(QStringLiteral("This board takes only 16-color logos (4 bits) of 640 X 464!"));
        return Refuse(res::IDS_BAD_COLOR_COUNT);
    case LogoFault::WrongSize:
        if (g_logoFormat == LogoFormat::Awbm)
            return Refuse(QStringLiteral("This board takes only 16-color logos (4 bits) of 640 X 464!"));
        return Refuse(res::IDS_BAD_IMAGE_SIZE);
    case LogoFault::Compressed:
        return Refuse(QStringLiteral("It is a compressed BMP file! The logo must be stored uncompressed."));
    case LogoFault::Truncated:
        return Refuse(QStringLiteral("The BMP file ends before its last pixel row (%1 bytes are missing)!")
                          .arg(shape.missingBytes));
    case LogoFault::WrongPalette:
        return Refuse(QStringLiteral("This board draws its logo in the 16 standard colours, not in the "
                                     "bitmap's own palette! Make the logo with New Logo from Picture, "
                                     "which maps a picture onto those colours."));
    }
    return true;
}
