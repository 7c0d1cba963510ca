#pragma once
// File names are bytes. A name handed to the program (a command-line argument) need not be
// UTF-8, and Qt's own decoding turns each stray byte into U+FFFD, so the file could no longer
// be opened. These two keep every byte: a byte that is not part of valid UTF-8 is held in
// the text as the lone code unit U+DC80..U+DCFF, and is given back as that byte.

#include <QString>
#include <string>

namespace platform {

// The text of the name `bytes`: valid UTF-8 decoded, every other byte b held as U+DC00 + b.
QString DecodeFileName(const std::string& bytes);

// The bytes of a name made by DecodeFileName (or any text): the held bytes as they were,
// the rest as UTF-8.
std::string EncodeFileName(const QString& name);

} // namespace platform
