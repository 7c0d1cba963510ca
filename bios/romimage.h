#pragma once
// What the program itself checks of the BIOS images the outside tools leave behind: that a
// saved image is a whole Award image whose modules all check, where its full-screen logo
// is, and that an edited image differs from the saved one only by its logo. The image
// library of the outside tools (award_rom) does the reading; this is the one place of the
// program that uses it.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rom {

using Bytes = std::vector<std::uint8_t>;

// Flash chips are at most this large; larger files are refused unread.
inline constexpr std::size_t kMaxChipBytes = 1024 * 1024;

// Reads a whole image file (at most kMaxChipBytes).
bool ReadImageFile(const std::string& path, Bytes& out, QString& error);

// An Award image whose module chain reads and whose every checksum holds.
bool CheckImage(const Bytes& image, QString& why);

enum class LogoState { None, Present, Broken };

// The full-screen logo module of a checked or unchecked image: its unpacked data when
// Present; `why` says what is wrong when Broken (not an image, or a logo that does not
// unpack).
LogoState FindLogo(const Bytes& image, Bytes* data, QString* why);

// True when `edited` is `saved` with the logo replaced by `newLogo` (or, when `newLogo` is
// null, with no logo): the same size, every module other than the logo as it was and in
// the same order, and every byte outside the chain's space unchanged except the area
// checksum the editor refreshes. Otherwise false with what differs.
bool CheckEdit(const Bytes& saved, const Bytes& edited, const Bytes* newLogo, QString& why);

// The first offset at which two images differ (a shorter one differs at its end).
std::optional<std::size_t> FirstDifference(const Bytes& a, const Bytes& b);

} // namespace rom
