#pragma once
// Turns a packed DIB into a QImage: 1, 4, 8, 16, 24 or 32 bits; uncompressed, RLE4, RLE8 or
// BITFIELDS; core, info or the longer V4/V5 headers; bottom-up or top-down. Bytes the block
// does not hold read as zero, so a truncated file draws its missing part in colour 0 and a
// malformed one draws what it can.

#include "bitmap/packeddib.h"

#include <QImage>
#include <QSize>

// Largest picture the renderer makes, in pixels (256 MB at 32 bits per pixel).
inline constexpr std::int64_t kMaxRenderPixels = std::int64_t{1} << 26;

// True when the renderer knows how to draw the block's depth and compression and the block
// has a non-empty picture.
bool IsDrawableDib(const PackedDib& dib);

// The block's picture stretched to `size`, as a palette display stretches with
// COLORONCOLOR: each output pixel takes the source pixel under its centre, whole rows and
// columns are dropped or repeated, nothing is blended. Only the sampled source pixels are
// decoded, so a preview costs the size of the preview, not of the picture. Format RGB32.
// A null image when the block is not drawable or `size` is empty or above kMaxRenderPixels.
QImage RenderDib(const PackedDib& dib, QSize size);

// The block's picture at its own size (RenderDib at the absolute width and height).
QImage DibToImage(const PackedDib& dib);
