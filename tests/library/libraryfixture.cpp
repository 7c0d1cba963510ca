/*
 * Builds the files that library tests need: BMP headers written byte by byte, whole bitmaps with
 * room for their pixel rows, set file times, a probe tool copied from the fake tool beside its
 * behaviour file, and a store loaded from a sandbox. LoadedStore points the program folder at the
 * sandbox and loads its link records; its destructor frees them and clears the folder, so records
 * do not outlive one test.
 */
#include "libraryfixture.h"

#include <QFile>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {
void Put(std::string& s, std::size_t at, std::uint32_t v, int width)
{
    // Writes the low `width` bytes of v, lowest first (little-endian); s must already hold at +
    // width bytes.
    for (int i = 0; i < width; ++i)
        s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}
} // namespace

std::string BmpBytes(int bitCount, std::int32_t width, std::int32_t height, std::size_t extra)
{
    // 54 bytes are the 14-byte file header plus the 40-byte info header; compression, colour
    // counts and the `extra` pixel bytes stay zero.
    std::string s(54 + extra, '\0');
    s[0] = 'B';
    s[1] = 'M';
    Put(s, 2, static_cast<std::uint32_t>(s.size()), 4);
    Put(s, 10, 54, 4);
    Put(s, 14, 40, 4);
    Put(s, 18, static_cast<std::uint32_t>(width), 4);
    Put(s, 22, static_cast<std::uint32_t>(height), 4);
    Put(s, 26, 1, 2);
    Put(s, 28, static_cast<std::uint32_t>(bitCount), 2);
    return s;
}

std::string WriteBmp(const Sandbox& box, const std::string& relative, int bitCount,
                     std::int32_t width, std::int32_t height)
{
    // A whole file: the pixel rows follow the headers, as the logo check wants them.
    const std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
    // Rows are padded to 4 bytes: at 4 bits and 640 wide, (2560 + 31) / 32 * 4 is 320 bytes, and
    // 464 rows give 148480.
    const std::int64_t raw = (std::int64_t{bitCount} * width + 31) / 32 * 4 * rows;
    // A size of zero or less, or above 4 MiB, gives headers only.
    const std::size_t extra = raw > 0 && raw <= (1 << 22) ? static_cast<std::size_t>(raw) : 0;
    return box.write(relative, BmpBytes(bitCount, width, height, extra));
}

void SetWriteTime(const std::string& path, long seconds)
{
    // utimensat takes the access time first and the modification time second, so the file's mtime
    // is `seconds` and its atime one second later.
    timespec times[2] = {{seconds + 1, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void InstallProbe(const Sandbox& box, const std::string& behaviour)
{
    QString target = QString::fromStdString(box.path("GetSize.pif"));
    QFile::remove(target);
    QFile::copy(QString::fromStdString(FakeToolPath()), target);
    QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    box.write("GetSize.pif.behaviour", behaviour + "\n");
}

void InstallRateProbe(const Sandbox& box, const std::string& rate)
{
    // The stand-in writes relative to its working folder, which is the test's: give it the
    // full path.
    InstallProbe(box, "write " + box.path("RATE.TXT") + " Rate: " + rate + " %");
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> LinkFiles(const Sandbox& box) { return ListLinkFiles(box.dir()); }

LoadedStore::LoadedStore(const Sandbox& box) : m_dir(box.dir())
{
    // The program folder is set before loading, since the loader reads from it.
    g_programDir = m_dir;
    LoadLinkRecords(m_dir);
}

LoadedStore::~LoadedStore()
{
    // Records are freed before the folder is cleared, the reverse of the constructor's order.
    FreeLinkRecords();
    g_programDir.clear();
}

void LoadedStore::reload() { LoadLinkRecords(m_dir); }
