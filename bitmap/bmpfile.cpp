#include "bitmap/bmpfile.h"

#include "platform/messagebox.h"
#include "res/strings.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Refuse(int stringId)
{
    platform::AppMessageBox(res::LoadStringRes(stringId), platform::MbButtons::Ok);
    return false;
}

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
    return (bitCount == 8 && width == 640 && height == 480) ||
           (bitCount == 4 && width == 640 && height == 464);
}

bool ReadBmpHeaders(const std::string& path, BmpHeaders* headers)
{
    // Non-blocking, so that a FIFO named like a bitmap cannot hang the check; anything but
    // a regular file counts as a file that does not open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    headers->length = 0;
    while (headers->length < sizeof headers->bytes) {
        ssize_t n = ::read(fd, headers->bytes + headers->length,
                           sizeof headers->bytes - headers->length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        headers->length += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return true;
}

bool ValidateLogoBitmap(const std::string& path)
{
    if (!IsBmpFileName(path))
        return Refuse(res::IDS_NOT_BMP_FILE);
    BmpHeaders h;
    if (!ReadBmpHeaders(path, &h))
        return Refuse(res::IDS_NOT_BMP_FILE);
    // A file too short to hold a field is judged by the fields it does hold: missing
    // bytes never pass a test.
    if (!h.has(0, 2) || h.u16(0) != 0x4D42)
        return Refuse(res::IDS_NOT_BMP_FORMAT);
    const int bitCount = h.u16(28);
    if (!h.has(28, 2) || (bitCount != 8 && bitCount != 4))
        return Refuse(res::IDS_BAD_COLOR_COUNT);
    if (!h.has(18, 8) || !IsLogoFormat(bitCount, h.i32(18), h.i32(22)))
        return Refuse(res::IDS_BAD_IMAGE_SIZE);
    return true;
}
