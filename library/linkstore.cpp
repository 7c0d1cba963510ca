/*
 * Keeps the logo list's link files, one fixed-size record per ".sct" file in DIR/MyLink, loaded in
 * name order into g_linkRecords. EncodeLinkRecord and DecodeLinkRecord map a LinkRecord to a
 * little-endian byte layout. ReadLinkRecord lays a file's bytes over a record's own encoding, so a
 * short file keeps the record's earlier values. CreateLinkRecord writes through a temporary file
 * renamed to a time-based name. FindLinkRecord matches by canonical path and write time, and
 * PurgeDuplicateLinks deletes the files that name the same bitmap.
 */
#include "library/linkstore.h"

#include "app/boardinfo.h"
#include "bitmap/bmpfile.h"
#include "platform/fileutil.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

// The folder FindLinkRecord resolves "./" paths against; it must be set before a lookup.
std::string g_programDir;
std::vector<LinkRecord> g_linkRecords;
// Always equal to g_linkRecords.size(): LoadLinkRecords and FreeLinkRecords set both together.
int g_linkCount = 0;

namespace {

// The BMP file header that comes before the info header whose fields CreateLinkRecord reads.
constexpr std::size_t kFileHeaderSize = 14;

void PutU32(std::uint8_t* p, std::uint32_t v)
{
    // Little-endian whatever the host: byte i takes bits 8i to 8i+7, so 0x12345678 is stored as 78
    // 56 34 12.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutU64(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* p)
{
    std::uint32_t v = 0;
    // Reading from the highest byte down lets each shift move the earlier bytes up, which undoes
    // PutU32.
    for (int i = 3; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

std::uint64_t GetU64(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// Copies at most `max` bytes of `text` into `field` (which is zero beyond them).
template <std::size_t N>
void SetField(char (&field)[N], const std::string& text, std::size_t max = N - 1)
{
    // The field is zeroed first and the copy is capped at N-1, so the last byte always stays 0.
    // max cuts shorter still: "abcdef" with max 3 stores "abc".
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min({text.size(), max, N - 1}));
}

std::string LinkDir(const std::string& dir) { return dir + "/MyLink"; }

// The canonical path of the bitmap an entry names; nothing when it no longer exists.
std::optional<std::string> EntryShortPath(const LinkRecord& record, const std::string& dir)
{
    std::string stored = FieldText(record.path);
    if (stored.empty())
        return std::nullopt;
    return platform::ShortPath(platform::FullPath(ResolveStoredPath(stored, dir)));
}

// Reads every link file of `dir` as loading does: the record, then its own name.
std::vector<LinkRecord> ReadAllLinkFiles(const std::string& dir)
{
    // ListLinkFiles sorts the names, so the records come out in name order; for names made by
    // LinkFileNameFor, that follows their times.
    std::vector<std::string> names = ListLinkFiles(dir);
    std::vector<LinkRecord> records(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Only what the read does not overwrite keeps this name (a short or unreadable file).
        SetField(records[i].name, names[i]);
        // Its result is not needed here: an unopenable or irregular file still yields a record
        // with default fields and the name set just above.
        ReadLinkRecord(&records[i], LinkDir(dir) + "/" + names[i]);
        // linkName and fileName are set after the read, so they always come from the listing,
        // whatever the file held.
        SetField(records[i].linkName, names[i], kMaxLinkName);
        records[i].fileName = names[i];
    }
    return records;
}

bool EndsWithSct(const char* name)
{
    std::size_t n = std::strlen(name);
    // OR-ing 0x20 maps 'S', 'C' and 'T' to lower case, so ".SCT" matches too. The temporary
    // ".link.tmp" files never end this way and are never listed.
    return n >= 4 && name[n - 4] == '.' && (name[n - 3] | 0x20) == 's' &&
           (name[n - 2] | 0x20) == 'c' && (name[n - 1] | 0x20) == 't';
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Marks the measuredUnder block as present; without it, decoding leaves measuredUnder at its
// default.
constexpr std::uint8_t kMeasuredUnderMark[4] = {0, 'M', 'U', 1};

} // namespace

MeasuredUnder CurrentBoard()
{
    // Form 2 for AWBM and 1 otherwise, the same numbers EpaFormCode uses for those forms.
    return {g_logoFormat == LogoFormat::Awbm ? 2u : 1u, static_cast<std::int32_t>(g_logoSpace)};
}

void EncodeLinkRecord(const LinkRecord& r, std::uint8_t (&bytes)[kLinkRecordSize])
{
    // Character fields are copied whole, zero padding included, so decoding gives them back byte
    // for byte.
    std::memcpy(bytes + kLinkNameOffset, r.name, sizeof r.name);
    std::memcpy(bytes + kLinkPathOffset, r.path, sizeof r.path);
    std::memcpy(bytes + kLinkLinkNameOffset, r.linkName, sizeof r.linkName);
    PutU64(bytes + kLinkWriteTimeOffset, r.writeTime);
    PutU64(bytes + kLinkAccessTimeOffset, r.accessTime);
    // Signed fields are stored as their 32 bits: -1 becomes 0xFFFFFFFF, and the cast in
    // DecodeLinkRecord turns it back into -1.
    PutU32(bytes + kLinkBitCountOffset, static_cast<std::uint32_t>(r.bitCount));
    PutU32(bytes + kLinkWidthOffset, static_cast<std::uint32_t>(r.width));
    PutU32(bytes + kLinkHeightOffset, static_cast<std::uint32_t>(r.height));
    PutU32(bytes + kLinkCompressedSizeOffset, static_cast<std::uint32_t>(r.compressedSize));
    PutU32(bytes + kLinkAvailableOffset, static_cast<std::uint32_t>(r.available));
    // The block and its mark are written only when the record knows what it was measured under.
    if (r.measuredUnder.known()) {
        std::uint8_t* at = bytes + kLinkMeasuredUnderOffset;
        std::memcpy(at, kMeasuredUnderMark, sizeof kMeasuredUnderMark);
        PutU32(at + 4, r.measuredUnder.form);
        PutU32(at + 8, static_cast<std::uint32_t>(r.measuredUnder.space));
        at[12] = r.measuredUnder.logo;
    }
}

void DecodeLinkRecord(const std::uint8_t (&bytes)[kLinkRecordSize], LinkRecord* r)
{
    std::memcpy(r->name, bytes + kLinkNameOffset, sizeof r->name);
    std::memcpy(r->path, bytes + kLinkPathOffset, sizeof r->path);
    std::memcpy(r->linkName, bytes + kLinkLinkNameOffset, sizeof r->linkName);
    r->writeTime = GetU64(bytes + kLinkWriteTimeOffset);
    r->accessTime = GetU64(bytes + kLinkAccessTimeOffset);
    r->bitCount = static_cast<std::int32_t>(GetU32(bytes + kLinkBitCountOffset));
    r->width = static_cast<std::int32_t>(GetU32(bytes + kLinkWidthOffset));
    r->height = static_cast<std::int32_t>(GetU32(bytes + kLinkHeightOffset));
    r->compressedSize = static_cast<std::int32_t>(GetU32(bytes + kLinkCompressedSizeOffset));
    r->available = static_cast<std::int32_t>(GetU32(bytes + kLinkAvailableOffset));
    const std::uint8_t* at = bytes + kLinkMeasuredUnderOffset;
    // Reset first, so a record without the mark never keeps an earlier measuredUnder.
    r->measuredUnder = {};
    if (std::memcmp(at, kMeasuredUnderMark, sizeof kMeasuredUnderMark) == 0) {
        r->measuredUnder.form = GetU32(at + 4);
        r->measuredUnder.space = static_cast<std::int32_t>(GetU32(at + 8));
        // Written as 0 before the EPA logo was known; any other value is no logo it knows.
        r->measuredUnder.logo = at[12] == 1 ? 1 : 0;
    }
}

std::vector<std::string> ListLinkFiles(const std::string& dir)
{
    std::vector<std::string> names;
    std::string folder = LinkDir(dir);
    DIR* d = ::opendir(folder.c_str());
    // A missing or unreadable MyLink gives an empty list.
    if (!d)
        return names;
    while (const dirent* e = ::readdir(d)) {
        if (!EndsWithSct(e->d_name))
            continue;
        // Where the file system reports no type, stat decides. Entries that are not folders are
        // kept, and ReadLinkRecord's regular-file test judges them after opening.
        if (e->d_type == DT_DIR ||
            (e->d_type == DT_UNKNOWN && IsFolder(folder + "/" + e->d_name)))
            continue;
        names.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

void LoadLinkRecords(const std::string& dir)
{
    FreeLinkRecords();
    g_linkRecords = ReadAllLinkFiles(dir);
    g_linkCount = static_cast<int>(g_linkRecords.size());
}

void FreeLinkRecords()
{
    g_linkRecords.clear();
    // shrink_to_fit gives back the capacity as well, so no record storage stays held after a free.
    g_linkRecords.shrink_to_fit();
    g_linkCount = 0;
}

bool ReadLinkRecord(LinkRecord* record, const std::string& linkFile)
{
    // Non-blocking, so that a pipe named like a link file cannot stall the program.
    int fd = ::open(linkFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // Both failures return before the record is touched.
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::uint8_t bytes[kLinkRecordSize];
    // Encoding first fills the buffer with the record's current fields. The file's bytes then
    // overwrite it from the start, so a 10-byte file replaces only the first 10 and the rest
    // decode back to the earlier values.
    EncodeLinkRecord(*record, bytes);
    platform::ReadFully(fd, bytes, kLinkRecordSize);
    ::close(fd);
    DecodeLinkRecord(bytes, record);
    return true;
}

std::string ResolveStoredPath(const std::string& storedPath, const std::string& dir)
{
    // Only a "./" prefix is relative: "./BmpDir/a.bmp" with dir "/p" gives "/p/BmpDir/a.bmp",
    // since substr(1) keeps the slash. Any other path is returned as it stands.
    if (storedPath.size() >= 2 && storedPath[0] == '.' && storedPath[1] == '/')
        return dir + storedPath.substr(1);
    return storedPath;
}

std::string MakeStoredPath(const std::string& bitmapPath, const std::string& dir)
{
    std::optional<std::string> shortPath = platform::ShortPath(bitmapPath);
    if (!shortPath)
        return {};
    // A textual test, as the name says: a sibling such as BmpDir2 is shortened too, and
    // "./BmpDir2/..." still resolves to the same file.
    std::optional<std::string> bmpDir = platform::ShortPath(dir + "/BmpDir");
    if (bmpDir && shortPath->compare(0, bmpDir->size(), *bmpDir) == 0)
        return "./BmpDir" + shortPath->substr(bmpDir->size());
    return *shortPath;
}

bool StoredPathFits(const std::string& bitmapPath, const std::string& dir)
{
    return MakeStoredPath(bitmapPath, dir).size() <= kMaxStoredPath;
}

std::string MakeDisplayName(const std::string& bitmapPath)
{
    std::string name = platform::BaseName(bitmapPath);
    // The name is cut at its first dot: "my.logo.bmp" gives "my".
    name = name.substr(0, name.find('.'));
    if (name.size() > kMaxDisplayName) {
        std::size_t cut = kMaxDisplayName;
        // Never leave half of a multi-byte character at the end.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        // The loop backs off over continuation bytes (10xxxxxx), so the cut falls on a character's
        // lead byte.
        name.resize(cut);
    }
    return name;
}

LinkLookup FindLinkRecord(const std::string& bitmapPath, std::string* linkName)
{
    if (!platform::FileExists(bitmapPath))
        return LINK_READ_ERROR;
    std::optional<platform::FileTimes> times = platform::GetFileTimes(bitmapPath);
    std::optional<std::string> shortPath = platform::ShortPath(bitmapPath);
    // A missing file and one whose times or short path cannot be had both give LINK_READ_ERROR.
    if (!times || !shortPath)
        return LINK_READ_ERROR;
    // The first match in name order wins, and linkName is written only on a match. Paths resolve
    // against g_programDir, not a folder passed in.
    for (const LinkRecord& entry : g_linkRecords) {
        std::optional<std::string> entryPath = EntryShortPath(entry, g_programDir);
        if (!entryPath || *entryPath != *shortPath)
            continue;
        if (linkName)
            *linkName = entry.fileName;
        return times->lastWrite == entry.writeTime ? LINK_FOUND_CURRENT : LINK_FOUND_CHANGED;
    }
    return LINK_NOT_FOUND;
}

std::string LinkFileNameFor(std::time_t t)
{
    std::tm local {};
    char text[32] = {};
    // Two digits of year, three of day of year, then hour, minute and second: eleven digits. The
    // result is empty when the local time cannot be had.
    if (!::localtime_r(&t, &local) || std::strftime(text, sizeof text, "%y%j%H%M%S", &local) == 0)
        return {};
    return std::string(text) + ".sct";
}

bool CreateLinkRecord(const std::string& bitmapPath, const std::string& dir,
                      std::int32_t compressedSize, std::time_t now, std::string* why)
{
    return CreateLinkRecord(bitmapPath, dir, compressedSize, CurrentBoard(), now, why);
}

bool CreateLinkRecord(const std::string& bitmapPath, const std::string& dir,
                      std::int32_t compressedSize, const MeasuredUnder& under, std::time_t now,
                      std::string* why)
{
    // Stores the reason only when why is not null, and always yields false.
    auto fail = [why](const std::string& reason) {
        if (why)
            *why = reason;
        return false;
    };
    LinkRecord record;
    std::string stored = MakeStoredPath(bitmapPath, dir);
    // Checked before SetField, which would otherwise cut the path without a word.
    if (stored.size() > kMaxStoredPath)
        return fail("its path is longer than " + std::to_string(kMaxStoredPath) + " bytes");
    SetField(record.path, stored);
    SetField(record.name, MakeDisplayName(bitmapPath));
    record.compressedSize = compressedSize;
    record.measuredUnder = under;
    BmpHeaders headers;
    // The times as they were before this read of the headers changes the access time.
    std::optional<platform::FileTimes> times = platform::GetFileTimes(bitmapPath);
    // A missing or unreadable bitmap still gets a record, with zero times and sizes.
    if (platform::FileExists(bitmapPath) && ReadBmpHeaders(bitmapPath, &headers)) {
        if (times) {
            record.writeTime = times->lastWrite;
            record.accessTime = times->lastAccess;
        }
        // The headers are recorded, not judged: a short file leaves the missing fields zero.
        record.bitCount = headers.u16(kFileHeaderSize + 14);
        record.width = headers.i32(kFileHeaderSize + 4);
        record.height = headers.i32(kFileHeaderSize + 8);
    }
    std::uint8_t bytes[kLinkRecordSize];
    EncodeLinkRecord(record, bytes);

    // Written beside its final name first, so that a crash never leaves a short link file.
    std::string folder = LinkDir(dir);
    // An existing folder is accepted, and the 0777 mode is narrowed by the umask.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        return fail("the folder " + folder + " cannot be created: " + std::strerror(errno));
    std::string tmp = folder + "/.link.tmpXXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return fail("no file can be written in " + folder + ": " + std::strerror(errno));
    // The umask can only be read by setting it, so it is put straight back. mkstemp creates the
    // file as 0600, and fchmod gives it the mode an ordinary create would.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    bool written = ::write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes);
    // The result of close counts too, since an error in writing may show only there.
    written = ::close(fd) == 0 && written;
    if (written) {
        // Two link files made within one second must not replace each other: take the next
        // free second's name, so that every name keeps its eleven digits and its order.
        constexpr int kMaxSecondsAhead = 100000;
        for (int ahead = 0; ahead < kMaxSecondsAhead; ++ahead) {
            std::string name = LinkFileNameFor(now + ahead);
            if (name.empty())
                break;
            std::string target = folder + "/" + name;
            struct stat st {};
            // Any existing entry, even a dangling link, takes the second, because rename would
            // replace it.
            if (::lstat(target.c_str(), &st) == 0)
                continue;
            if (::rename(tmp.c_str(), target.c_str()) == 0)
                return true;
            // A failed rename ends the search instead of trying later seconds.
            break;
        }
    }
    // errno is saved before unlink can change it.
    const int error = errno;
    ::unlink(tmp.c_str());
    return fail("the link file cannot be written in " + folder + ": " +
                (written ? std::strerror(error) : "the write failed"));
}

void DeleteLinkFile(const std::string& linkName, const std::string& dir)
{
    // Names that could reach outside MyLink are refused: empty, ".", ".." and any name with a '/'.
    if (linkName.empty() || linkName == "." || linkName == ".." ||
        linkName.find('/') != std::string::npos)
        return;
    ::unlink((LinkDir(dir) + "/" + linkName).c_str());
}

// Reads the files afresh and leaves g_linkRecords untouched. For each pair naming the same
// existing bitmap, j goes unless i is stale and j current; then i goes and the inner loop ends.
// With A, B and C where only C is current: B goes (both stale), then A goes, and C stays. Records
// without a path, or whose bitmap is missing or has no times, are all kept.
void PurgeDuplicateLinks(const std::string& dir)
{
    std::vector<LinkRecord> records = ReadAllLinkFiles(dir);
    const std::size_t n = records.size();
    std::vector<std::optional<std::string>> shortPaths(n);
    for (std::size_t i = 0; i < n; ++i)
        shortPaths[i] = EntryShortPath(records[i], dir);
    std::vector<bool> present(n, true);

    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (!present[i] || !shortPaths[i])
            continue;
        for (std::size_t j = i + 1; j < n; ++j) {
            if (!present[j] || !shortPaths[j] || *shortPaths[j] != *shortPaths[i])
                continue;
            if (!platform::FileExists(*shortPaths[i]))
                continue;
            std::optional<platform::FileTimes> times = platform::GetFileTimes(*shortPaths[i]);
            if (!times)
                continue;
            if (times->lastWrite != records[i].writeTime &&
                times->lastWrite == records[j].writeTime) {
                DeleteLinkFile(records[i].fileName, dir);
                present[i] = false;
                break;
            }
            DeleteLinkFile(records[j].fileName, dir);
            present[j] = false;
        }
    }
}
