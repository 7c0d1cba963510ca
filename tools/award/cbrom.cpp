// Cbrom.exe: the ROM image editor. It puts a full-screen logo into an Award BIOS image,
// takes it out again, gives it back as a file, and lists the image's modules:
//
//   Cbrom.exe IMAGE /logo BITMAP          insert BITMAP as the logo (replacing one there)
//   Cbrom.exe IMAGE /logo release         remove the logo
//   Cbrom.exe IMAGE /logo extract FILE    write the logo's picture to FILE
//   Cbrom.exe IMAGE /D                    list the modules, the compressed space and the
//                                         logo form the image tells
//   Cbrom.exe IMAGE /epa BITMAP           put BITMAP into the EPA logo (module 4002h) in
//                                         the form and at the size the image holds
//   Cbrom.exe IMAGE /epa extract FILE     write the EPA logo's picture to FILE as a BMP
//   Cbrom.exe IMAGE /epa restore ORIGINAL put the EPA logo module of the image file
//                                         ORIGINAL back as it is there
//
// The logo goes in in the form the board shows: `/format:BMP`, `/format:AWBM` or
// `/format:auto` anywhere after IMAGE, otherwise LOGO_FORMAT in the program directory's
// Board.ini (the parent of this program's folder), otherwise BMP. `auto` takes the form
// the image tells (award::ReadLogoForm) and refuses an image that tells none.
//
// The image is changed only when the result checks out completely, and then through a
// temporary file and a rename. Every failure is one line on standard error and a non-zero
// exit status.

#include "awardrom.h"
#include "awbm.h"
#include "biosrecord.h"
#include "boardini.h"
#include "epalogo.h"
#include "fileio.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>
#include <strings.h>

namespace {

using award::Bytes;
using award::ByteView;

// Exit status 1 is for every failure reported through Fail. Status 2 is only for a command line
// Usage rejects, so a script can tell a bad command from a failed edit.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Prints the reason as one line prefixed "Cbrom: " on standard error and returns the failure
// status, so every handler can end with `return Fail(...)`.
int Fail(const std::string& text)
{
    std::fprintf(stderr, "Cbrom: %s\n", text.c_str());
    return kExitFailure;
}

// Compares whole words without regard to case, so "/d", "/LOGO" and "Release" are accepted like
// their documented spellings.
bool Is(const char* arg, const char* word)
{
    return ::strcasecmp(arg, word) == 0;
}

// Formats a byte count as five or more hex digits followed by KiB with two decimals; for example
// 4096 gives "01000h (  4.00K)".
std::string SizeText(std::size_t bytes)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%05zXh (%6.2fK)", bytes, static_cast<double>(bytes) / 1024.0);
    return buf;
}

// Labels the listing's Module column by module ID. The tests run in order and the ranges do not
// overlap; any ID none of them matches is "Other".
const char* ModuleKind(std::uint16_t id)
{
    if (id == award::kSystemBiosId)
        return "System BIOS";
    if (id == award::kLogoId)
        return "Full-screen logo";
    if (id == 0x4001)
        return "CPU micro code";
    if (id == award::kEpaLogoId)
        return "EPA logo";
    if (id == award::kAcpiTableId)
        return "ACPI table";
    if (id == 0x4011 || (id >= 0x4020 && id <= 0x4025))
        return "Extra logo";
    if (id >= 0x4080 && id <= 0x4085)
        return "VGA ROM";
    if (id == 0x407F || (id & 0xFF00) == 0x4100)
        return "Extension code";
    return "Other";
}

// Reads the image and checks every module in it; an image that does not check out is
// never edited.
bool LoadImage(const std::string& path, Bytes& image, award::ImageInfo& info, bool verify,
               std::string& error)
{
    // ReadImage only has to parse the structure. The whole-module check runs only when `verify` is
    // set: the list and extract commands pass false so that a damaged image can still be shown,
    // while every editing command passes true.
    if (!award::ReadWholeFile(path, image, error))
        return false;
    std::string why;
    if (!award::ReadImage(image, info, why)) {
        error = path + ": " + why;
        return false;
    }
    if (verify && !award::VerifyImage(image, info, why)) {
        error = path + ": " + why + "; not editing a damaged image";
        return false;
    }
    return true;
}

// Rebuilds the chain with `modules`, checks the result as a board would, and writes it.
bool WriteImage(const std::string& path, Bytes& image, const award::ImageInfo& info,
                const std::vector<Bytes>& modules, std::string& error)
{
    // Every step works on a copy, so the caller's bytes and the file stay as they were when the
    // rebuild, the recheck or the write fails.
    Bytes edited = image;
    if (!award::RewriteChain(edited, info, modules, error)) {
        error = path + ": " + error;
        return false;
    }
    // The rebuilt image is parsed again from scratch and verified as a board would read it, rather
    // than trusting what RewriteChain was asked to do.
    award::ImageInfo check;
    std::string why;
    if (!award::ReadImage(edited, check, why) || !award::VerifyImage(edited, check, why)) {
        error = path + ": the edited image does not check out (" + why + "); left unchanged";
        return false;
    }
    // Only the chain's space and the checksum bytes the image carries may differ.
    for (std::size_t i = 0; i < edited.size(); ++i) {
        // Bytes from chainStart up to but not including limit may change. So may the two bytes at
        // the area checksum's offset, when the image carries one; any other changed byte stops the
        // write.
        const bool chainSpace = i >= info.chainStart && i < info.limit;
        const bool areaSum = info.CarriesAreaChecksum() &&
                             (i == info.areaChecksum->offset || i == info.areaChecksum->offset + 1);
        if (edited[i] != image[i] && !chainSpace && !areaSum) {
            error = path + ": the edit would change a byte outside the module chain; left unchanged";
            return false;
        }
    }
    // An image that carried its compressed-area checksum must still carry one after the rewrite,
    // or the edit is refused.
    if (info.CarriesAreaChecksum() && !check.CarriesAreaChecksum()) {
        error = path + ": the edited image lost its compressed-area checksum; left unchanged";
        return false;
    }
    if (!award::ReplaceFile(path, edited, error))
        return false;
    if (info.CarriesAreaChecksum())
        std::printf("Refreshed the compressed-area checksum at 0x%zX%s.\n", info.areaChecksum->offset,
                    info.areaChecksum->tailCarried ? " and the byte after it" : "");
    // After a successful write, `image` holds exactly the bytes now on disk.
    image.swap(edited);
    return true;
}

// Returns every chain module except those with the full-screen logo ID, in chain order. `bytes`
// adds up each kept module's ChainCost at the position it takes among the kept ones. It relies on
// ChainModules giving one entry per `info.modules` element in the same order, because `k` indexes
// both.
std::vector<Bytes> ModulesWithoutLogo(ByteView image, const award::ImageInfo& info,
                                      std::size_t& bytes)
{
    std::vector<Bytes> all = award::ChainModules(image, info);
    std::vector<Bytes> kept;
    bytes = 0;
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (info.modules[k].header.id == award::kLogoId)
            continue;
        bytes += award::ChainCost(all[k].size(), info.layout, kept.size());
        kept.push_back(std::move(all[k]));
    }
    return kept;
}

// Loads without verifying so that a damaged image can still be listed. Verification runs last, so
// the full listing is printed first and a damaged image still ends with a non-zero status.
int List(const std::string& path)
{
    Bytes image;
    award::ImageInfo info;
    std::string error;
    if (!LoadImage(path, image, info, false, error))
        return Fail(error);
    std::printf("Award BIOS image %s (%zu KiB), module chain at 0x%05zX\n", path.c_str(),
                info.imageSize / 1024, info.chainStart);
    std::printf("Module trailers: %s\n", std::string(award::LayoutName(info.layout)).c_str());
    // With one module, or two where the first has a two-byte trailer, the trailer layout rests on
    // too few modules, and the listing says so.
    if (info.modules.size() == 1 || (info.modules.size() == 2 && info.modules[0].trailerBytes == 2))
        std::printf("  (a short chain: the trailers of modules added later are taken as that layout)\n");
    if (info.modules[0].opaqueTrailer)
        std::printf("  (the first module's second trailer byte is not its sum; kept as it is)\n");
    std::printf("\n");
    std::printf(" No.  Module            ID     Original           Compressed         File name\n");
    std::printf(" ---  ----------------  -----  -----------------  -----------------  ------------\n");
    for (std::size_t k = 0; k < info.modules.size(); ++k) {
        const award::ModuleHeader& h = info.modules[k].header;
        std::string name = h.name;
        if (h.id == award::kLogoId)
            name += std::string(" (") + std::string(award::HeldLogoName(award::HeldLogoKind(image, info))) + ")";
        // Only the EPA module that Find returns is described. Any further 4002h module is listed
        // under its name alone.
        if (h.id == award::kEpaLogoId && &info.modules[k] == info.Find(award::kEpaLogoId)) {
            const award::EpaFindings epa = award::ReadEpaLogo(image, info);
            name += " (" + (epa.logo ? award::EpaDescription(*epa.logo) : std::string("neither form")) + ")";
        }
        std::printf(" %2zu.  %-16s  %04Xh  %s  %s  %s\n", k, ModuleKind(h.id), h.id,
                    SizeText(h.originalSize).c_str(), SizeText(h.compressedSize).c_str(),
                    name.c_str());
    }
    // Modules at fixed offsets outside the chain follow the numbered rows and are shown by offset,
    // since they are no chain entries.
    for (const award::ModuleHeader& h : info.fixedModules)
        std::printf("  at %05zXh %-12s %04Xh  %s  %s  %s\n", h.offset, ModuleKind(h.id), h.id,
                    SizeText(h.originalSize).c_str(), SizeText(h.compressedSize).c_str(),
                    h.name.c_str());
    std::printf("\n");
    // Total is the chain's whole space (limit minus chainStart), and used runs from chainStart to
    // chainEnd. For example, 0x10000 of space with 0xC000 used leaves the remainder FreeSpace
    // reports.
    std::printf("   Total compressed space     = %s\n", SizeText(info.limit - info.chainStart).c_str());
    std::printf("   Used compressed space      = %s\n", SizeText(info.chainEnd - info.chainStart).c_str());
    std::printf("   Remaining compressed space = %s\n", SizeText(info.FreeSpace()).c_str());
    if (info.dataAfterChain)
        std::printf("   The free space ends at 0x%05zX, where data that is not 0xFF begins (the\n"
                    "   decompression text is at 0x%05zX); nothing from there on is overwritten.\n",
                    *info.dataAfterChain, info.decompressionStart);
    std::printf("   Space for a full-screen logo = %s\n", SizeText(award::LogoRoom(info)).c_str());
    // LogoRunRoom exceeds LogoRoom only when the 88 KiB cap on a logo module is what limits the
    // logo, so the note appears just then.
    if (award::LogoRunRoom(info) > award::LogoRoom(info))
        std::printf("   (the free space would give %s, but real boards take a logo module of\n"
                    "   less than 88 KiB: one hangs at power-on with a larger one)\n",
                    SizeText(award::LogoRunRoom(info)).c_str());
    std::printf("\n   A new module fits when its header, data and trailer take fewer bytes than\n"
                "   the remaining space: one 0xFF byte must stay to end the chain.\n\n");
    // There are three cases: no checksum place inside the image, a carried checksum that edits
    // refresh, or a place whose byte is not the sum and is left as it is.
    if (!info.areaChecksum)
        std::printf("   Compressed-area checksum: none (its place lies outside the image)\n");
    else if (info.areaChecksum->carried)
        std::printf("   Compressed-area checksum: carried at 0x%05zX%s; refreshed on every change\n",
                    info.areaChecksum->offset,
                    info.areaChecksum->tailCarried ? " (and its second byte)" : "");
    else
        std::printf("   Compressed-area checksum: not carried (the byte at 0x%05zX is %s); left alone\n",
                    info.areaChecksum->offset, image[info.areaChecksum->offset] == 0xFF ? "0xFF" : "not the sum");

    // What identifies this BIOS whatever logo it holds, as setup records it in Board.ini.
    const award::BiosRecord record = award::RecordBios(image, info);
    std::printf("\nIdentified as %s\n   BIOS_ID=%s  BIOS_SUM=%s  BIOS_BYTES=%zu\n", award::DescribeBios(record).c_str(),
                record.idText.c_str(), award::FormatBiosSum(record.sum).c_str(), record.imageBytes);

    // The form the BIOS shows its logo in, as the image tells it.
    const award::LogoFormFindings findings = award::ReadLogoForm(image, info);
    std::printf("\nLogo form: %s (%s)\n",
                findings.form ? std::string(award::LogoFormName(*findings.form)).c_str() : "none",
                findings.evidence.c_str());
    for (const award::ModuleHeader& h : findings.standIns)
        std::printf("Module %04Xh %s at 0x%05zX is a picture the BIOS shows in place of the full-screen logo.\n",
                    h.id, h.name.c_str(), h.offset);
    std::printf("EPA logo: %s\n", award::ReadEpaLogo(image, info).Description().c_str());
    std::string why;
    // Verification comes after all the printing, so a damaged image is fully listed and still
    // exits non-zero.
    if (!award::VerifyImage(image, info, why))
        return Fail(path + ": " + why);
    return 0;
}

// All checks run before the image is touched, in this order: the bitmap (at most 16 MiB) reads and
// is a valid logo, its file name fits a module header, the image verifies, the form resolves, the
// module data builds, and the space suffices.
int Insert(const std::string& path, const std::string& bitmapPath, award::LogoFormat format)
{
    Bytes bitmap;
    std::string error;
    if (!award::ReadWholeFile(bitmapPath, bitmap, error, 16u * 1024 * 1024))
        return Fail(error);
    if (!award::CheckLogoBitmap(bitmap, error))
        return Fail(bitmapPath + ": " + error);
    const std::string name = award::BaseName(bitmapPath);
    if (name.empty() || name.size() > award::kMaxNameLength)
        return Fail(bitmapPath + ": the file name does not fit a module header");

    Bytes image;
    award::ImageInfo info;
    if (!LoadImage(path, image, info, true, error))
        return Fail(error);
    // Whether a logo was already there is taken from the image before the edit, for the closing
    // message.
    const bool replacing = info.Find(award::kLogoId) != nullptr;
    award::LogoForm form = award::LogoForm::Bmp;
    if (!award::ResolveLogoForm(format, image, info, form, error))
        return Fail(path + ": " + error);
    Bytes data;
    if (!award::LogoModuleData(bitmap, form, data, error))
        return Fail(bitmapPath + ": " + error);

    std::size_t kept = 0;
    // The old logo is dropped and the new one is appended at the chain's end. Its ChainCost is
    // therefore taken at index modules.size(), the position it will hold.
    std::vector<Bytes> modules = ModulesWithoutLogo(image, info, kept);
    Bytes logo = award::MakeModule(award::kLogoId, name, data);
    const std::size_t cost = award::ChainCost(logo.size(), info.layout, modules.size());
    const std::size_t free = award::LogoRoom(info);
    // Two refusals are kept apart. When the free run space would take the module but the 88 KiB
    // limit would not, the message names the limit; otherwise it is plain lack of space.
    if (cost >= free && cost < award::LogoRunRoom(info))
        return Fail(name + ": the logo needs " + std::to_string(cost) + " bytes of compressed space, but real "
                    "boards take a logo module of less than 88 KiB (" + std::to_string(award::kMaxLogoRoom) +
                    " bytes): one hangs at power-on with a larger one; image unchanged");
    // Cost equal to the free space also fails, because one 0xFF byte must remain to end the chain.
    // For example, 1000 free bytes take a module costing at most 999.
    if (cost >= free)
        return Fail(name + ": the logo needs " + std::to_string(cost) + " bytes of compressed space but " +
                    std::to_string(free) + " are free (it must leave at least one); image unchanged");
    // This is the module's size less its fixed header bytes and its name, reported as the size the
    // picture data took inside the module.
    const std::size_t packed = logo.size() - award::kHeaderFixedBytes - name.size();
    // The message calls the data stored when the module byte at index 5 is the character '0', and
    // compressed otherwise.
    const bool stored = logo[2 + 3] == '0';
    modules.push_back(std::move(logo));
    if (!WriteImage(path, image, info, modules, error))
        return Fail(error);
    std::printf("%s %s as the full-screen logo (%s): %zu bytes, %s to %zu; module and trailer take "
                "%zu bytes, %zu bytes of compressed space remain.\n",
                replacing ? "Replaced the logo with" : "Added", name.c_str(),
                std::string(award::LogoFormName(form)).c_str(), data.size(),
                stored ? "stored" : "compressed", packed, cost, award::LogoRunRoom(info) - cost);
    return 0;
}

// An image without a logo is not rewritten, and the command still succeeds.
int Release(const std::string& path)
{
    Bytes image;
    award::ImageInfo info;
    std::string error;
    if (!LoadImage(path, image, info, true, error))
        return Fail(error);
    if (!info.Find(award::kLogoId)) {
        std::printf("%s holds no full-screen logo; nothing to release.\n", path.c_str());
        return 0;
    }
    std::size_t kept = 0;
    const std::vector<Bytes> modules = ModulesWithoutLogo(image, info, kept);
    if (!WriteImage(path, image, info, modules, error))
        return Fail(error);
    std::printf("Released the full-screen logo; %zu bytes of compressed space remain.\n",
                award::LogoRunRoom(info));
    return 0;
}

// The image is not verified here, so a logo can be taken out of a damaged image. A logo
// HeldLogoKind calls Other is refused before anything is unpacked or written.
int Extract(const std::string& path, const std::string& outPath)
{
    Bytes image;
    award::ImageInfo info;
    std::string error;
    if (!LoadImage(path, image, info, false, error))
        return Fail(error);
    const award::ChainModule* logo = info.Find(award::kLogoId);
    if (!logo)
        return Fail(path + ": the image holds no full-screen logo");
    if (award::HeldLogoKind(image, info) == award::HeldLogo::Other)
        return Fail(path + ": the full-screen logo " + logo->header.name + " is a picture of another form, "
                    "neither a Windows BMP nor an AWBM picture; nothing written");
    Bytes picture;
    if (!award::UnpackModule(image, logo->header, picture, error))
        return Fail(path + ": full-screen logo: " + error);
    // An AWBM logo is given back as the 16-colour BMP it shows.
    if (award::IsAwbm(picture)) {
        award::AwbmPicture awbm;
        if (!award::DecodeAwbm(picture, awbm, error))
            return Fail(path + ": full-screen logo: " + error);
        picture = award::AwbmToBmp(awbm);
    }
    if (!award::ReplaceFile(outPath, picture, error))
        return Fail(error);
    std::printf("Wrote the full-screen logo (%s, %zu bytes) to %s.\n", logo->header.name.c_str(),
                picture.size(), outPath.c_str());
    return 0;
}

// The image's EPA logo in a form this editor reads; false with the reason otherwise.
bool ReadableEpaLogo(const std::string& path, ByteView image, const award::ImageInfo& info,
                     award::EpaFindings& found, std::string& error)
{
    found = award::ReadEpaLogo(image, info);
    if (!found.header)
        error = path + ": the image holds no EPA logo (module 4002h)";
    else if (!found.logo)
        error = path + ": the EPA logo " + found.header->name + " is of neither form (" + found.why +
                "); it is left alone";
    return found.logo.has_value();
}

// The chain's modules with the EPA logo module replaced by `module`, in its place.
std::vector<Bytes> ModulesWithEpa(ByteView image, const award::ImageInfo& info, Bytes module)
{
    // Only the first 4002h module is replaced, in its own place. When there is none, the chain
    // comes back unchanged.
    std::vector<Bytes> modules = award::ChainModules(image, info);
    for (std::size_t k = 0; k < modules.size(); ++k)
        if (info.modules[k].header.id == award::kEpaLogoId) {
            modules[k] = std::move(module);
            break;
        }
    return modules;
}

// The held EPA logo must decode first, because EpaModuleData needs its form and picture size to
// build the new data.
int InsertEpa(const std::string& path, const std::string& bitmapPath)
{
    Bytes bitmap;
    std::string error;
    if (!award::ReadWholeFile(bitmapPath, bitmap, error, 16u * 1024 * 1024))
        return Fail(error);
    Bytes image;
    award::ImageInfo info;
    if (!LoadImage(path, image, info, true, error))
        return Fail(error);
    award::EpaFindings found;
    if (!ReadableEpaLogo(path, image, info, found, error))
        return Fail(error + "; image unchanged");
    Bytes data;
    if (!award::EpaModuleData(bitmap, *found.logo, data, error))
        return Fail(bitmapPath + ": " + error + "; image unchanged");
    // The module keeps its name: the BIOS may look for it.
    Bytes module = award::MakeModule(award::kEpaLogoId, found.header->name, data);
    // The size is read before the module is moved into the new chain.
    const std::size_t bytes = module.size();
    if (!WriteImage(path, image, info, ModulesWithEpa(image, info, std::move(module)), error))
        return Fail(error);
    std::printf("Put %s into the EPA logo %s (%s): %zu bytes of data, module %zu bytes.\n",
                award::BaseName(bitmapPath).c_str(), found.header->name.c_str(),
                award::EpaDescription(*found.logo).c_str(), data.size(), bytes);
    return 0;
}

// The original image is verified before any of its bytes are used. Its EPA module is then copied
// whole, header and trailer-free span as its header counts it, into the target's chain.
int RestoreEpa(const std::string& path, const std::string& originalPath)
{
    Bytes original;
    award::ImageInfo originalInfo;
    std::string error;
    if (!LoadImage(originalPath, original, originalInfo, true, error))
        return Fail(error);
    const award::ChainModule* kept = originalInfo.Find(award::kEpaLogoId);
    if (!kept)
        return Fail(originalPath + ": the image holds no EPA logo (module 4002h) to put back");
    // The view points into `original`, which must live until the bytes are copied into the new
    // chain below. `kept` points into `originalInfo` and stays valid for the message.
    const ByteView module = ByteView(original).subspan(kept->header.offset, kept->header.Bytes());
    Bytes image;
    award::ImageInfo info;
    if (!LoadImage(path, image, info, true, error))
        return Fail(error);
    // The target must already hold an EPA module, since ModulesWithEpa only replaces one and never
    // adds one.
    if (!info.Find(award::kEpaLogoId))
        return Fail(path + ": the image holds no EPA logo (module 4002h); image unchanged");
    if (!WriteImage(path, image, info, ModulesWithEpa(image, info, Bytes(module.begin(), module.end())), error))
        return Fail(error);
    std::printf("Put the EPA logo %s of %s back.\n", kept->header.name.c_str(), originalPath.c_str());
    return 0;
}

// The output is always a BMP built from the decoded picture, whichever of the two forms the module
// holds.
int ExtractEpa(const std::string& path, const std::string& outPath)
{
    Bytes image;
    award::ImageInfo info;
    std::string error;
    if (!LoadImage(path, image, info, false, error))
        return Fail(error);
    award::EpaFindings found;
    if (!ReadableEpaLogo(path, image, info, found, error))
        return Fail(error + "; nothing written");
    const Bytes bmp = award::EpaLogoBmp(*found.logo);
    if (!award::ReplaceFile(outPath, bmp, error))
        return Fail(error);
    std::printf("Wrote the EPA logo (%s, %s) to %s.\n", found.header->name.c_str(),
                award::EpaDescription(*found.logo).c_str(), outPath.c_str());
    return 0;
}

int Usage()
{
    std::fprintf(stderr, "Cbrom: usage: Cbrom.exe IMAGE /logo BITMAP | /logo release | "
                         "/logo extract FILE | /epa BITMAP | /epa extract FILE | /epa restore ORIGINAL | "
                         "/D  [/format:BMP|AWBM|auto]\n");
    return kExitUsage;
}

// Gives the folder above `dir`: "/a/b" gives "/a", "/a" gives "/", and a name without a slash,
// such as the "." ExecutableDir falls back to, gives "..".
std::string ParentOf(const std::string& dir)
{
    const std::size_t slash = dir.rfind('/');
    if (slash == std::string::npos)
        return "..";
    return slash == 0 ? "/" : dir.substr(0, slash);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<const char*> args;
    std::optional<award::LogoFormat> format;
    // A /format: option is taken from argv[2] onward wherever it stands, so the program name and
    // IMAGE are never treated as one. When it appears more than once the last one counts, and a
    // value ParseLogoFormat rejects ends in the usage message.
    for (int i = 0; i < argc; ++i) {
        if (i >= 2 && ::strncasecmp(argv[i], "/format:", 8) == 0) {
            format = award::ParseLogoFormat(argv[i] + 8);
            if (!format)
                return Usage();
        } else {
            args.push_back(argv[i]);
        }
    }
    // The command is chosen by the count of the remaining arguments, so a stray extra word falls
    // through to the usage message instead of being ignored.
    const std::size_t n = args.size();
    if (n == 3 && Is(args[2], "/D"))
        return List(args[1]);
    if (n >= 4 && Is(args[2], "/epa")) {
        if (n == 5 && Is(args[3], "extract"))
            return ExtractEpa(args[1], args[4]);
        if (n == 5 && Is(args[3], "restore"))
            return RestoreEpa(args[1], args[4]);
        // A bitmap literally named "extract" or "restore" cannot be inserted, since those words
        // with too few arguments are treated as a malformed subcommand.
        if (n == 4 && !Is(args[3], "extract") && !Is(args[3], "restore"))
            return InsertEpa(args[1], args[3]);
        return Usage();
    }
    if (n >= 4 && Is(args[2], "/logo")) {
        if (n == 4 && Is(args[3], "release"))
            return Release(args[1]);
        if (n == 5 && Is(args[3], "extract"))
            return Extract(args[1], args[4]);
        if (n == 4 && !Is(args[3], "extract")) {
            // The format is needed only for inserting a logo. Board.ini is read only when no
            // /format: option was given, from the board folder chosen for the program directory
            // that holds this program's folder.
            if (!format) {
                award::LogoFormat fromBoard = award::LogoFormat::Bmp;
                std::string error;
                if (!award::BoardLogoFormat(award::BoardFolder(ParentOf(award::ExecutableDir())), fromBoard, error))
                    return Fail(error);
                format = fromBoard;
            }
            return Insert(args[1], args[3], *format);
        }
    }
    return Usage();
}
