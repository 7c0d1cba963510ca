/*
 * Reads the BIOS's full-screen logo and its small EPA logo out of a chip image, describes them,
 * writes them out as BMP or PNG files, and lists and checks the saved chip copies in the backup
 * folder. LogoOfImage is the common path. It reads the EPA logo with EpaOfImage, finds the logo
 * module, and decodes it with DecodeLogoPicture into a LogoPicture that holds both the module's
 * bytes and a drawn QImage. ReadChipLogo feeds it a freshly saved chip image, and ListBackups
 * feeds it each backup file. The save functions then work from the LogoPicture or EpaPicture those
 * calls filled.
 */
#include "bios/chiplogo.h"
#include "platform/filename.h"
#include "platform/programdir.h"

#include "bios/backupstore.h"
#include "bios/biospipeline.h"
#include "bios/toolrunner.h"
#include "bitmap/awbmrender.h"
#include "bitmap/dibrender.h"
#include "bitmap/packeddib.h"

#include "awbm.h"
#include "fileio.h"
#include "logopalette.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

namespace {

// A BMP file opens with a 14-byte file header, and the DIB functions below take the bytes after
// it.
constexpr std::size_t kBmpFileHeader = 14;

bool StartsWith(const rom::Bytes& data, const char* text)
{
    const std::size_t n = std::strlen(text);
    // The size test comes first so a short buffer is never read past its end; two bytes, for
    // example, never match "AWBM".
    return data.size() >= n && std::equal(text, text + n, data.begin());
}

// A little-endian 16-bit value at `at`: the bytes 0x80 0x02 give 0x0280 = 640. The caller must
// keep `at + 1` inside `d`.
unsigned U16(const rom::Bytes& d, std::size_t at) { return d[at] | (d[at + 1] << 8); }

} // namespace

bool DecodeLogoPicture(const rom::Bytes& data, LogoPicture& out, QString& why, bool standardColours)
{
    // Clears any earlier picture so a failed decode leaves no stale fields; the raw bytes are kept
    // even when drawing fails.
    out = LogoPicture{};
    out.data = data;
    // The data must be longer than the file header so the DIB is at least one byte.
    if (StartsWith(data, "BM") && data.size() > kBmpFileHeader) {
        const PackedDib dib{data.data() + kBmpFileHeader, data.size() - kBmpFileHeader};
        const DibSize size = DibDimensions(dib);
        out.format = QStringLiteral("Windows BMP");
        out.width = static_cast<int>(size.width);
        // A DIB's height is negative for a top-down picture, so its magnitude is the row count.
        out.height = static_cast<int>(std::abs(static_cast<long long>(size.height)));
        const int bits = DibBitCount(dib);
        // Only palette depths give a colour count: 4 bits gives 16 and 8 bits gives 256, while
        // 16-, 24- or 32-bit pictures give 0, which DescribeLogo leaves out.
        out.colours = bits > 0 && bits <= 8 ? 1 << bits : 0;
        // An undrawable DIB leaves `image` null, and the next check turns that into a failure.
        if (IsDrawableDib(dib))
            out.image = DibToImage(dib);
        if (out.image.isNull()) {
            why = QStringLiteral("the logo is a Windows BMP that cannot be drawn");
            return false;
        }
        return true;
    }
    // Eight bytes cover the signature and the width and height words read below; AwbmToImage
    // judges the rest of the picture.
    if (StartsWith(data, "AWBM") && data.size() >= 8) {
        out.format = QStringLiteral("AWBM");
        out.width = static_cast<int>(U16(data, 4));
        out.height = static_cast<int>(U16(data, 6));
        // An AWBM picture is counted as 16 colours whatever its header holds.
        out.colours = 16;
        out.standardColours = standardColours;
        const QByteArray bytes(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
        QString error;
        out.image = AwbmToImage(bytes, &error, standardColours);
        if (out.image.isNull()) {
            why = QStringLiteral("the logo is an AWBM picture that cannot be drawn (%1)").arg(error);
            return false;
        }
        return true;
    }
    why = QStringLiteral("the logo is neither a Windows BMP nor an AWBM picture");
    return false;
}

QString DescribeLogo(const LogoPicture& picture)
{
    QString text = QStringLiteral("%1, %2 x %3").arg(picture.format).arg(picture.width).arg(picture.height);
    if (picture.colours > 0)
        text += picture.standardColours ? QStringLiteral(", %1 standard colours").arg(picture.colours)
                                        : QStringLiteral(", %1 colours").arg(picture.colours);
    // The English locale groups digits with commas, so 153654 bytes reads "153,654 bytes" whatever
    // the system's locale.
    text += QStringLiteral(", %1 bytes").arg(QLocale(QLocale::English).toString(static_cast<qlonglong>(picture.data.size())));
    return text;
}

namespace {

// The picture as the board draws it: each pixel its palette entry's colour.
QImage IndexedPictureImage(const award::IndexedPicture& picture)
{
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    for (int y = 0; y < picture.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t index = picture.At(x, y);
            // An index past the palette's end is drawn black instead of being read out of range.
            if (index < picture.palette.size()) {
                const award::Rgb& c = picture.palette[index];
                line[x] = qRgb(c[0], c[1], c[2]);
            } else {
                line[x] = qRgb(0, 0, 0);
            }
        }
    }
    return image;
}

bool HasBmpOrPngSuffix(const QString& path, QString& suffix, QString& why)
{
    // The suffix is lower-cased, so "LOGO.PNG" passes as "png".
    suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("bmp") || suffix == QLatin1String("png"))
        return true;
    why = QStringLiteral("the name must end in .bmp or .png");
    return false;
}

// Writes a saved picture through the program's one file writer.
bool WritePictureFile(const QString& path, const award::Bytes& bytes, QString& why)
{
    std::string error;
    if (!award::ReplaceFile(platform::EncodeFileName(path), bytes, error)) {
        why = QString::fromStdString(error);
        return false;
    }
    return true;
}

// The picture as a file of `format` ("PNG" or "BMP") in memory.
bool EncodePicture(const QImage& image, const char* format, award::Bytes& bytes)
{
    QByteArray encoded;
    QBuffer buffer(&encoded);
    // A null image or a failed encode returns false and leaves `bytes` untouched.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format))
        return false;
    bytes.assign(encoded.begin(), encoded.end());
    return true;
}

} // namespace

EpaPicture EpaOfImage(const rom::Bytes& image)
{
    EpaPicture epa;
    award::ImageInfo info;
    std::string error;
    // An image whose modules do not read keeps the default NotRead state with an empty
    // description.
    if (!award::ReadImage(image, info, error))
        return epa;
    award::EpaFindings found = award::ReadEpaLogo(image, info);
    epa.description = QString::fromStdString(found.Description());
    if (!found.header) {
        epa.state = EpaFound::None;
    } else if (!found.logo) {
        epa.state = EpaFound::OtherForm;
    } else {
        epa.state = EpaFound::Found;
        // The drawing must come before the move, because moving leaves found.logo's contents in a
        // moved-from state.
        epa.image = IndexedPictureImage(found.logo->picture);
        epa.logo = std::move(found.logo);
    }
    return epa;
}

QString EpaLogoText(const EpaPicture& epa)
{
    switch (epa.state) {
    case EpaFound::NotRead:
        return {};
    case EpaFound::None:
        return QStringLiteral("No EPA logo.");
    case EpaFound::Found:
    case EpaFound::OtherForm:
        break;
    }
    // Found and OtherForm share one line; the description itself names the form, or the reason for
    // neither.
    return QStringLiteral("EPA logo: %1").arg(epa.description);
}

bool SaveEpaPicture(const EpaPicture& epa, const QString& path, QString& why)
{
    QString suffix;
    // The name is checked before the logo's state, so a bad name is reported even when there is no
    // logo.
    if (!HasBmpOrPngSuffix(path, suffix, why))
        return false;
    switch (epa.state) {
    case EpaFound::NotRead:
        why = QStringLiteral("the BIOS could not be read");
        return false;
    case EpaFound::None:
        why = QStringLiteral("the BIOS holds no EPA logo");
        return false;
    case EpaFound::OtherForm:
        why = QStringLiteral("the BIOS's EPA logo is of %1").arg(epa.description);
        return false;
    case EpaFound::Found:
        break;
    }
    award::Bytes bytes;
    if (suffix == QLatin1String("bmp")) {
        // A .bmp is built by EpaLogoBmp from the decoded module, not from the drawn image, so it
        // keeps the board's own form and palette.
        bytes = award::EpaLogoBmp(*epa.logo);
    } else if (!EncodePicture(epa.image, "PNG", bytes)) {
        why = QStringLiteral("the picture cannot be made into a PNG");
        return false;
    }
    return WritePictureFile(path, bytes, why);
}

ChipLogo LogoOfImage(const rom::Bytes& image)
{
    ChipLogo logo;
    // The EPA logo is read first so that every return below carries it, even when there is no
    // full-screen logo.
    logo.epa = EpaOfImage(image);
    rom::Bytes data;
    QString why;
    switch (rom::FindLogo(image, &data, &why)) {
    case rom::LogoState::None:
        logo.state = LogoFound::None;
        return logo;
    // Broken keeps the default Failed state; only the message is set.
    case rom::LogoState::Broken:
        logo.message = QStringLiteral("The BIOS image cannot be read: %1.").arg(why);
        return logo;
    case rom::LogoState::Present:
        break;
    }
    // A module of another form is reported as no logo and is not decoded.
    if (rom::HeldLogoForm(image) == rom::HeldForm::Other) {
        logo.state = LogoFound::None;
        logo.otherForm = true;
        return logo;
    }
    // The BIOS's own colour rule is passed on so that an AWBM logo is drawn as the board shows it.
    if (!DecodeLogoPicture(data, logo.picture, why, rom::DrawsStandardColours(image))) {
        logo.message = QStringLiteral("The BIOS holds a full-screen logo, but %1.").arg(why);
        return logo;
    }
    logo.state = LogoFound::Found;
    return logo;
}

ChipLogo ReadChipLogo(CPipelineObserver* observer, const std::function<bool()>& stopRequested)
{
    ChipLogo logo;
    // The folder and the chip.bin inside it are removed when `dir` leaves scope; by then the image
    // is in memory.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        logo.message = QStringLiteral("Cannot make a private folder for the saved BIOS: %1.")
                           .arg(dir.errorString());
        return logo;
    }
    rom::Bytes image;
    QString why;
    if (!SaveChip(dir.filePath(QStringLiteral("chip.bin")).toStdString(), image, why, observer,
                  kStepSave, stopRequested, true, &logo.damaged)) {
        // A cancel is recognised only after the save has failed, and an empty stopRequested counts
        // as no cancel. The damaged message capitalises the first letter of why, so "the chip …"
        // becomes "The chip …, so its logo cannot be shown."
        logo.cancelled = stopRequested && stopRequested();
        if (logo.cancelled)
            logo.message = QStringLiteral("Cancelled; the BIOS was not read.");
        else if (logo.damaged)
            logo.message = why.left(1).toUpper() + why.mid(1) +
                           QStringLiteral(", so its logo cannot be shown.");
        else
            logo.message = QStringLiteral("Saving the BIOS failed: %1.").arg(why);
        return logo;
    }
    // On success the result is built afresh by LogoOfImage, so every field comes from the image.
    return LogoOfImage(image);
}

namespace {

// An AWBM logo as the 16-colour BMP of the board's own logo form: 640 x 464 (a 640 x 480
// picture without the rows under the BIOS's bottom text line), with the colours the board
// draws as its palette.
bool AwbmLogoBmp(const LogoPicture& picture, rom::Bytes& bmp, QString& why)
{
    award::AwbmPicture awbm;
    std::string error;
    // The module's bytes are decoded again instead of using the drawn image, so the BMP keeps the
    // picture's own indices.
    if (!award::DecodeAwbm(picture.data, awbm, error)) {
        why = QString::fromStdString(error);
        return false;
    }
    // Standard colours replace the palette entry for entry, and the shift scales each 0–255
    // component to 0–63, so 255 becomes 63.
    if (picture.standardColours)
        for (std::size_t c = 0; c < awbm.palette.size(); ++c)
            for (std::size_t k = 0; k < 3; ++k)
                awbm.palette[c][k] = static_cast<std::uint8_t>(award::kStandardColours[c][k] >> 2);
    // The BIOS writes its bottom text line over rows 464 to 479 while the logo shows, so
    // the logo it takes is 640 x 464: those rows are left off.
    if (awbm.width == 640 && awbm.height == 480) {
        // Only an exact 640 x 480 picture is cut, and resizing keeps the first 296,960 (640 x 464)
        // pixel entries; a picture of any other size is written whole.
        awbm.height = 464;
        awbm.pixels.resize(640u * 464u);
    }
    bmp = award::AwbmToBmp(awbm);
    return true;
}

} // namespace

bool SaveLogoPicture(const LogoPicture& picture, const QString& path, QString& why)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool bmp = suffix == QLatin1String("bmp");
    // A .bmp of either known format is written from the module's bytes, so it keeps the board's
    // form; every other case goes on to encode the drawn image.
    if (bmp && (picture.format == QLatin1String("Windows BMP") || picture.format == QLatin1String("AWBM"))) {
        rom::Bytes bytes = picture.data;
        // `bytes` starts as the module data, and an AWBM picture replaces it with the converted
        // BMP; a Windows BMP is written unchanged.
        if (picture.format == QLatin1String("AWBM") && !AwbmLogoBmp(picture, bytes, why))
            return false;
        return WritePictureFile(path, bytes, why);
    }
    // Reached only for a name other than .bmp, or for a .bmp of a format other than the two known
    // ones.
    if (suffix != QLatin1String("bmp") && suffix != QLatin1String("png")) {
        why = QStringLiteral("the name must end in .bmp or .png");
        return false;
    }
    // A picture whose decode failed has a null image and cannot be encoded.
    if (picture.image.isNull()) {
        why = QStringLiteral("this %1 picture cannot be drawn here").arg(picture.format);
        return false;
    }
    award::Bytes bytes;
    if (!EncodePicture(picture.image, suffix == QLatin1String("png") ? "PNG" : "BMP", bytes)) {
        why = QStringLiteral("the picture cannot be made into a %1").arg(suffix.toUpper());
        return false;
    }
    return WritePictureFile(path, bytes, why);
}

std::vector<BackupEntry> ListBackups()
{
    std::vector<BackupEntry> out;
    const QDir dir(QString::fromStdString(BackupDir()));
    // Only plain files matching *.bin are listed, and each one is read and decoded here.
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.bin")}, QDir::Files)) {
        BackupEntry e;
        e.path = info.absoluteFilePath().toStdString();
        e.name = info.fileName();
        e.date = info.lastModified();
        e.size = info.size();
        e.note = ReadBackupNote(e.path);
        rom::Bytes image;
        QString why;
        // An unreadable file keeps the default Failed state, with the read error as its message.
        if (!rom::ReadImageFile(e.path, image, why))
            e.logo.message = why;
        else
            e.logo = LogoOfImage(image);
        out.push_back(std::move(e));
    }
    // Oldest first by modification time; equal times fall back to name order.
    std::stable_sort(out.begin(), out.end(), [](const BackupEntry& a, const BackupEntry& b) {
        return a.date != b.date ? a.date < b.date : a.name < b.name;
    });
    return out;
}

bool CheckBackupForChip(const std::string& path, QString& why)
{
    rom::Bytes image;
    QString error;
    if (!rom::ReadImageFile(path, image, error)) {
        why = QStringLiteral("it cannot be read (%1)").arg(error);
        return false;
    }
    // Reading is not enough: the image must also pass CheckImage.
    if (!rom::CheckImage(image, error)) {
        why = QStringLiteral("it is not a whole Award BIOS image (%1)").arg(error);
        return false;
    }
    rom::Bytes chip;
    // The size rule applies only when sample.bin reads and is non-empty, and without it any size
    // passes; a 131072-byte backup against a 262144-byte sample.bin is refused.
    if (rom::ReadImageFile(platform::StateDir(platform::StateKind::Data) + "/sample.bin", chip, error) && !chip.empty() &&
        chip.size() != image.size()) {
        why = QStringLiteral("it is %1 bytes long and this board's chip %2 bytes")
                  .arg(image.size())
                  .arg(chip.size());
        return false;
    }
    return true;
}

QString NoLogoText(const ChipLogo& logo)
{
    // otherForm is set only by LogoOfImage, when the logo module holds a picture of another form.
    return logo.otherForm ? QStringLiteral("The BIOS holds no full-screen logo; in the logo's place it keeps a "
                                           "small picture of another form, the board's own, which is left alone.")
                          : QStringLiteral("The BIOS holds no full-screen logo.");
}
