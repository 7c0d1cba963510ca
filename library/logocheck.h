#pragma once
// The logo check: how large a bitmap will be once compressed into the BIOS, and whether an
// entry of the store fits. The program compresses nothing itself: the size probe GetSize.pif
// in the program directory leaves the compression rate in RATE.TXT, and the rate is applied
// to the size of the bitmap's pixel rows.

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

// Runs "DIR/GetSize.pif DIR/sample.bin /logo BITMAP" (canonical paths) and reads the rate
// it leaves in "DIR/RATE.TXT". The wait cursor shows meanwhile.
RateMeasurement MeasureRate(const std::string& bitmapPath, const std::string& dir);

// The rate alone: 0.0 when none could be read.
double MeasureCompressionRate(const std::string& bitmapPath, const std::string& dir);

// An entry fits when its compressed size is below g_logoSpace and it is a logo format that
// the board takes (a board that shows AWBM logos takes 16-colour pictures only).
bool IsLogoAvailable(const LinkRecord& record);

// Measures a candidate and writes its link file, asking first when it is known. True when a
// link file was replaced or written, so that the list must be refreshed.
bool CheckLogo(const std::string& bitmapPath);

// Measures entry `index` again and replaces its link file, or drops the entry when its
// bitmap is gone. The caller refreshes the list afterwards in every case.
void RecheckLogo(int index);

// The existing file's path with its own name as the folder lists it; false when it does
// not exist.
bool ResolveLongName(const std::string& absolutePath, std::string* longPath);
