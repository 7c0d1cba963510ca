/*
 * Computes the text of the size, image-properties and date cells of the file list. Each cell has a
 * path form and an item-ID-list form; the ID-list form turns the list into a path and calls the
 * path form. The size and date cells share StatFile, so both are empty for folders and missing
 * files.
 */
#include "browser/filecells.h"

#include "bitmap/bmpfile.h"
#include "browser/shellfolder.h"
#include "library/formatthousands.h"

#include <clocale>
#include <cstdio>
#include <ctime>
#include <locale.h>
#include <sys/stat.h>

namespace {

std::string PathOf(LPCITEMIDLIST absolute)
{
    std::string path;
    SHGetPathFromIDListA(absolute, &path);
    return path;
}

// The status of the file at `path`; false for folders and missing files.
bool StatFile(const std::string& path, struct stat* st)
{
    return !path.empty() && ::stat(path.c_str(), st) == 0 && !S_ISDIR(st->st_mode);
}

} // namespace

std::string FileSizeText(const std::string& path)
{
    struct stat st {};
    if (!StatFile(path, &st))
        return {};
    return FormatThousands(static_cast<std::int64_t>(st.st_size));
}

std::string FileSizeText(LPCITEMIDLIST absolute)
{
    return FileSizeText(PathOf(absolute));
}

std::string ImagePropertiesText(const std::string& path)
{
    if (path.empty() || !IsBmpFileName(path))
        return {};
    BmpHeaders headers;
    // The 54 bytes are the 14-byte file header plus a 40-byte info header, and 0x4D42 is "BM" read
    // little-endian. Width, height and bit count sit at 18, 22 and 28, which are 14 plus their
    // offsets in the info header.
    if (!ReadBmpHeaders(path, &headers) || headers.length < 54 || headers.u16(0) != 0x4D42)
        return {};
    const char* colours = nullptr;
    switch (headers.u16(28)) {
    case 1: colours = "2"; break;
    case 4: colours = "16"; break;
    case 8: colours = "256"; break;
    case 24: colours = "1.6M"; break;
    default: return {};
    }
    // The height is printed signed, so a top-down bitmap shows a negative height.
    return std::to_string(headers.i32(18)) + " x " + std::to_string(headers.i32(22)) + " x " +
           colours;
}

std::string ImagePropertiesText(LPCITEMIDLIST absolute)
{
    return ImagePropertiesText(PathOf(absolute));
}

std::string FileDateText(const std::string& path)
{
    struct stat st {};
    if (!StatFile(path, &st))
        return {};
    std::tm local {};
    if (!::localtime_r(&st.st_mtime, &local))
        return {};
    // The C locale's date, whatever locale the program runs in.
    static locale_t s_cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char text[64] = {};
    // strftime_l returns 0 when the text does not fit in 64 bytes; that case gives empty.
    if (!s_cLocale || ::strftime_l(text, sizeof text, "%x %H:%M:%S", &local, s_cLocale) == 0)
        return {};
    return text;
}

std::string FileDateText(LPCITEMIDLIST absolute)
{
    return FileDateText(PathOf(absolute));
}
