/*
 * Decides from a BIOS image alone whether the program can be set up for its board, and writes that
 * decision out. ReadBoardSetup runs the image through the award readers in a fixed order:
 * identify, read and verify, then the record, the EPA logo, the room and the logo form. It stops
 * at the first refusal, but falls back to the small EPA logo when only the full-screen logo is
 * refused. Lines and Details turn the findings into text, and BoardSetupKeys turns them into
 * Board.ini keys. SetBoardKeys edits those keys into an existing Board.ini text, and
 * ApplyBoardSetup writes the original backup, sample.bin and Board.ini, in that order, for usable
 * findings only.
 */
#include "app/boardsetup.h"

#include "awbm.h"
#include "boardini.h"
#include "fileio.h"
#include "platform/fileutil.h"

#include <QDate>
#include <QDir>
#include <QLocale>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Gives upper-case hex with a 0x prefix, zero-padded only when `digits` is given: Hex(0x4A3F)
// gives "0x4A3F", and Hex(0x3F, 4) gives "0x003F".
std::string Hex(std::size_t value, int digits = 0)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%0*zX", digits, value);
    return text;
}

// Uses English digit grouping whatever the user's locale, so reports read the same everywhere:
// 90112 gives "90,112".
std::string Thousands(std::size_t n)
{
    return QLocale(QLocale::English).toString(static_cast<qulonglong>(n)).toStdString();
}

// Gives the module id as four hex digits and an h, then the name and offset: id 0x4002 named N at
// 0x1000 gives "4002h N at 0x1000".
std::string ModuleText(const award::ModuleHeader& h)
{
    char id[8];
    std::snprintf(id, sizeof id, "%04Xh", h.id);
    return std::string(id) + " " + h.name + " at " + Hex(h.offset);
}

// The same reading of keys and section names as the board library's own Board.ini reader.
using award::Trim;
using award::Upper;

// Falls back to EIO when errno is 0, so a failure that set no errno reads as an I/O error rather
// than as success.
std::string SystemReason() { return std::strerror(errno != 0 ? errno : EIO); }

bool WriteFile(const std::string& path, const std::string& data, std::string& error)
{
    // errno is cleared first, so the reason names this write's failure and not one left over from
    // an earlier call.
    errno = 0;
    if (platform::WriteFileAtomically(path, data))
        return true;
    error = "cannot write " + path + ": " + SystemReason();
    return false;
}

// Reads a whole file; a missing one is empty.
bool ReadText(const std::string& path, std::string& text, std::string& error)
{
    text.clear();
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Only a failed open that left errno at ENOENT counts as a missing file, which returns
        // true with empty text; any other failed open is an error.
        if (errno == ENOENT)
            return true;
        error = "cannot read " + path + ": " + SystemReason();
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    // bad() marks a read error; reaching the end of the file is not one.
    if (in.bad()) {
        error = "cannot read " + path + ": " + SystemReason();
        return false;
    }
    text = all.str();
    return true;
}

// The least a logo that shows anything takes: 640 x 464 in 16 colours, two of them used, a
// disc with a line of letter-like shapes under it. A picture of one colour would take
// less, but it is no logo.
const award::Bytes& SmallestLogoBitmap()
{
    // Built once, on the first call, and kept for the program's life, so every LogoCost call
    // measures the same bytes.
    static const award::Bytes bmp = [] {
        const int width = 640, height = 464;
        // A disc, and under it four lines of twenty-four glyphs of 5 x 7 dots (4 x 4 pixels
        // each), every glyph its own: the least a picture with a few words in it takes.
        const auto inked = [&](int x, int y) {
            // A disc of radius 100 centred at x 320, y 130.
            const int dx = x - width / 2, dy = y - 130;
            if (dx * dx + dy * dy <= 100 * 100)
                return true;
            // The text block starts at x 32, y 260: 24 cells of 24 pixels across (576) and 4 rows
            // of 40 down (160). Nothing outside it is inked.
            const int lx = x - 32, ly = y - 260;
            if (lx < 0 || ly < 0 || lx >= 24 * 24 || ly >= 4 * 40)
                return false;
            // Gives the dot column and row within a cell, at 4 pixels per dot, so gx runs 0 to 5
            // and gy 0 to 9. Column 5 and rows 7 to 9 are the gaps between glyphs, which leaves 5
            // x 7 dots.
            const int gx = lx % 24 / 4, gy = ly % 40 / 4;
            if (gx >= 5 || gy >= 7)
                return false;
            // Each of the 96 cells gets its own number, 1 to 96, spread over 64 bits by the
            // multiply and the shift-xor. Bit gy * 5 + gx (0 to 34) then says whether that dot is
            // inked, so a glyph's pattern depends only on its cell and is the same on every run.
            std::uint64_t h = static_cast<std::uint64_t>((ly / 40) * 24 + lx / 24 + 1) * 0x9E3779B97F4A7C15ull;
            h ^= h >> 29;
            return (h >> (gy * 5 + gx) & 1u) != 0;
        };
        // Sixteen greys from 0 to 255 in steps of 17; the picture uses only entry 0 (black) and
        // entry 15 (white).
        std::array<std::array<std::uint8_t, 3>, 16> greys{};
        for (std::size_t k = 0; k < greys.size(); ++k)
            greys[k].fill(static_cast<std::uint8_t>(k * 17));
        std::vector<std::uint8_t> pixels;
        // One index per pixel, row by row from the top, giving 640 * 464 = 296,960 entries for
        // FourBitBmp.
        pixels.reserve(static_cast<std::size_t>(width * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(inked(x, y) ? 15 : 0);
        return award::FourBitBmp(width, height, greys, pixels);
    }();
    return bmp;
}

} // namespace

BoardSetupFindings ReadBoardSetup(const award::Bytes& image)
{
    BoardSetupFindings f;
    // Set before any refusal, so even refused findings carry the image's size.
    f.imageBytes = image.size();
    std::string why;
    const award::ImageKind kind = award::IdentifyImage(image, &why);
    // The older layout is told apart from other bytes so that its refusal can say why no logo
    // could go in.
    if (kind == award::ImageKind::OlderLayout) {
        f.refusal = "it is an Award BIOS of an older layout, which shows no full-screen logo, so "
                    "there is nothing a logo could be put into";
        return f;
    }
    if (kind != award::ImageKind::Award) {
        f.refusal = "it is not an Award BIOS image this program can read (" + why + ")";
        return f;
    }
    award::ImageInfo info;
    // VerifyImage runs only when ReadImage succeeded; either failure refuses the image as damaged,
    // with the reader's reason.
    if (!award::ReadImage(image, info, why) || !award::VerifyImage(image, info, why)) {
        f.refusal = "the image does not check (" + why + "), so the BIOS looks damaged. If the chip "
                    "holds it, program a saved copy back first with Restore BIOS (`bootcrest restore "
                    "FILE`)";
        return f;
    }
    // Without a checksum place, the offset stays 0 and carried stays false, which Details reports
    // as not carried.
    if (info.areaChecksum) {
        f.checksumOffset = info.areaChecksum->offset;
        f.checksumCarried = info.areaChecksum->carried;
    }
    // From here on the image is sound. The record, the EPA findings, the room and the form are all
    // read before any later refusal, so the EPA-only case and Details still have them.
    f.record = award::RecordBios(image, info);
    f.epa = award::ReadEpaLogo(image, info);
    f.spaceBytes = award::LogoRoom(info);
    f.logo = award::ReadLogoForm(image, info);
    // A BIOS that takes no full-screen logo may still draw a small logo of its own, which can
    // be changed: the program is then set up for that one alone.
    const auto refuseFullScreen = [&](std::string reason) {
        // Returns a copy of f as it stands. With an EPA logo the findings become usable and
        // EPA-only, and the reason is kept as fullScreenRefusal. Without one the reason becomes
        // the refusal and usable stays false.
        if (f.epa.logo) {
            f.epaOnly = true;
            f.usable = true;
            f.fullScreenRefusal = std::move(reason);
        } else {
            f.refusal = std::move(reason);
        }
        return f;
    };
    if (!f.logo.form)
        return refuseFullScreen(
            "nothing in it says that this BIOS shows a full-screen logo: it holds none, and no module "
            "carries the AWBM form that BIOSes which show one carry. Boards with such a BIOS show their "
            "plain text screen whatever is put in, so the program does not put a logo there");
    // The least a logo can take here, in the form this BIOS shows.
    std::string error;
    // Measured in the image's own form (Auto). A cost of 0 skips the room test below, so a failed
    // measurement refuses nothing.
    f.smallestLogo = award::LogoCost(image, SmallestLogoBitmap(), award::LogoFormat::Auto, error);
    // An equal size counts as too big: with a room of 40,000 bytes, a plain logo of exactly 40,000
    // is refused.
    if (f.smallestLogo != 0 && f.smallestLogo >= f.spaceBytes)
        return refuseFullScreen("this BIOS has room for a logo of at most " + Thousands(f.spaceBytes) +
                                " bytes compressed, and even a plain logo of two colours (a disc and four lines "
                                "of text) takes " + Thousands(f.smallestLogo) + " bytes, so no full-screen logo fits");
    // The palette applies only to AWBM boards. For BMP the optional stays empty, so BoardSetupKeys
    // writes no LOGO_PALETTE key.
    if (f.logo.form == award::LogoForm::Awbm)
        f.palette = award::ReadLogoPalette(image, info);
    f.usable = true;
    return f;
}

std::vector<std::string> BoardSetupFindings::Lines() const
{
    std::vector<std::string> lines;
    // With a known form the BIOS shows full-screen logos but has no room for one; without a form
    // it shows none, hence the two openings.
    if (epaOnly)
        lines.push_back((logo.form ? "This BIOS has no room for a full-screen logo: " + fullScreenRefusal + ". "
                                   : std::string("This BIOS shows no full-screen logo: it holds none, and no module carries "
                                                 "the AWBM form that BIOSes which show one carry, so the program puts none "
                                                 "there. ")) +
                        "But its small logo at the top right of the power-on screen (the EPA logo) can be changed, "
                        "and the program is set up for that one alone.");
    else if (logo.form == award::LogoForm::Awbm)
        lines.push_back(std::string("This BIOS shows full-screen logos of 640 x 464 in 16 colours") +
                        (palette && palette->palette == award::LogoPalette::Standard
                             ? " (the 16 standard colours, whatever a picture's palette says)"
                             : "") +
                        "; a logo may take up to " + Thousands(spaceBytes) + " bytes compressed.");
    else if (logo.form == award::LogoForm::Bmp)
        lines.push_back("This BIOS shows full-screen logos as Windows BMP pictures of 640 x 480 in 16 or 256 "
                        "colours; a logo may take up to " + Thousands(spaceBytes) + " bytes compressed.");
    // Skipped for an EPA-only setup, whose full-screen logo is refused anyway.
    if (logo.form && !epaOnly) {
        switch (logo.held) {
        case award::HeldLogo::Bmp:
        case award::HeldLogo::Awbm:
            lines.push_back("It holds a full-screen logo now; a new one replaces it.");
            break;
        case award::HeldLogo::Other:
            lines.push_back("In the logo's place it holds a small picture of its own, which is no "
                            "full-screen logo; a new logo replaces it, and Remove Logo leaves it alone.");
            break;
        case award::HeldLogo::None:
            lines.push_back("It holds no full-screen logo now.");
            break;
        }
        if (!logo.standIns.empty())
            lines.push_back("It also holds a picture that it shows in place of the full-screen logo: a new "
                            "logo may not show while that picture is there.");
    }
    // A readable EPA logo is described by size and form. A header without a readable logo gets the
    // "left alone" line instead.
    if (epa.logo)
        lines.push_back("It shows a small logo at the top right of its power-on screen (the EPA logo): " +
                        std::to_string(epa.logo->picture.width) + " x " + std::to_string(epa.logo->picture.height) +
                        (epa.logo->form == award::EpaForm::Cell
                             ? " in the 16 standard colours, two in each cell of 8 x 14 pixels."
                             : " in 16 colours of its own."));
    else if (epa.header)
        lines.push_back("Its small logo at the top right of the power-on screen is of a form the program does "
                        "not read; it is left alone.");
    if (!usable)
        lines.push_back("The program cannot be set up for this BIOS: " + refusal + ".");
    return lines;
}

std::vector<std::string> BoardSetupFindings::Details() const
{
    std::vector<std::string> lines;
    // Nothing is listed when the image size or the record's size is 0; every line below assumes a
    // sound, recorded image.
    if (imageBytes == 0 || record.imageBytes == 0)
        return lines;
    lines.push_back("Image: " + Thousands(imageBytes) + " bytes, an Award BIOS image whose modules all check");
    lines.push_back("Identified as " + award::DescribeBios(record));
    if (logo.form)
        lines.push_back("Logo form: " + std::string(award::LogoFormName(*logo.form)) + ", because " +
                        logo.evidence);
    else
        lines.push_back("Logo form: none, because " + logo.evidence);
    if (palette)
        lines.push_back(palette->palette == award::LogoPalette::Standard
                            ? "Colours: the BIOS draws a logo in the 16 standard colours, whatever "
                              "the picture's palette says, because " + palette->evidence
                            : "Colours: the BIOS draws a logo in the picture's own colours, because " +
                                  palette->evidence);
    if (logo.held == award::HeldLogo::Other)
        lines.push_back("Module 4000h holds a picture of another form (neither a Windows BMP nor an AWBM "
                        "picture)");
    // Only an EPA-only setup has a full-screen refusal worth stating here; an unusable image's
    // refusal is in Lines.
    if (epaOnly)
        lines.push_back("Full-screen logo: refused, because " + fullScreenRefusal);
    lines.push_back("Logo space: " + Thousands(spaceBytes) +
                    " bytes: what the chain has free plus what a logo there now takes, at most 90,112");
    if (smallestLogo)
        lines.push_back("A plain logo of two colours takes " + Thousands(smallestLogo) + " bytes");
    // There are three cases: carried (edits refresh it), a place whose byte is not the sum, and no
    // place at all (offset 0).
    if (checksumCarried)
        lines.push_back("Compressed-area checksum: carried at " + Hex(checksumOffset) +
                        "; every edit refreshes it");
    else if (checksumOffset)
        lines.push_back("Compressed-area checksum: not carried (the byte at " + Hex(checksumOffset) +
                        " is not the sum); edits leave it alone");
    else
        lines.push_back("Compressed-area checksum: not carried; edits leave it alone");
    for (const award::ModuleHeader& m : logo.standIns)
        lines.push_back("Picture module shown in place of the full-screen logo: " + ModuleText(m));
    if (epa.header)
        lines.push_back("EPA logo: module " + ModuleText(*epa.header) + ", " + epa.Description());
    // Only a usable setup lists the keys, the same ones ApplyBoardSetup writes, as key=value
    // joined by commas.
    if (usable) {
        std::string keys;
        for (const auto& [key, value] : BoardSetupKeys(*this))
            keys += (keys.empty() ? "" : ", ") + key + "=" + value;
        lines.push_back("Board.ini [BOARD]: " + keys);
    }
    return lines;
}

// The order is four fixed service keys, the form, the palette when known, then the BIOS record and
// the logo it carries. BIOS_LOGO is "none" for an EPA-only setup even when a form is known.
std::vector<std::pair<std::string, std::string>> BoardSetupKeys(const BoardSetupFindings& findings)
{
    // Service version 0xB3 with logo-space code 0 is the pair for which JudgeBoardInfo reads the
    // KB byte and the exact byte count. BIOS_TYPE 1 is the only type it accepts.
    std::vector<std::pair<std::string, std::string>> keys = {
        {"SERVICE_VERSION", "0xB3"},
        {"BIOS_TYPE", "1"},
        {"LOGO_SPACE_CODE", "0"},
        {"LOGO_SPACE_KB", "auto"},
        // A BIOS set up for its EPA logo alone tells no form; the board library still needs
        // one, and a Windows BMP is what a BIOS without the AWBM sign passes over harmlessly.
        {"LOGO_FORMAT", findings.logo.form ? std::string(award::LogoFormName(*findings.logo.form))
                                           : std::string(findings.epaOnly ? "BMP" : "auto")}};
    if (findings.palette)
        keys.emplace_back("LOGO_PALETTE", std::string(award::LogoPaletteName(findings.palette->palette)));
    keys.emplace_back("BIOS_ID", findings.record.idText);
    keys.emplace_back("BIOS_SUM", award::FormatBiosSum(findings.record.sum));
    keys.emplace_back("BIOS_BYTES", std::to_string(findings.record.imageBytes));
    keys.emplace_back("BIOS_LOGO", findings.logo.form && !findings.epaOnly
                                       ? std::string(award::LogoFormName(*findings.logo.form))
                                       : std::string("none"));
    return keys;
}

std::string SetBoardKeys(const std::string& text,
                         const std::vector<std::pair<std::string, std::string>>& keys)
{
    // One CRLF anywhere makes every added line end in CRLF; otherwise added lines end in LF.
    const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    // Each line with its own line end, so untouched lines come back byte for byte.
    std::vector<std::string> lines;
    // The last piece has no newline when the text does not end in one; an empty text gives no
    // lines at all.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t nl = text.find('\n', at);
        const std::size_t end = nl == std::string::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }

    std::vector<bool> found(keys.size(), false);
    bool inBoard = false;
    std::optional<std::size_t> insertAfter; // the last key line (or header) of the first [BOARD]
    bool firstBoardDone = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#')
            continue;
        // A header closes the first [BOARD] only once that section has been seen. Names are
        // trimmed and upper-cased, so "[ board ]" counts.
        if (trimmed[0] == '[') {
            if (inBoard && insertAfter)
                firstBoardDone = true;
            inBoard = Upper(Trim(trimmed.substr(1, trimmed.find(']') - 1))) == "BOARD";
            // insertAfter starts at the header of the first [BOARD], so a section with no keys
            // gets the new keys right under its header.
            if (inBoard && !firstBoardDone && !insertAfter)
                insertAfter = i;
            continue;
        }
        const std::size_t eq = line.find('=');
        // Lines outside a [BOARD] section, or without '=', are left as they are.
        if (!inBoard || eq == std::string::npos)
            continue;
        // Only the first [BOARD] moves the insertion point. Matching keys in a later [BOARD] are
        // still rewritten below.
        if (!firstBoardDone)
            insertAfter = i;
        const std::string key = Upper(Trim(line.substr(0, eq)));
        // Every key whose name matches, ignoring case, is rewritten, so a key repeated in the
        // section is set on each of its lines.
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (Upper(keys[k].first) != key)
                continue;
            found[k] = true;
            // Keep what stands before the value and a comment after it (";" after a blank).
            const std::size_t lineEnd = line.find_last_not_of("\r\n") + 1;
            std::size_t tail = lineEnd;
            for (std::size_t c = eq + 2; c < lineEnd; ++c)
                if (line[c] == ';' && (line[c - 1] == ' ' || line[c - 1] == '\t')) {
                    tail = c;
                    while (tail > eq + 1 && (line[tail - 1] == ' ' || line[tail - 1] == '\t'))
                        --tail;
                    break;
                }
            // Blanks between '=' and the value are kept as they were.
            std::size_t valueStart = eq + 1;
            while (valueStart < tail && (line[valueStart] == ' ' || line[valueStart] == '\t'))
                ++valueStart;
            line = line.substr(0, valueStart) + keys[k].second + line.substr(tail);
        }
    }

    // Missing keys keep the order of `keys`, each ending in the file's line end.
    std::vector<std::string> missing;
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (!found[k])
            missing.push_back(keys[k].first + "=" + keys[k].second + eol);
    // With nothing to add, the pieces are simply joined back, so a text whose keys already hold
    // these values returns byte for byte.
    if (missing.empty()) {
        std::string out;
        for (const std::string& l : lines)
            out += l;
        return out;
    }
    if (!insertAfter) {
        // No [BOARD] section: one at the end, after a blank line when the file has text.
        if (!lines.empty() && lines.back().back() != '\n')
            lines.back() += eol;
        if (!lines.empty() && !Trim(lines.back()).empty())
            lines.push_back(eol);
        // For an empty text this header is the first line, and the keys follow it with LF ends.
        lines.push_back("[BOARD]" + eol);
        insertAfter = lines.size() - 1;
    }
    // Here the insertion line is the last line of the text and lacks a newline, so one is added
    // before the new keys.
    if (lines[*insertAfter].back() != '\n')
        lines[*insertAfter] += eol;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*insertAfter) + 1, missing.begin(), missing.end());
    std::string out;
    for (const std::string& l : lines)
        out += l;
    return out;
}

bool ApplyBoardSetup(const BoardSetupFindings& findings, const award::Bytes& image,
                     const std::string& programDir, std::string& error, BoardSetupWritten* written)
{
    // Findings that ReadBoardSetup never filled have an empty refusal, so that case gets its own
    // message.
    if (!findings.usable) {
        error = findings.refusal.empty() ? std::string("the image was not checked") : findings.refusal;
        return false;
    }
    BoardSetupWritten w;
    w.boardIni = programDir + "/Board.ini";
    w.sample = programDir + "/sample.bin";
    std::string before;
    // Board.ini is read before anything is written, so an unreadable one stops the setup with no
    // file touched.
    if (!ReadText(w.boardIni, before, error))
        return false;
    const std::string bytes(image.begin(), image.end());

    // The board's first image is kept once, as the first save of the chip keeps it. A BIOS
    // of another record (a newer version flashed since) gets its own original beside it, named
    // by its record: removing an EPA logo puts back the one of that copy.
    const std::string backupDir = programDir + "/utility/backup";
    // Sorting by name puts original-YYYYMMDD names with earlier dates first.
    const QStringList originals =
        QDir(QString::fromStdString(backupDir)).entryList({QStringLiteral("original-*.bin")}, QDir::Files, QDir::Name);
    for (const QString& name : originals) {
        award::Bytes copy;
        std::string unread;
        award::ImageInfo info;
        // A copy that cannot be read or parsed is passed over. The first one whose record matches
        // this BIOS becomes its original and is not rewritten.
        if (award::ReadWholeFile(backupDir + "/" + name.toStdString(), copy, unread, 1024 * 1024) &&
            award::ReadImage(copy, info, unread) && award::RecordBios(copy, info).SameBios(findings.record)) {
            w.originalBackup = backupDir + "/" + name.toStdString();
            w.originalKeptBefore = true;
            break;
        }
    }
    // When nothing matches but an original exists and this image has no EPA logo, the first
    // original by name stands in and no new copy is written.
    if (w.originalBackup.empty() && !originals.isEmpty() && !findings.epa.logo) {
        // Nothing of this BIOS would be put back from a copy of it.
        w.originalBackup = backupDir + "/" + originals.first().toStdString();
        w.originalKeptBefore = true;
    }
    if (w.originalBackup.empty()) {
        // mkpath also succeeds when the folder is already there.
        if (!QDir().mkpath(QString::fromStdString(backupDir))) {
            error = "cannot make the folder " + backupDir;
            return false;
        }
        // Names the file original-YYYYMMDD.bin from today's date. When other originals exist, the
        // BIOS sum's text from its third character is added to the name.
        w.originalBackup = backupDir + "/original-" +
                           QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString() +
                           (originals.isEmpty() ? std::string() : "-" + award::FormatBiosSum(findings.record.sum).substr(2)) +
                           ".bin";
        if (!WriteFile(w.originalBackup, bytes, error))
            return false;
    }

    std::string current;
    // sample.bin is rewritten only when it is missing, unreadable or holds other bytes than the
    // image.
    if (!ReadText(w.sample, current, error) || current != bytes)
        if (!WriteFile(w.sample, bytes, error))
            return false;

    const std::string after = SetBoardKeys(before, BoardSetupKeys(findings));
    // Board.ini is written only when the key edit changed its text.
    if (after != before && !WriteFile(w.boardIni, after, error))
        return false;
    // `written` is filled only on success, never with a half-done setup.
    if (written)
        *written = w;
    return true;
}
