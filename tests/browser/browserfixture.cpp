/*
 * Builds test inputs on disk and in memory. TempTree makes files and folders under a QTemporaryDir
 * whose canonical path it caches. The free functions lay out little-endian BMP headers and the raw
 * bytes of item ID lists for the list helpers.
 */
#include "browserfixture.h"

#include <QDir>
#include <QFileInfo>
#include <fstream>

// m_dir is built from m_tmp, so m_tmp must stay declared before m_dir in the class. Resolving
// symbolic links keeps these paths equal to the real paths the code under test reports.
TempTree::TempTree()
    : m_dir(QFileInfo(m_tmp.path()).canonicalFilePath().toStdString())
{
}

std::string TempTree::write(const std::string& relative, const std::string& content) const
{
    std::string full = path(relative);
    // Missing parent folders are made first, so a name such as "pics/a.bmp" works in a fresh tree;
    // trunc makes a second write replace the old content.
    QDir().mkpath(QFileInfo(QString::fromStdString(full)).path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out << content;
    return full;
}

std::string TempTree::mkdir(const std::string& relative) const
{
    QDir().mkpath(QString::fromStdString(path(relative)));
    return path(relative);
}

namespace {

// Writes v little-endian at byte offset at; the caller must have sized s so that at + 1 is in
// range.
void Put16(std::string& s, std::size_t at, std::uint16_t v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string& s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

std::string BmpBytes(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                     std::size_t totalSize)
{
    // The buffer holds at least the 14-byte file header plus the 40-byte info header while the
    // fields are written. For example, BmpBytes(32, 16, 1, 126) fills the headers and leaves 72
    // zero bytes; the resize below then cuts it to totalSize, even below 54.
    std::string s(std::max<std::size_t>(totalSize, 54), '\0');
    s[0] = 'B';
    s[1] = 'M';
    // Offset 2 holds the file length, 10 the pixel data offset (54, just past both headers), and
    // 14 the info header's own size.
    Put32(s, 2, static_cast<std::uint32_t>(totalSize));
    Put32(s, 10, 54);
    Put32(s, 14, 40);
    Put32(s, 18, static_cast<std::uint32_t>(width));
    Put32(s, 22, static_cast<std::uint32_t>(height));
    Put16(s, 26, 1);
    Put16(s, 28, bitCount);
    s.resize(totalSize);
    return s;
}

std::string IdListBytes(LPCITEMIDLIST list)
{
    return std::string(reinterpret_cast<const char*>(list), IdListSize(list));
}

IdListPtr ListOf(const std::string& bytes)
{
    return IdListFromBytes(bytes.data(), bytes.size());
}

// The count includes its own two bytes, so ItemBytes("abc") gives 05 00 'a' 'b' 'c' with the low
// byte first.
std::string ItemBytes(const std::string& data)
{
    std::string item(2, '\0');
    std::size_t cb = data.size() + 2;
    item[0] = static_cast<char>(cb & 0xFF);
    item[1] = static_cast<char>(cb >> 8);
    return item + data;
}
