#pragma once
// How many bytes of the board's compressed space a logo bitmap takes: measured exactly as
// the size probe measures it, and estimated quickly for a search that tries many bitmaps.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

// The exact bytes the bitmap file `bmp` adds to the ROM's module chain once the ROM image
// editor inserts it as the full-screen logo, against the image `dir`/sample.bin, by the
// same code as the size probe GetSize.pif. Nothing, with the reason in `error`, when the
// bitmap is not one the board's form takes (the reason is the bitmap's), or when sample.bin
// cannot be read or is not an image with a chain to measure against (the reason names it).
std::optional<std::int64_t> MeasureLogoBytes(const QByteArray& bmp, const std::string& dir,
                                             QString* error = nullptr);

// A quick estimate of the same bytes from the codec's fast settings: close to the exact
// measurement and usually a little above it, never a promise.
std::int64_t EstimateLogoBytes(const QByteArray& bmp);
