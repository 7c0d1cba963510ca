#pragma once
// The logos the BIOS holds now (the full-screen logo and the small EPA logo at the top right
// of the power-on screen), and the saved copies of the chip: reading the logos out of an
// image, describing and saving them, listing the backups and checking one before it is
// programmed back. Plain functions shared by the windows and the command line.

#include "bios/pipelineengine.h"

#include "epalogo.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <optional>
#include <vector>

// A logo picture as the logo module holds it.
struct LogoPicture {
    QString format;  // "Windows BMP" or "AWBM"
    int width = 0;
    int height = 0;
    int colours = 0; // 0 when not known
    // An AWBM picture of a BIOS that draws it in the 16 standard colours, index for index:
    // `image` shows those, not the picture's own palette.
    bool standardColours = false;
    QImage image;    // the picture, in the colours the board draws
    rom::Bytes data; // the module's bytes
};

// Decodes the logo module's data: a Windows BMP or an AWBM picture, each drawn by the
// program's own renderer (an AWBM picture in the standard colours when `standardColours`).
// False with a reason for anything else.
bool DecodeLogoPicture(const rom::Bytes& data, LogoPicture& out, QString& why,
                       bool standardColours = false);

// "Windows BMP, 640 x 480, 256 colours, 153,654 bytes"; "16 standard colours" for an AWBM
// picture the board draws in those.
QString DescribeLogo(const LogoPicture& picture);

enum class LogoFound { Found, None, Failed };

// What the BIOS holds as its EPA logo (module 4002h): not known (the image could not be
// read), no such module, a picture of the cell or the AWBM form, or a module of neither
// form, which is named and left alone.
enum class EpaFound { NotRead, None, Found, OtherForm };

struct EpaPicture {
    EpaFound state = EpaFound::NotRead;
    std::optional<award::EpaLogo> logo; // Found: the decoded logo and its module data
    // award::EpaFindings::Description(): "cell form, 17 x 6 cells (136 x 84)", "AWBM 136 x
    // 84", "neither form (REASON), left alone" or "none"; empty when NotRead.
    QString description;
    QImage image; // Found: the picture at its own size, in the colours the board draws it
};

// The EPA logo of an image in memory; NotRead when the image's module chain does not read.
EpaPicture EpaOfImage(const rom::Bytes& image);

// One line for the EPA logo: "EPA logo: cell form, 17 x 6 cells (136 x 84)", "EPA logo:
// neither form (REASON), left alone", "No EPA logo."; empty when NotRead.
QString EpaLogoText(const EpaPicture& epa);

// Writes the EPA logo to `path`: a ".bmp" name gets the board's own form, a 4-bit BMP of
// the picture in its palette (the 16 text-mode colours for the cell form), which the EPA
// logo's module conversion takes back to the same module data; a ".png" name a PNG of what
// the board shows. False with a reason otherwise, or when the BIOS holds no EPA logo of
// either form.
bool SaveEpaPicture(const EpaPicture& epa, const QString& path, QString& why);

struct ChipLogo {
    LogoFound state = LogoFound::Failed;
    LogoPicture picture;
    QString message; // why not, when Failed
    // None, but module 4000h holds a picture of another form: the board's own, no logo.
    bool otherForm = false;
    bool damaged = false;   // Failed because the BIOS on the chip looks damaged
    bool cancelled = false; // Failed because the read was cancelled
    EpaPicture epa;         // the small logo beside it; NotRead when the image was not read
};

// What a BIOS without a full-screen logo is told as.
QString NoLogoText(const ChipLogo& logo);

// The logos of an image already in memory, in the colours its BIOS draws them in.
ChipLogo LogoOfImage(const rom::Bytes& image);

// Saves the chip with the flash utility into a private file and finds its logo. The save has
// the flash utility's limit; `stopRequested` ends it early (a cancel).
ChipLogo ReadChipLogo(CPipelineObserver* observer = nullptr,
                      const std::function<bool()>& stopRequested = {});

// Writes the picture to `path`: a ".bmp" name gets a logo in the board's own form, which the
// logo check takes for that board (the module's own bytes when it holds a Windows BMP; for
// an AWBM picture a 16-colour BMP of 640 x 464, the rows the BIOS's bottom text line covers
// left off a 640 x 480 one, in the colours the board draws); a ".png" name a PNG of what the
// board shows. False with a reason otherwise.
bool SaveLogoPicture(const LogoPicture& picture, const QString& path, QString& why);

// One saved copy of the chip in the backup folder.
struct BackupEntry {
    std::string path;
    QString name;
    QDateTime date; // when it was written
    qint64 size = 0;
    ChipLogo logo;  // Found, None, or Failed when the file is not a good image
    QString note;   // what it was taken before (ReadBackupNote); empty when not recorded
};

// Every "*.bin" of the backup folder, oldest first (then by name).
std::vector<BackupEntry> ListBackups();

// Whether `path` may be programmed into this board's chip: a whole Award image whose
// modules check, as large as the chip (known from the last save, sample.bin). False with
// the reason otherwise.
bool CheckBackupForChip(const std::string& path, QString& why);
