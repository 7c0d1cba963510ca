#pragma once
// Pictures for the picture tests, drawn in code: a detailed "photo", a simple mark, and
// files in the formats Qt's plugins read, one with an EXIF orientation written by hand.

#include <QByteArray>
#include <QImage>
#include <QString>

// A photo-like picture: soft shapes and gradients under fine seeded noise, hard to compress.
QImage MakePhoto(int width, int height, unsigned seed = 1);
// A company mark: a few flat shapes of five colours on white.
QImage MakeMark(int width, int height);

// The JPEG file of `image` with an EXIF APP1 segment carrying `orientation` (1 to 8).
QByteArray JpegWithOrientation(const QImage& image, int orientation, int quality = 90);

// A GIF file of an Indexed8 image (Qt reads GIF but cannot write it): LZW codes of nine bits
// with a clear code often enough that the code table never grows, so every pixel is a code.
QByteArray GifOf(const QImage& indexed);

// Writes `bytes` to `path`; false when it cannot.
bool WriteFileBytes(const QString& path, const QByteArray& bytes);
