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

// What a chip's or a file's bytes are: a sound image, not an Award image the tools read at
// all (another layout, a failed read, any other file), or an Award image whose chain reads
// but whose modules or checksums do not check: a damaged BIOS, never to be edited.
enum class ImageState { Sound, NotAward, Damaged };
ImageState JudgeImage(const Bytes& image, QString& why);

enum class LogoState { None, Present, Broken };

// What module 0x4000 holds, told by its first bytes: a Windows BMP or an AWBM picture (a
// full-screen logo of a form BIOSes show), a picture of another form (the board's own
// badge, never taken for a logo), or nothing.
enum class HeldForm { None, Bmp, Awbm, Other };
HeldForm HeldLogoForm(const Bytes& image);

// The full-screen logo module of a checked or unchecked image: its unpacked data when
// Present; `why` says what is wrong when Broken (not an image, or a logo that does not
// unpack).
LogoState FindLogo(const Bytes& image, Bytes* data, QString* why);

// The modules of the two logos: the full-screen logo and the small EPA logo at the top
// right of the power-on screen.
inline constexpr std::uint16_t kFullScreenLogoModule = 0x4000;
inline constexpr std::uint16_t kEpaLogoModule = 0x4002;

// True when `edited` is `saved` with the logo module `module` holding `newLogo` (or, when
// `newLogo` is null, with no such module): the same size, every other module as it was and
// in the same order, and every byte outside the chain's space unchanged except the area
// checksum the editor refreshes. Otherwise false with what differs.
bool CheckEdit(const Bytes& saved, const Bytes& edited, const Bytes* newLogo, QString& why,
               std::uint16_t module = kFullScreenLogoModule);

// The EPA logo an image holds (module 4002h), as the editor reads it.
struct HeldEpa {
    bool present = false;  // the image has module 4002h
    bool readable = false; // of the cell or the AWBM form; one of neither is left alone
    QString description;   // "cell form, 17 x 6 cells (136 x 84)", "AWBM 136 x 84", "neither
                           // form (...), left alone" or "none"
    int width = 0;         // the picture's size, when readable
    int height = 0;
    Bytes data;            // the module's unpacked data, when it unpacks
};
HeldEpa HeldEpaLogo(const Bytes& image);

// The data the editor stores in module 4002h of `saved` for the BMP `bitmap`: the form and
// size the module holds now (award::EpaModuleData). False with the reason: no EPA logo, one
// of neither form, or a picture that does not suit it (its size, a cell of three colours).
bool EditorEpaData(const Bytes& saved, const Bytes& bitmap, Bytes& data, QString& why);

// The logo module data the ROM image editor stores for `bitmap` in `saved`: the form
// resolved as the editor resolves it (LOGO_FORMAT of Board.ini in `programDir`, `auto` read
// from the image) and the picture in that form, by the editor's own conversion. False with
// the reason when the editor would not take the picture.
bool EditorLogoData(const Bytes& saved, const Bytes& bitmap, const std::string& programDir,
                    Bytes& data, QString& why);

// The warning that applies when the logo goes into `image` in the form Board.ini in
// `programDir` names: an explicit LOGO_FORMAT=BMP on an image that carries the AWBM sign.
// Empty when none applies, or when the image or Board.ini cannot be read (their own checks
// say so elsewhere).
QString LogoFormWarning(const Bytes& image, const std::string& programDir);

// The board's own warning: LogoFormWarning for sample.bin of `programDir`.
QString BoardLogoFormWarning(const std::string& programDir);

// A logo measured against an image file instead of the board: the bytes of chain space the
// editor uses for it, in the form it would store, and the room the image has for a logo.
struct ImageLogoFit {
    bool measured = false;
    std::size_t cost = 0;
    std::size_t room = 0;
    bool fits = false;
    QString reason; // why it cannot be measured, or why it does not fit
};
ImageLogoFit MeasureLogoInImage(const Bytes& image, const Bytes& bitmap,
                                const std::string& programDir);

// The same for the EPA logo: the module the editor would store for `bitmap` in the image's
// EPA logo (award::EpaCost) against the room the image has for it (award::EpaRoom).
ImageLogoFit MeasureEpaInImage(const Bytes& image, const Bytes& bitmap);

// Whether a BIOS image is the one the board description in `programDir` was set up for
// (Board.ini's record of it, written by setup).
enum class BiosMatch {
    Same,      // the record names this BIOS
    NotSetUp,  // Board.ini holds no record: the program was never set up for a BIOS
    Other,     // the record names another BIOS
    Unread,    // the image or Board.ini cannot be read (their own checks say why)
};
struct BiosCheck {
    BiosMatch match = BiosMatch::Unread;
    QString setUpFor;   // the recorded BIOS, for a person ("the BIOS 08/07/2001-... (...)")
    QString image;      // the BIOS of the image, the same way
    // Whether the image's BIOS shows a full-screen logo: it holds one of a form a BIOS shows
    // (BMP or AWBM) or carries the AWBM sign, or the record of this very BIOS says setup
    // found that it shows one (a Windows BMP board whose logo was taken out).
    bool showsLogo = false;
    QString noLogoReason; // why it shows none, when it does not
    QString message;      // for NotSetUp and Other: what is wrong and what to do
};
BiosCheck CheckSetUpBios(const Bytes& image, const std::string& programDir);

// The same for two images: whether `copy` is the BIOS of `chip` (a restore of a copy of
// the board's own BIOS), by the same record. Empty when they are the same BIOS; otherwise
// the sentence that names both.
QString CompareBioses(const Bytes& copy, const QString& copyName, const Bytes& reference,
                      const QString& referenceName);

// The sentence that names Set Up, for every face.
inline constexpr const char* kSetUpAdvice =
    "Set the program up for the BIOS on the chip first: System > Set Up for This Board in the "
    "window, or `bootcrest setup` on the command line.";

// Whether the BIOS of `image` draws a full-screen AWBM logo in the 16 standard colours, index
// for index, rather than in the picture's own palette (award::ReadLogoPalette). False for an
// image that cannot be read or whose BIOS shows no AWBM logo.
bool DrawsStandardColours(const Bytes& image);

// The first offset at which two images differ (a shorter one differs at its end).
std::optional<std::size_t> FirstDifference(const Bytes& a, const Bytes& b);

} // namespace rom
