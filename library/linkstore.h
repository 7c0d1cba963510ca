#pragma once
// The logo store: the candidate logos, one small link file per candidate in the folder
// "MyLink" of the program directory. Each link file holds one raw 356-byte LinkRecord. The
// store reads all of them into g_linkRecords; an entry's index is also its row in the logo
// list. A link file is never edited in place: an entry changes by deleting its link file,
// writing a new one and loading the store again.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The board a row's compressed size was measured under: its logo form (1 a BMP, 2 AWBM; 0
// when the link file does not say, as files written before it was recorded) and its logo
// space in bytes. The size depends on the form (an AWBM board compresses the converted
// picture), and a row measured under another board must be measured again.
//
// A row measured as the small EPA logo (`logo` 1) records the form of the board's EPA logo
// instead (1 the cell form, 2 AWBM, 3 none the editor reads) and the EPA logo's room.
// Older files, and older readers, know nothing of `logo`: it is 0 there, a full-screen row.
struct MeasuredUnder {
    std::uint32_t form = 0;
    std::int32_t space = 0;
    std::uint8_t logo = 0; // 0 the full-screen logo, 1 the EPA logo

    bool known() const { return form != 0; }
    bool operator==(const MeasuredUnder&) const = default;
};

// The board the program runs on now (g_logoFormat and g_logoSpace).
MeasuredUnder CurrentBoard();

// One candidate logo, as held in memory. The text fields keep their raw bytes (NUL-terminated
// inside the field when written by this program; read them with FieldText).
struct LinkRecord {
    char name[32] = {};      // display name: the bitmap's file name before its first '.'
    char path[256] = {};     // stored path: canonical, or "./BmpDir/..." under the program dir
    char linkName[32] = {};  // zero in the file; in memory the link file's own name
    std::uint64_t writeTime = 0;  // FILETIME ticks: the bitmap's last write when measured
    std::uint64_t accessTime = 0; // FILETIME ticks: the bitmap's last access when measured
    std::int32_t bitCount = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t compressedSize = 0;
    std::int32_t available = 0; // zero in the file; in memory set when the list is filled
    // In the file it rides in the linkName field, which no reader takes for a name (the store
    // always uses the link file's own): a NUL, "MU", version 1, then the form and the space
    // as 32-bit numbers and the logo as one byte (kLinkMeasuredUnderOffset). A field without
    // that mark measured under a board it does not say.
    MeasuredUnder measuredUnder;
    // In memory only: the link file's whole name, which may be longer than `linkName` holds.
    // Every file operation on the entry uses it; `linkName` is only for display.
    std::string fileName;
};

// The file format: 356 bytes, little-endian, no header.
inline constexpr std::size_t kLinkRecordSize = 356;
inline constexpr std::size_t kLinkNameOffset = 0;
inline constexpr std::size_t kLinkPathOffset = 32;
inline constexpr std::size_t kLinkLinkNameOffset = 288;
inline constexpr std::size_t kLinkWriteTimeOffset = 320;
inline constexpr std::size_t kLinkAccessTimeOffset = 328;
inline constexpr std::size_t kLinkBitCountOffset = 336;
inline constexpr std::size_t kLinkWidthOffset = 340;
inline constexpr std::size_t kLinkHeightOffset = 344;
inline constexpr std::size_t kLinkCompressedSizeOffset = 348;
inline constexpr std::size_t kLinkAvailableOffset = 352;
inline constexpr std::size_t kLinkMeasuredUnderOffset = kLinkLinkNameOffset;
inline constexpr std::size_t kMeasuredUnderSize = 13;

// Longest text each field keeps (one byte stays for the terminator).
inline constexpr std::size_t kMaxDisplayName = 31;
inline constexpr std::size_t kMaxStoredPath = 255;
inline constexpr std::size_t kMaxLinkName = 31;

void EncodeLinkRecord(const LinkRecord& record, std::uint8_t (&bytes)[kLinkRecordSize]);
void DecodeLinkRecord(const std::uint8_t (&bytes)[kLinkRecordSize], LinkRecord* record);

// The text of a fixed field: up to its first NUL, or the whole field when it has none.
template <std::size_t N>
std::string FieldText(const char (&field)[N])
{
    std::size_t n = 0;
    while (n < N && field[n] != '\0')
        ++n;
    return std::string(field, n);
}

// The folder of the logo list as it was captured (platform::StateDir's Data folder: the
// program directory for a portable program); every store operation gets it as `dir`.
extern std::string g_programDir;

// The store: g_linkCount entries in the order the folder listing gave them (by name).
extern std::vector<LinkRecord> g_linkRecords;
extern int g_linkCount;

// What FindLinkRecord found.
enum LinkLookup : int {
    LINK_READ_ERROR = -1,   // the bitmap cannot be opened for reading
    LINK_FOUND_CURRENT = 0, // an entry names it and its write time is unchanged
    LINK_NOT_FOUND = 1,     // no entry names it
    LINK_FOUND_CHANGED = 2, // an entry names it but the bitmap was written since
};

// The names of the link files in "DIR/MyLink" (every non-folder entry ending in ".sct" in
// any letter case), sorted by name. Empty when the folder is missing.
std::vector<std::string> ListLinkFiles(const std::string& dir);

// Builds the store from the link files. A store still loaded is released first.
void LoadLinkRecords(const std::string& dir);
void FreeLinkRecords();

// Reads up to 356 bytes of `linkFile` over `record`: a shorter file overwrites only the bytes
// it holds; a file that cannot be opened leaves the record as it was. False in that case.
bool ReadLinkRecord(LinkRecord* record, const std::string& linkFile);

// A stored path made usable: "./..." is relative to the program directory.
std::string ResolveStoredPath(const std::string& storedPath, const std::string& dir);

// The stored form of a bitmap's path: its canonical path, with the canonical path of
// "DIR/BmpDir" at its start (compared as text) replaced by "./BmpDir". Empty when the bitmap
// does not exist.
std::string MakeStoredPath(const std::string& bitmapPath, const std::string& dir);

// The display name: the text after the last '/' up to its first '.', at most 31 bytes (cut
// at a character boundary).
std::string MakeDisplayName(const std::string& bitmapPath);

// Looks `bitmapPath` up in the loaded store; for a found entry puts its link file's whole
// name in `linkName`.
LinkLookup FindLinkRecord(const std::string& bitmapPath, std::string* linkName);

// The link file name for local time `t`: "%y%j%H%M%S.sct" (eleven digits).
std::string LinkFileNameFor(std::time_t t);

// False when the bitmap's stored path is longer than the record's path field can hold.
bool StoredPathFits(const std::string& bitmapPath, const std::string& dir);

// Measures nothing: records what is known of the bitmap and `compressedSize` (measured under
// the current board, CurrentBoard) in a new link file named after `now`, or after the next free second when that name is taken. The file is
// written beside its final name and renamed into place. MyLink is created when it is
// missing. False when no file was written (MyLink cannot be made or written, or the stored
// path is longer than 255 bytes); `why`, when given, then says what went wrong.
bool CreateLinkRecord(const std::string& bitmapPath, const std::string& dir,
                      std::int32_t compressedSize, std::time_t now = std::time(nullptr),
                      std::string* why = nullptr);
// The same for a size measured under `under` (an EPA logo's board, for example).
bool CreateLinkRecord(const std::string& bitmapPath, const std::string& dir,
                      std::int32_t compressedSize, const MeasuredUnder& under,
                      std::time_t now = std::time(nullptr), std::string* why = nullptr);

// Deletes "DIR/MyLink/NAME"; failures are silent. Names that would leave MyLink are refused.
void DeleteLinkFile(const std::string& linkName, const std::string& dir);

// Leaves at most one link file for each bitmap that can be opened: the first-listed one whose
// write time matches the bitmap, or the first-listed one when none matches.
void PurgeDuplicateLinks(const std::string& dir);
