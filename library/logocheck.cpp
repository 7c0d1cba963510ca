#include "library/logocheck.h"

#include "app/boardinfo.h"
#include "bios/toolrunner.h"
#include "bitmap/bmpfile.h"
#include "platform/fileutil.h"
#include "platform/messagebox.h"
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
    char buf[kRateTextLimit];
    std::size_t got = 0;
    while (got < sizeof buf) {
        ssize_t n = ::read(fd, buf + got, sizeof buf - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return std::string(buf, got);
}

QString Native(const std::string& path) { return QString::fromStdString(path); }

void ShowNotMeasured(const std::string& bitmapPath, const RateMeasurement& m)
{
    platform::AppMessageBox(
        QStringLiteral("The compressed size of %1 could not be measured: %2\n"
                       "The list was not changed.")
            .arg(Native(bitmapPath), m.failure));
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

// Measures the bitmap and writes its new link file after deleting `oldLinkName` (when not
// empty). The old link file is only deleted once the measurement has succeeded, so a failed
// probe costs no entry.
bool MeasureAndRecord(const std::string& bitmapPath, const std::string& oldLinkName)
{
    RateMeasurement m = MeasureRate(bitmapPath, g_programDir);
    if (!m.measured) {
        ShowNotMeasured(bitmapPath, m);
        return false;
    }
    std::int32_t raw = GetRawImageSize(bitmapPath);
    if (!oldLinkName.empty())
        DeleteLinkFile(oldLinkName, g_programDir);
    CreateLinkRecord(bitmapPath, g_programDir, CompressedSize(raw, m.rate));
    return true;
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

RateMeasurement MeasureRate(const std::string& bitmapPath, const std::string& dir)
{
    const std::string shortDir = platform::ShortPath(dir).value_or(dir);
    const std::string shortBitmap = platform::ShortPath(bitmapPath).value_or(bitmapPath);
    const std::string rateFile = dir + "/RATE.TXT";
    // A rate left by an earlier bitmap must never be taken for this one's.
    ::unlink(rateFile.c_str());

    platform::ProcessResult run;
    {
        CWaitCursor wait;
        run = RunAndWait({shortDir + "/GetSize.pif", shortDir + "/sample.bin", "/logo",
                          shortBitmap});
    }

    RateMeasurement m;
    std::optional<double> rate;
    if (std::optional<std::string> text = ReadHead(rateFile))
        rate = FindRate(text->data(), text->size());
    m.rate = rate.value_or(0.0);
    if (!run.started)
        m.failure = QStringLiteral("the size probe GetSize.pif could not be started.");
    else if (!run.exited)
        m.failure = QStringLiteral("the size probe GetSize.pif was terminated.");
    else if (run.exitCode != 0)
        m.failure = QStringLiteral("the size probe GetSize.pif ended with status %1.")
                        .arg(run.exitCode);
    else if (!rate)
        m.failure = QStringLiteral("the size probe GetSize.pif left no rate in RATE.TXT.");
    m.measured = m.failure.isEmpty();
    return m;
}

double MeasureCompressionRate(const std::string& bitmapPath, const std::string& dir)
{
    return MeasureRate(bitmapPath, dir).rate;
}

bool IsLogoAvailable(const LinkRecord& record)
{
    // A board that shows AWBM logos takes 16-colour pictures only.
    const bool boardTakes = g_logoFormat != LogoFormat::Awbm || record.bitCount == 4;
    return record.compressedSize < g_logoSpace &&
           IsLogoFormat(record.bitCount, record.width, record.height) && boardTakes;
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
    const std::string linkName = FieldText(entry.linkName);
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
