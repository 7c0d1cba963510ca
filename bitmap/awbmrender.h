#pragma once
// Draws an AWBM picture, the form in which generic Award BIOSes keep their full-screen
// logo, beside the DIB renderer: so the preview can show a logo taken from such a board.

#include <QByteArray>
#include <QImage>
#include <QString>

// True when the bytes begin like an AWBM picture.
bool IsAwbmPicture(const QByteArray& bytes);

// The picture at its own size, format RGB32, each 6-bit channel v shown as
// (v << 2) | (v >> 4); with `standardColours` each index in the standard text-mode colour of
// that index instead, as a board that draws those shows it. A null image, and the reason in
// `error`, when the bytes are not a whole AWBM picture.
QImage AwbmToImage(const QByteArray& bytes, QString* error = nullptr, bool standardColours = false);
