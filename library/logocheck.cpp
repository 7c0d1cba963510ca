#include "library/logocheck.h"

#include "logopalette.h"

#include "app/boardinfo.h"
#include "bios/toolrunner.h"
#include "library/epacheck.h"
#include "library/formatthousands.h"
#include "bitmap/bmpfile.h"
#include "platform/fileutil.h"
#include "platform/messagebox.h"
#include "platform/process.h"
#include "platform/programdir.h"
#include "platform/waitcursor.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kRateTextLimit = 256;

std::optional<double> FindRate(const char* text, std::size_t length)
{
    length = std::min(length, kRateTextLimit);
    std::size_t start = 0;
    while (start < length && !(text[start] >= '0' && text[start] <= '9'))
        ++start;
    if (start == length)
        return std::nullopt;
    std::size_t end = start;
    while (end < length && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.'))
        ++end;
    // from_chars reads '.' as the point whatever the user's locale, and stops at a second
    // point as atof does.
    double rate = 0.0;
    auto [ptr, ec] = std::from_chars(text + start, text + end, rate, std::chars_format::fixed);
    (void)ptr;
    if (ec != std::errc())
        return std::nullopt;
    return rate;
}

// Up to 256 bytes of a regular file; nothing when it cannot be opened.
std::optional<std::string> ReadHead(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::uint8_t buf[kRateTextLimit];
    const std::size_t got = platform::ReadFully(fd, buf, sizeof buf);
    ::close(fd);
    return std::string(reinterpret_cast<const char*>(buf), got);
}

QString Native(const std::string& path) { return QString::fromStdString(path); }

QString NotMeasuredText(const std::string& bitmapPath, const RateMeasurement& m)
{
    return QStringLiteral("The compressed size of %1 could not be measured: %2\n"
                          "The list was not changed.")
        .arg(Native(bitmapPath), m.failure);
}

void ShowPathTooLong(const std::string& bitmapPath)
{
    platform::AppMessageBox(
        QStringLiteral("The path of %1 is too long for the logo list (at most %2 characters). "
                       "Move the bitmap to a shorter path and add it again.\n"
                       "The list was not changed.")
            .arg(Native(bitmapPath))
            .arg(kMaxStoredPath));
}

QString NotRecordedText(const std::string& bitmapPath, const std::string& why)
{
    return QStringLiteral("%1 could not be added to the logo list: %2\n"
                          "The list was not changed.")
        .arg(Native(bitmapPath), Native(why));
}

// Measures the bitmap and writes its new link file, then deletes `oldLinkName` (when not
// empty). The old link file goes only once the new one is in place, so neither a failed
// probe nor a kill in between costs the entry. A bitmap that can never be a logo is
// recorded without a measurement: its compressed size means nothing. Empty when it was
// recorded, else what went wrong, in words for a box.
QString RecordMeasurement(const std::string& bitmapPath, const std::string& oldLinkName)
{
    const LogoKind logo = LogoKindOf(bitmapPath);
    bool measure = false;
    if (logo == LogoKind::Epa) {
        measure = JudgeLogo(bitmapPath, 0, LogoKind::Epa).canBeLogo();
    } else {
        const LogoShape shape = JudgeLogoFile(bitmapPath);
        // A logo in colours other than the board's still has a size that means something,
        // and must have it recorded: under a board of the picture's palette it fits by that
        // size.
        measure = shape.fault == LogoFault::None || shape.fault == LogoFault::WrongPalette;
    }
    std::int32_t compressed = 0;
    if (measure) {
        RateMeasurement m = MeasureRate(bitmapPath, g_programDir, kProbeTimeoutMs, logo);
        if (!m.measured)
            return NotMeasuredText(bitmapPath, m);
        compressed = CompressedSize(GetRawImageSize(bitmapPath), m.rate);
    }
    std::string why;
    if (!CreateLinkRecord(bitmapPath, g_programDir, compressed, CurrentBoardFor(logo), std::time(nullptr), &why))
        return NotRecordedText(bitmapPath, why);
    if (!oldLinkName.empty())
        DeleteLinkFile(oldLinkName, g_programDir);
    return {};
}

bool MeasureAndRecord(const std::string& bitmapPath, const std::string& oldLinkName)
{
    const QString failure = RecordMeasurement(bitmapPath, oldLinkName);
    if (!failure.isEmpty())
        platform::AppMessageBox(failure);
    return failure.isEmpty();
}

QString FormName(std::uint32_t form)
{
    return form == 2 ? QStringLiteral("AWBM") : form == 1 ? QStringLiteral("BMP") : QStringLiteral("unknown");
}

QString CompressionName(std::uint32_t compression)
{
    switch (compression) {
    case 1:
        return QStringLiteral("RLE8");
    case 2:
        return QStringLiteral("RLE4");
    case 3:
        return QStringLiteral("bit fields");
    case 4:
        return QStringLiteral("JPEG");
    case 5:
        return QStringLiteral("PNG");
    default:
        return QStringLiteral("method %1").arg(compression);
    }
}

// The probe's own words: its non-empty lines, joined, and not too long for a box.
QString ToolReason(const std::string& output)
{
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(output).split(u'\n')) {
        const QString text = line.trimmed();
        if (!text.isEmpty())
            lines << text;
    }
    QString reason = lines.join(QStringLiteral("; "));
    constexpr int kMaxReason = 400;
    if (reason.size() > kMaxReason)
        reason = reason.left(kMaxReason) + QStringLiteral("...");
    return reason;
}

} // namespace

std::int32_t RawImageSize(int bitCount, std::int32_t width, std::int32_t height)
{
    // The format's own arithmetic: 32-bit, wrapping, with an arithmetic shift for the /32.
    std::uint32_t bits = static_cast<std::uint32_t>(bitCount & 0xFFFF) *
                             static_cast<std::uint32_t>(width) +
                         31u;
    std::int32_t words = static_cast<std::int32_t>(bits) >> 5;
    std::uint32_t stride = static_cast<std::uint32_t>(words) * 4u;
    return static_cast<std::int32_t>(stride * static_cast<std::uint32_t>(height));
}

std::int32_t GetRawImageSize(const std::string& bitmapPath)
{
    if (!IsBmpFileName(bitmapPath) || !platform::FileExists(bitmapPath))
        return 0;
    BmpHeaders h;
    if (!ReadBmpHeaders(bitmapPath, &h) || h.length < sizeof h.bytes || h.u16(0) != 0x4D42)
        return 0;
    return RawImageSize(h.u16(28), h.i32(18), h.i32(22));
}

std::int32_t CompressedSize(std::int32_t rawSize, double rate)
{
    double size = static_cast<double>(rawSize) * rate * 0.01;
    // A size beyond 32 bits is not a small one: it must never pass as fitting.
    if (!(size < 2147483648.0))
        return INT32_MAX;
    if (!(size > -2147483649.0))
        return INT32_MIN;
    return static_cast<std::int32_t>(size);
}

double ScanRate(const char* text, std::size_t length)
{
    return FindRate(text, length).value_or(0.0);
}

RateMeasurement MeasureRate(const std::string& bitmapPath, const std::string& dir, int timeoutMs,
                            LogoKind logo)
{
    const std::string shortDir = platform::ShortPath(dir).value_or(dir);
    const std::string programDir = platform::ProgramDir();
    const std::string probe = platform::ShortPath(programDir).value_or(programDir) + "/GetSize.pif";
    const std::string shortBitmap = platform::ShortPath(bitmapPath).value_or(bitmapPath);
    const std::string rateFile = platform::StateDir(platform::StateKind::Measure) + "/RATE.TXT";
    // A rate left by an earlier bitmap must never be taken for this one's.
    ::unlink(rateFile.c_str());

    platform::ProcessResult run;
    {
        CWaitCursor wait;
        platform::ProcessOptions options;
        options.captureOutput = true; // its reason, when it fails, is one line on stderr
        options.environment = platform::ToolEnvironment();
        options.timeoutMs = timeoutMs;
        run = platform::RunProcess({probe, shortDir + "/sample.bin",
                                    logo == LogoKind::Epa ? "/epa" : "/logo", shortBitmap},
                                   options);
    }
    const QString said = ToolReason(run.standardError);
    const QString because = said.isEmpty() ? QString() : QStringLiteral(": ") + said;

    RateMeasurement m;
    std::optional<double> rate;
    if (std::optional<std::string> text = ReadHead(rateFile))
        rate = FindRate(text->data(), text->size());
    m.rate = rate.value_or(0.0);
    if (!run.started)
        m.failure = QStringLiteral("the size probe GetSize.pif could not be started.");
    else if (run.timedOut)
        m.failure = QStringLiteral("the size probe GetSize.pif did not finish within %1 seconds and "
                                   "was stopped.")
                        .arg(timeoutMs / 1000.0);
    else if (run.statusLost)
        m.failure = QStringLiteral("the exit status of the size probe GetSize.pif could not be read%1.")
                        .arg(because);
    else if (!run.exited)
        m.failure = QStringLiteral("the size probe GetSize.pif was terminated%1.").arg(because);
    else if (run.exitCode != 0)
        m.failure = QStringLiteral("the size probe GetSize.pif ended with status %1%2.")
                        .arg(run.exitCode)
                        .arg(because);
    else if (!rate)
        m.failure = QStringLiteral("the size probe GetSize.pif left no rate in RATE.TXT.");
    m.measured = m.failure.isEmpty();
    return m;
}

double MeasureCompressionRate(const std::string& bitmapPath, const std::string& dir)
{
    return MeasureRate(bitmapPath, dir).rate;
}

namespace {

void JudgeSize(LogoVerdict& v)
{
    if (v.shape.fault == LogoFault::None && v.compressedSize >= g_logoSpace) {
        v.shape.fault = LogoFault::TooLarge;
        v.bytesOver = std::int64_t{v.compressedSize} - g_logoSpace + 1;
    }
}

// An EPA logo's size against the room of the board's EPA logo.
void JudgeEpaSize(LogoVerdict& v)
{
    if (v.shape.fault == LogoFault::None && v.epaFault.empty() && v.compressedSize >= v.room) {
        v.shape.fault = LogoFault::TooLarge;
        v.bytesOver = std::int64_t{v.compressedSize} - v.room + 1;
    }
}

// The file as an EPA logo: a file that is no BMP at all is told as for the full-screen logo;
// the rest is the editor's own judgement of the picture against the board's EPA logo.
LogoVerdict JudgeEpaFile(const std::string& bitmapPath, std::int32_t compressedSize)
{
    LogoVerdict v;
    v.logo = LogoKind::Epa;
    v.compressedSize = compressedSize;
    v.shape = JudgeLogoFile(bitmapPath);
    const bool noBmp = v.shape.fault == LogoFault::NotBmpName || v.shape.fault == LogoFault::NotBmpFile ||
                       v.shape.fault == LogoFault::NotBmpFormat;
    if (!noBmp)
        v.shape.fault = LogoFault::None;
    const BoardEpa& board = CurrentBoardEpa();
    v.room = static_cast<std::int64_t>(board.room);
    if (!noBmp)
        v.epaFault = EpaFault(bitmapPath, board);
    return v;
}

} // namespace

MeasuredUnder CurrentBoardFor(LogoKind logo)
{
    if (logo == LogoKind::FullScreen)
        return CurrentBoard();
    const BoardEpa& board = CurrentBoardEpa();
    MeasuredUnder under;
    under.form = EpaFormCode(board);
    under.space = static_cast<std::int32_t>(std::min<std::size_t>(board.room, INT32_MAX));
    under.logo = 1;
    return under;
}

LogoKind EntryLogoKind(const LinkRecord& record)
{
    const std::string stored = FieldText(record.path);
    BmpHeaders h;
    if (!stored.empty() && ReadBmpHeaders(ResolveStoredPath(stored, g_programDir), &h) &&
        h.length >= sizeof h.bytes && h.u16(0) == 0x4D42)
        return LogoKindForSize(h.i32(18), h.i32(22));
    return LogoKindForSize(record.width, record.height);
}

LogoVerdict JudgeLogo(const std::string& bitmapPath, std::int32_t compressedSize, LogoKind logo)
{
    if (logo == LogoKind::Epa) {
        LogoVerdict v = JudgeEpaFile(bitmapPath, compressedSize);
        JudgeEpaSize(v);
        return v;
    }
    LogoVerdict v;
    v.compressedSize = compressedSize;
    v.shape = JudgeLogoFile(bitmapPath);
    JudgeSize(v);
    return v;
}

bool IsMeasuredForAnotherBoard(const LinkRecord& record)
{
    return !record.measuredUnder.known() || !(record.measuredUnder == CurrentBoardFor(EntryLogoKind(record)));
}

LogoVerdict JudgeLogo(const LinkRecord& record)
{
    if (EntryLogoKind(record) == LogoKind::Epa) {
        const std::string stored = FieldText(record.path);
        LogoVerdict v = JudgeEpaFile(stored.empty() ? std::string() : ResolveStoredPath(stored, g_programDir),
                                     record.compressedSize);
        v.measuredUnder = record.measuredUnder;
        if (v.fits() && record.measuredUnder.known() && !(record.measuredUnder == CurrentBoardFor(LogoKind::Epa))) {
            v.otherBoard = true;
            return v;
        }
        JudgeEpaSize(v);
        return v;
    }
    LogoVerdict v;
    v.compressedSize = record.compressedSize;
    v.measuredUnder = record.measuredUnder;
    const std::string stored = FieldText(record.path);
    if (!stored.empty())
        v.shape = JudgeLogoFile(ResolveStoredPath(stored, g_programDir));
    if (stored.empty() || v.shape.fault == LogoFault::NotBmpFile) {
        // The bitmap cannot be read now: the format it had when it was measured.
        v.shape = LogoShape{};
        v.shape.bitCount = record.bitCount;
        v.shape.width = record.width;
        v.shape.height = record.height;
        const bool countOk = g_logoFormat == LogoFormat::Awbm
                                 ? record.bitCount == 4
                                 : (record.bitCount == 8 || record.bitCount == 4);
        if (!countOk)
            v.shape.fault = LogoFault::WrongColors;
        else if (!IsLogoFormat(record.bitCount, record.width, record.height))
            v.shape.fault = LogoFault::WrongSize;
    }
    // A size measured under another board's form or space says nothing about this one. A
    // record that does not say (an older link file) was measured again when the store was
    // loaded, if that could be done; it is taken at its word.
    if (v.shape.fault == LogoFault::None && record.measuredUnder.known() &&
        !(record.measuredUnder == CurrentBoard())) {
        v.otherBoard = true;
        return v;
    }
    JudgeSize(v);
    return v;
}

namespace {

// The words for an EPA logo where they differ from the full-screen logo's; nullopt where
// they do not (a file that is no BMP at all).
std::optional<QString> EpaVerdictReason(const LogoVerdict& v)
{
    if (!v.epaFault.empty())
        return QStringLiteral("Cannot be this board's EPA logo: %1").arg(Native(v.epaFault));
    switch (v.shape.fault) {
    case LogoFault::None:
        if (v.otherBoard)
            return QStringLiteral("Measured for another board's EPA logo; recheck it");
        return QString();
    case LogoFault::TooLarge:
        return QStringLiteral("Too large by %1 %2: %3 bytes compressed, where the board's EPA logo "
                              "has room for less than %4 bytes")
            .arg(Native(FormatThousands(v.bytesOver)),
                 v.bytesOver == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"),
                 Native(FormatThousands(v.compressedSize)), Native(FormatThousands(v.room)));
    default:
        return std::nullopt;
    }
}

} // namespace

QString LogoVerdictReason(const LogoVerdict& v)
{
    if (v.logo == LogoKind::Epa)
        if (std::optional<QString> reason = EpaVerdictReason(v))
            return *reason;
    const LogoShape& s = v.shape;
    const bool awbm = g_logoFormat == LogoFormat::Awbm;
    switch (s.fault) {
    case LogoFault::None:
        if (v.otherBoard)
            return QStringLiteral("Measured for another board setting (%1 logos, %2 bytes of logo "
                                  "space); recheck it")
                .arg(FormName(v.measuredUnder.form), Native(FormatThousands(v.measuredUnder.space)));
        return {};
    case LogoFault::NotBmpName:
        return QStringLiteral("Not a .BMP file");
    case LogoFault::NotBmpFile:
        if (!s.oddKind.empty())
            return QStringLiteral("It is %1, not a bitmap file").arg(Native(s.oddKind));
        return QStringLiteral("The bitmap cannot be read");
    case LogoFault::NotBmpFormat:
        return QStringLiteral("Not a BMP format file");
    case LogoFault::WrongColors:
        return QStringLiteral("Wrong number of colours: %1 bits per pixel; %2")
            .arg(s.bitCount)
            .arg(awbm ? QStringLiteral("this board takes only 16 colours (4 bits)")
                      : QStringLiteral("a logo has 256 colours (8 bits) or 16 colours (4 bits)"));
    case LogoFault::WrongSize:
        return QStringLiteral("Wrong size: %1 x %2 at %3 bits; %4")
            .arg(s.width)
            .arg(s.height)
            .arg(s.bitCount)
            .arg(awbm ? QStringLiteral("this board takes only 640 x 464 at 16 colours")
                      : QStringLiteral("a logo is 640 x 480 at 256 colours or 640 x 464 at 16 colours"));
    case LogoFault::Compressed:
        return QStringLiteral("Compressed BMP (%1): the logo must be stored uncompressed")
            .arg(CompressionName(s.compression));
    case LogoFault::Truncated:
        return QStringLiteral("The file ends %1 bytes before its last pixel row")
            .arg(Native(FormatThousands(static_cast<std::int64_t>(
                std::min<std::uint64_t>(s.missingBytes, INT64_MAX)))));
    case LogoFault::WrongPalette:
        return QStringLiteral("Not in the board's colours: %1").arg(Native(std::string(award::kStandardPaletteText)));
    case LogoFault::TooLarge:
        return QStringLiteral("Too large by %1 %2: %3 bytes compressed, where the board's "
                              "logo space takes less than %4")
            .arg(Native(FormatThousands(v.bytesOver)),
                 v.bytesOver == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"),
                 Native(FormatThousands(v.compressedSize)), Native(FormatThousands(g_logoSpace)));
    }
    return {};
}

bool IsLogoAvailable(const LinkRecord& record) { return JudgeLogo(record).fits(); }

int RemeasureLogoList()
{
    LoadLinkRecords(g_programDir);
    const std::vector<LinkRecord> entries = g_linkRecords;
    int measured = 0;
    for (const LinkRecord& entry : entries) {
        if (!IsMeasuredForAnotherBoard(entry))
            continue;
        const std::string stored = FieldText(entry.path);
        std::string longPath;
        // A bitmap that is gone keeps its row, as it was: Recheck is where the user drops it.
        if (stored.empty() ||
            !ResolveLongName(platform::FullPath(ResolveStoredPath(stored, g_programDir)), &longPath) ||
            !StoredPathFits(longPath, g_programDir))
            continue;
        // Quietly: a row that cannot be measured now says why in the list.
        if (RecordMeasurement(longPath, entry.fileName).isEmpty())
            ++measured;
    }
    if (measured)
        LoadLinkRecords(g_programDir);
    return measured;
}

bool CheckLogo(const std::string& bitmapPath)
{
    std::string linkName;
    LinkLookup found = FindLinkRecord(bitmapPath, &linkName);
    if (found == LINK_READ_ERROR) {
        platform::AppMessageBox(QStringLiteral("File read error!"));
        return false;
    }
    if (!StoredPathFits(bitmapPath, g_programDir)) {
        ShowPathTooLong(bitmapPath);
        return false;
    }
    if (found == LINK_FOUND_CURRENT) {
        if (platform::AppMessageBox(
                QStringLiteral("This file has been checked, Do you want to recheck this file"),
                platform::MbButtons::YesNo) != platform::IDYES)
            return false;
    } else if (found == LINK_FOUND_CHANGED) {
        platform::AppMessageBox(
            QStringLiteral("This file has been updated, Do you want to recheck this file"));
    } else {
        linkName.clear();
    }
    return MeasureAndRecord(bitmapPath, linkName);
}

void RecheckLogo(int index)
{
    if (index < 0 || index >= g_linkCount)
        return;
    const LinkRecord entry = g_linkRecords[static_cast<std::size_t>(index)];
    const std::string stored = FieldText(entry.path);
    const std::string linkName = entry.fileName;
    std::string longPath;
    if (stored.empty() ||
        !ResolveLongName(platform::FullPath(ResolveStoredPath(stored, g_programDir)), &longPath)) {
        DeleteLinkFile(linkName, g_programDir);
        platform::AppMessageBox(
            QStringLiteral("BMP file is not exist, this item will been removed from list!"));
        return;
    }
    if (!StoredPathFits(longPath, g_programDir)) {
        ShowPathTooLong(longPath);
        return;
    }
    MeasureAndRecord(longPath, linkName);
}

bool ResolveLongName(const std::string& absolutePath, std::string* longPath)
{
    // Linux keeps no second, short name: the name the folder lists is the name given.
    struct stat st {};
    if (::stat(absolutePath.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    *longPath = platform::DirName(absolutePath) + "/" + platform::BaseName(absolutePath);
    return true;
}
