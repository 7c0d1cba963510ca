#pragma once
// The logo check: how large a bitmap will be once compressed into the BIOS, and whether an
// entry of the store fits. The program compresses nothing itself: the size probe GetSize.pif
// in the program directory leaves the compression rate in RATE.TXT, and the rate is applied
// to the size of the bitmap's pixel rows.

#include "bios/pipelineengine.h"
#include "bitmap/bmpfile.h"
#include "library/linkstore.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>

// Size in bytes of the bitmap's pixel rows (each padded to 4 bytes); 0 when the file is not
// a BMP file. A bitmap stored top-down gives a negative size.
std::int32_t GetRawImageSize(const std::string& bitmapPath);

// The raw size for these header fields, in the wrapping 32-bit arithmetic of the format.
std::int32_t RawImageSize(int bitCount, std::int32_t width, std::int32_t height);

// raw * rate * 0.01, truncated; a result beyond 32 bits counts as the largest size.
std::int32_t CompressedSize(std::int32_t rawSize, double rate);

// The rate in the first 256 bytes of RATE.TXT's text: the first run of digits and points
// that begins with a digit, read with '.' as the decimal point. 0.0 when there is none.
double ScanRate(const char* text, std::size_t length);

// What one run of the size probe gave.
struct RateMeasurement {
    double rate = 0.0;
    bool measured = false; // the probe ran, ended with status 0 and left a rate
    QString failure;       // why not, when it did not
};

// Runs the program directory's "GetSize.pif DIR/sample.bin /logo BITMAP" (canonical paths;
// "/epa" for the EPA logo) and reads the rate it leaves in RATE.TXT of the Measure folder
// (platform::StateDir), which the probe is told in its environment. The wait cursor shows
// meanwhile. A probe that has not finished within `timeoutMs` is ended: it measures one
// bitmap in well under a second, so the default only ever catches one that hangs.
inline constexpr int kProbeTimeoutMs = 30000;
RateMeasurement MeasureRate(const std::string& bitmapPath, const std::string& dir,
                            int timeoutMs = kProbeTimeoutMs, LogoKind logo = LogoKind::FullScreen);

// The rate alone: 0.0 when none could be read.
double MeasureCompressionRate(const std::string& bitmapPath, const std::string& dir);

// Whether an entry can be written as the logo, and if not, why.
struct LogoVerdict {
    LogoShape shape;            // its format; shape.fault is also set to TooLarge
    std::int32_t compressedSize = 0;
    std::int64_t bytesOver = 0; // for TooLarge: how many bytes less would fit
    // The size was measured under another board form or space than the current one: it
    // decides nothing until the entry is measured again.
    bool otherBoard = false;
    MeasuredUnder measuredUnder; // what the entry records of it
    // Which logo it is judged as. An EPA logo is judged by the editor's own rules for the
    // board's EPA logo, not by the full-screen logo's formats: `shape` then only tells a file
    // that is no BMP at all, and TooLarge against the EPA logo's room.
    LogoKind logo = LogoKind::FullScreen;
    std::string epaFault;  // why it cannot be the board's EPA logo; empty when it can
    std::int64_t room = 0; // an EPA logo: the bytes of room it must stay below

    bool fits() const { return shape.fault == LogoFault::None && !otherBoard && epaFault.empty(); }
    // False when no size can make it a logo: its compressed size means nothing then.
    bool canBeLogo() const
    {
        return epaFault.empty() && (shape.fault == LogoFault::None || shape.fault == LogoFault::TooLarge);
    }
};

// The board a size is measured under for each logo: CurrentBoard for the full-screen logo;
// for the EPA logo the form and the room of the board's EPA logo (CurrentBoardEpa).
MeasuredUnder CurrentBoardFor(LogoKind logo);

// Which logo an entry is for: by its bitmap's size when the bitmap can be read, else by the
// size it recorded (LogoKindForSize).
LogoKind EntryLogoKind(const LinkRecord& record);

// Judges an entry as the logo it is for (EntryLogoKind). A full-screen logo: by its bitmap's
// headers and length when the bitmap can be read, else by the format the entry recorded;
// then, when it was measured under the current board (or does not say), its compressed size
// against g_logoSpace, which it must stay below. An EPA logo: by the editor's rules for the
// board's EPA logo, then its compressed size against the EPA logo's room.
LogoVerdict JudgeLogo(const LinkRecord& record);

// Judges a bitmap file as `logo` with the compressed size measured for it (ignored when its
// format already rules it out): for callers that hold a path rather than an entry.
LogoVerdict JudgeLogo(const std::string& bitmapPath, std::int32_t compressedSize,
                      LogoKind logo = LogoKind::FullScreen);

// The reason for a verdict that does not fit, in a few words ("compressed BMP (RLE8): ...");
// empty for one that fits. The logo list and the command line show the same text.
QString LogoVerdictReason(const LogoVerdict& verdict);

// An entry fits when JudgeLogo says so.
bool IsLogoAvailable(const LinkRecord& record);

// Measures a candidate and writes its link file, asking first when it is known. A bitmap of
// the size of the board's EPA logo is measured as the EPA logo. A bitmap that can never be
// a logo (wrong format, compressed, cut off, not the board's EPA logo) is recorded without
// running the size probe, so that the list shows it with its reason. True when a link file was
// replaced or written, so that the list must be refreshed.
bool CheckLogo(const std::string& bitmapPath);

// True when the entry was not measured under the current board's logo form and space, or
// does not say what it was measured under.
bool IsMeasuredForAnotherBoard(const LinkRecord& record);

// Loads the store of g_programDir and measures again, without a box, every entry measured
// under another board (IsMeasuredForAnotherBoard), so that its size and verdict are this
// board's; the store is left loaded. An entry whose bitmap is gone or cannot be measured
// keeps its row, and its verdict says why. Run at start, by `list`, and after the board's
// settings change: query the board again (QueryBoardInfo), then call this, or the logo
// list's RemeasureRows. Returns how many entries were measured again.
int RemeasureLogoList();

// Measures entry `index` again and replaces its link file, or drops the entry when its
// bitmap is gone. The caller refreshes the list afterwards in every case.
void RecheckLogo(int index);

// The existing file's path with its own name as the folder lists it; false when it does
// not exist.
bool ResolveLongName(const std::string& absolutePath, std::string* longPath);
