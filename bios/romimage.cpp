/*
 * Answers questions about a BIOS image for the Qt side by wrapping the award library. Nearly every
 * function parses the bytes with award::ReadImage into an ImageInfo, then asks one thing: does it
 * verify, which logo does it hold, did an edit change only what it should, how much room does a
 * new logo take, which BIOS is it. award reports errors as std::string, and these are copied into
 * the caller's QString reason. No state is kept: each call parses the image again. The full-screen
 * logo's form comes from LOGO_FORMAT in programDir's Board.ini, resolved against the image.
 */
#include "bios/romimage.h"

#include "awardrom.h"
#include "biosrecord.h"
#include "boardini.h"
#include "epalogo.h"
#include "fileio.h"
#include "logopalette.h"

#include <QLocale>

namespace rom {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// VerifyImage runs only when ReadImage succeeded, so why holds the error of whichever step failed
// first.
bool ReadChecked(const Bytes& image, award::ImageInfo& info, QString& why)
{
    std::string error;
    if (!award::ReadImage(image, info, error) || !award::VerifyImage(image, info, error)) {
        why = Q(error);
        return false;
    }
    return true;
}

// The chain's modules other than `module`, in their order.
std::vector<award::Bytes> OtherModules(const Bytes& image, const award::ImageInfo& info, std::uint16_t module)
{
    std::vector<award::Bytes> out;
    const std::vector<award::Bytes> all = award::ChainModules(image, info);
    // ChainModules' i-th entry is paired with info.modules[i], and the loop stops at the shorter
    // of the two. Every module whose id equals `module` is skipped, not just the first.
    for (std::size_t i = 0; i < all.size() && i < info.modules.size(); ++i)
        if (info.modules[i].header.id != module)
            out.push_back(all[i]);
    return out;
}

// The unpacked data of the chain's module `module`: nullopt when there is none, or when it
// does not unpack.
std::optional<Bytes> ModuleData(const Bytes& image, const award::ImageInfo& info, std::uint16_t module)
{
    const award::ChainModule* found = info.Find(module);
    Bytes data;
    std::string error;
    // A missing module and one that fails to unpack both give nullopt, so callers cannot tell them
    // apart.
    if (!found || !award::UnpackModule(image, found->header, data, error))
        return std::nullopt;
    return data;
}

// The form the editor puts a logo into `image` in, from LOGO_FORMAT of Board.ini in
// `programDir` (BMP when it names none), as the editor itself reads it.
bool EditorLogoForm(const Bytes& image, const award::ImageInfo& info, const std::string& programDir,
                    award::LogoForm& form, QString& why)
{
    award::LogoFormat format = award::LogoFormat::Bmp;
    std::string error;
    // The format named in Board.ini is resolved against the image into the concrete form the new
    // module is packed in. Either step failing leaves form unusable and sets why.
    if (!award::BoardLogoFormat(programDir, format, error) ||
        !award::ResolveLogoForm(format, image, info, form, error)) {
        why = Q(error);
        return false;
    }
    return true;
}

} // namespace

bool ReadImageFile(const std::string& path, Bytes& out, QString& error)
{
    std::string why;
    // kMaxChipBytes is passed to ReadWholeFile as its size limit.
    if (!award::ReadWholeFile(path, out, why, kMaxChipBytes)) {
        error = Q(why);
        return false;
    }
    return true;
}

bool CheckImage(const Bytes& image, QString& why)
{
    // The empty case is caught first so the reason reads plainly, rather than being whatever
    // ReadImage reports for zero bytes.
    if (image.empty()) {
        why = QStringLiteral("the file is empty");
        return false;
    }
    award::ImageInfo info;
    return ReadChecked(image, info, why);
}

// Three outcomes, unlike CheckImage's yes or no: empty or unparsable gives NotAward, parsable but
// failing VerifyImage gives Damaged, and anything else gives Sound.
ImageState JudgeImage(const Bytes& image, QString& why)
{
    award::ImageInfo info;
    std::string error;
    if (image.empty()) {
        why = QStringLiteral("the file is empty");
        return ImageState::NotAward;
    }
    if (!award::ReadImage(image, info, error)) {
        why = Q(error);
        return ImageState::NotAward;
    }
    if (!award::VerifyImage(image, info, error)) {
        why = Q(error);
        return ImageState::Damaged;
    }
    return ImageState::Sound;
}

// An image that does not parse counts as Broken, not None. *data is written only for Present. Both
// pointers may be null when the caller needs just the state.
LogoState FindLogo(const Bytes& image, Bytes* data, QString* why)
{
    award::ImageInfo info;
    std::string error;
    if (!award::ReadImage(image, info, error)) {
        if (why)
            *why = Q(error);
        return LogoState::Broken;
    }
    const award::ChainModule* logo = info.Find(award::kLogoId);
    if (!logo)
        return LogoState::None;
    award::Bytes unpacked;
    if (!award::UnpackModule(image, logo->header, unpacked, error)) {
        if (why)
            *why = Q(error);
        return LogoState::Broken;
    }
    if (data)
        *data = std::move(unpacked);
    return LogoState::Present;
}

HeldForm HeldLogoForm(const Bytes& image)
{
    award::ImageInfo info;
    std::string error;
    // An image that does not parse reports None, the same as one that holds no logo.
    if (!award::ReadImage(image, info, error))
        return HeldForm::None;
    switch (award::HeldLogoKind(image, info)) {
    case award::HeldLogo::None: return HeldForm::None;
    case award::HeldLogo::Bmp: return HeldForm::Bmp;
    case award::HeldLogo::Awbm: return HeldForm::Awbm;
    case award::HeldLogo::Other: return HeldForm::Other;
    }
    // Reached only for a value outside the four named HeldLogo cases.
    return HeldForm::None;
}

// Accepts an edited image only when it is the same length as the saved one, both verify, `module`
// holds exactly newLogo (or is gone when newLogo is null), the chain's bounds and other modules
// are unchanged, and every byte outside the chain is equal apart from the area checksum.
bool CheckEdit(const Bytes& saved, const Bytes& edited, const Bytes* newLogo, QString& why,
               std::uint16_t module)
{
    if (edited.size() != saved.size()) {
        why = QStringLiteral("it is %1 bytes long instead of %2").arg(edited.size()).arg(saved.size());
        return false;
    }
    award::ImageInfo before, after;
    QString reason;
    if (!ReadChecked(saved, before, reason)) {
        why = QStringLiteral("the saved image does not check: %1").arg(reason);
        return false;
    }
    if (!ReadChecked(edited, after, reason)) {
        why = QStringLiteral("it does not check: %1").arg(reason);
        return false;
    }
    // epa only changes the wording of the reasons.
    const bool epa = module == kEpaLogoModule;
    const std::optional<Bytes> logo = ModuleData(edited, after, module);
    // logo is nullopt when the module is missing or does not unpack. Nullopt never equals a Bytes
    // value, so either case fails here.
    if (newLogo && logo != *newLogo) {
        why = epa ? QStringLiteral("it does not hold the new EPA logo") : QStringLiteral("it does not hold the new logo");
        return false;
    }
    if (!newLogo && after.Find(module)) {
        why = epa ? QStringLiteral("it still holds an EPA logo") : QStringLiteral("it still holds a full-screen logo");
        return false;
    }
    // The other modules are compared as whole byte vectors in chain order, so reordering them
    // fails too.
    if (after.chainStart != before.chainStart || after.limit != before.limit ||
        OtherModules(edited, after, module) != OtherModules(saved, before, module)) {
        why = QStringLiteral("its other modules changed");
        return false;
    }
    // A byte may differ only inside [chainStart, limit) of the saved image, or in the two bytes of
    // the area checksum. With the checksum at 0x1000, that means 0x1000 and 0x1001.
    for (std::size_t i = 0; i < saved.size(); ++i) {
        const bool inChain = i >= before.chainStart && i < before.limit;
        const bool areaSum = before.CarriesAreaChecksum() && i >= before.areaChecksum->offset &&
                             i < before.areaChecksum->offset + 2;
        if (!inChain && !areaSum && saved[i] != edited[i]) {
            why = QStringLiteral("the byte at offset 0x%1, outside the module chain, changed")
                      .arg(i, 0, 16);
            return false;
        }
    }
    return true;
}

HeldEpa HeldEpaLogo(const Bytes& image)
{
    HeldEpa held;
    award::ImageInfo info;
    std::string error;
    // When the image does not parse, the result has only its description set, and present and
    // readable keep their defaults.
    if (!award::ReadImage(image, info, error)) {
        held.description = QStringLiteral("none");
        return held;
    }
    const award::EpaFindings found = award::ReadEpaLogo(image, info);
    held.present = found.header.has_value();
    // present means a header was found. readable means the logo's form was also decoded, and only
    // then are width and height filled.
    held.readable = found.logo.has_value();
    held.description = Q(found.Description());
    held.data = found.data;
    if (found.logo) {
        held.width = found.logo->picture.width;
        held.height = found.logo->picture.height;
    }
    return held;
}

bool EditorEpaData(const Bytes& saved, const Bytes& bitmap, Bytes& data, QString& why)
{
    award::ImageInfo info;
    std::string error;
    if (!award::ReadImage(saved, info, error)) {
        why = Q(error);
        return false;
    }
    // The new EPA data is built to match the form of the logo already there. That is why a missing
    // header or an undecoded form ends here with a reason, instead of a guessed form being used.
    const award::EpaFindings found = award::ReadEpaLogo(saved, info);
    if (!found.header) {
        why = QStringLiteral("the BIOS holds no EPA logo (module 4002h) to replace");
        return false;
    }
    if (!found.logo) {
        why = QStringLiteral("the BIOS's EPA logo is of a form the program does not read (%1); it is left alone")
                  .arg(Q(found.why));
        return false;
    }
    if (!award::EpaModuleData(bitmap, *found.logo, data, error)) {
        why = Q(error);
        return false;
    }
    return true;
}

bool EditorLogoData(const Bytes& saved, const Bytes& bitmap, const std::string& programDir,
                    Bytes& data, QString& why)
{
    award::ImageInfo info;
    std::string error;
    award::LogoForm form = award::LogoForm::Bmp;
    if (!award::ReadImage(saved, info, error)) {
        why = Q(error);
        return false;
    }
    // The saved image decides the resolved form, so the same bitmap can pack differently for
    // different images.
    if (!EditorLogoForm(saved, info, programDir, form, why))
        return false;
    if (!award::LogoModuleData(bitmap, form, data, error)) {
        why = Q(error);
        return false;
    }
    return true;
}

QString LogoFormWarning(const Bytes& image, const std::string& programDir)
{
    award::ImageInfo info;
    std::string error;
    award::LogoForm form = award::LogoForm::Bmp;
    QString why;
    // Any parse or Board.ini failure yields no warning at all rather than an error. Callers get an
    // empty string either way.
    if (!award::ReadImage(image, info, error) || !EditorLogoForm(image, info, programDir, form, why))
        return {};
    // Only a BMP can need the warning: the image's modules are unpacked for nothing else.
    if (form != award::LogoForm::Bmp)
        return {};
    // The warning compares the form that will be written with the form the image itself carries.
    return Q(award::BmpFormWarning(form, award::ReadLogoForm(image, info)));
}

QString BoardLogoFormWarning(const std::string& programDir)
{
    Bytes sample;
    QString error;
    // A missing or unreadable sample.bin in programDir gives no warning.
    if (!ReadImageFile(programDir + "/sample.bin", sample, error))
        return {};
    return LogoFormWarning(sample, programDir);
}

ImageLogoFit MeasureLogoInImage(const Bytes& image, const Bytes& bitmap, const std::string& programDir)
{
    ImageLogoFit fit;
    award::ImageInfo info;
    std::string error;
    award::LogoFormat format = award::LogoFormat::Bmp;
    if (!award::ReadImage(image, info, error) || !award::BoardLogoFormat(programDir, format, error)) {
        fit.reason = Q(error);
        return fit;
    }
    // A cost of 0 means award could not measure the logo, and error holds why. measured stays
    // false then.
    fit.cost = award::LogoCost(image, bitmap, format, error);
    if (fit.cost == 0) {
        fit.reason = Q(error);
        return fit;
    }
    fit.measured = true;
    fit.room = award::LogoRoom(info); // already at most the 88 KiB real boards take
    // Strictly less: a cost of 50,000 against a room of 50,000 does not fit.
    fit.fits = fit.cost < fit.room;
    award::LogoForm form = award::LogoForm::Bmp;
    // When the form resolves to AWBM and the image draws in the standard colours, a bitmap without
    // the standard palette is refused even when it fits. measured stays true.
    if (award::ResolveLogoForm(format, image, info, form, error) && form == award::LogoForm::Awbm &&
        DrawsStandardColours(image) && !award::BmpHasStandardPalette(bitmap)) {
        fit.fits = false;
        fit.reason = Q(std::string(award::kStandardPaletteText));
        return fit;
    }
    // The numbers are grouped in English, so a cost of 91234 is shown as "91,234".
    if (!fit.fits)
        fit.reason = QStringLiteral("the logo needs %1 bytes of the image's compressed space but "
                                    "less than %2 are free for it")
                         .arg(QLocale(QLocale::English).toString(static_cast<qulonglong>(fit.cost)),
                              QLocale(QLocale::English).toString(static_cast<qulonglong>(fit.room)));
    return fit;
}

ImageLogoFit MeasureEpaInImage(const Bytes& image, const Bytes& bitmap)
{
    ImageLogoFit fit;
    award::ImageInfo info;
    std::string error;
    if (!award::ReadImage(image, info, error)) {
        fit.reason = Q(error);
        return fit;
    }
    // Same rules as MeasureLogoInImage: a cost of 0 means not measured, and it fits only when
    // strictly below the room. No Board.ini is read, and there is no palette check.
    fit.room = award::EpaRoom(info);
    fit.cost = award::EpaCost(image, info, bitmap, error);
    if (fit.cost == 0) {
        fit.reason = Q(error);
        return fit;
    }
    fit.measured = true;
    fit.fits = fit.cost < fit.room;
    if (!fit.fits)
        fit.reason = QStringLiteral("the EPA logo needs %1 bytes of the image's compressed space but less than %2 "
                                    "are free for it")
                         .arg(QLocale(QLocale::English).toString(static_cast<qulonglong>(fit.cost)),
                              QLocale(QLocale::English).toString(static_cast<qulonglong>(fit.room)));
    return fit;
}

bool DrawsStandardColours(const Bytes& image)
{
    award::ImageInfo info;
    std::string error;
    // False when the image does not parse or its logo is not held in AWBM form; only then is the
    // palette read.
    if (!award::ReadImage(image, info, error) || award::ReadLogoForm(image, info).form != award::LogoForm::Awbm)
        return false;
    return award::ReadLogoPalette(image, info).palette == award::LogoPalette::Standard;
}

// Returns the first index where the bytes differ, or the shorter length when one is a prefix of
// the other. For {1,5} and {1,2} that is 1; for {1,2,3} and {1,2} it is 2; equal inputs give
// nullopt.
std::optional<std::size_t> FirstDifference(const Bytes& a, const Bytes& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return i;
    if (a.size() != b.size())
        return n;
    return std::nullopt;
}

namespace {

bool ReadRecord(const Bytes& image, award::BiosRecord& record, award::ImageInfo& info)
{
    std::string error;
    if (!award::ReadImage(image, info, error))
        return false;
    // record is written only after a successful parse, and is left as it was otherwise.
    record = award::RecordBios(image, info);
    return true;
}

} // namespace

BiosCheck CheckSetUpBios(const Bytes& image, const std::string& programDir)
{
    BiosCheck check;
    award::BiosRecord found;
    award::ImageInfo info;
    award::BoardIni board;
    std::string error;
    // An image that does not parse, or a Board.ini that cannot be read, returns the check as
    // default-built, with no description or message.
    if (!ReadRecord(image, found, info) || !award::ReadBoardIni(programDir + "/Board.ini", board, error))
        return check;
    check.image = Q(award::DescribeBios(found));
    const award::LogoFormFindings findings = award::ReadLogoForm(image, info);
    if (!board.bios) {
        check.match = BiosMatch::NotSetUp;
        check.message = QStringLiteral("The program is not set up for this board's BIOS yet (Board.ini "
                                       "holds no record of one), so it cannot tell what the BIOS shows "
                                       "or how much room a logo has. ") +
                        QLatin1String(kSetUpAdvice);
    } else {
        check.setUpFor = Q(award::DescribeBios(*board.bios));
        // Board.ini's record is matched against what the chip holds. Any difference gives Other,
        // with a message naming both.
        if (board.bios->SameBios(found)) {
            check.match = BiosMatch::Same;
        } else {
            check.match = BiosMatch::Other;
            check.message = QStringLiteral("The chip holds %1, but the program was set up for %2. ")
                                .arg(check.image, check.setUpFor) +
                            QLatin1String(kSetUpAdvice);
        }
    }
    // A logo counts as shown when a BMP or AWBM logo is held, when a module carries the AWBM sign,
    // or when Board.ini records a logo for this same BIOS. That last one is trusted only when the
    // match is Same.
    const bool held = findings.held == award::HeldLogo::Bmp || findings.held == award::HeldLogo::Awbm;
    const bool recorded = check.match == BiosMatch::Same && board.biosLogo.has_value();
    check.showsLogo = held || findings.awbmSign || recorded;
    if (!check.showsLogo)
        check.noLogoReason = QStringLiteral("%1 shows no full-screen logo: it holds none, and no module "
                                            "carries the AWBM form that BIOSes which show one carry, so a "
                                            "logo put in would most likely never show")
                                 .arg(check.image);
    return check;
}

QString CompareBioses(const Bytes& copy, const QString& copyName, const Bytes& reference,
                      const QString& referenceName)
{
    award::BiosRecord a, b;
    award::ImageInfo infoA, infoB;
    // An empty string stands for three cases: either image does not parse, or both hold the same
    // BIOS. Only a real difference produces a sentence.
    if (!ReadRecord(copy, a, infoA) || !ReadRecord(reference, b, infoB) || a.SameBios(b))
        return {};
    return QStringLiteral("%1 holds %2, but %3 is %4").arg(copyName, Q(award::DescribeBios(a)), referenceName,
                                                         Q(award::DescribeBios(b)));
}

} // namespace rom
