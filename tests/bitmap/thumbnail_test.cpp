// Thumbnails: where the shared cache keeps them, when a cached one still holds, and what a
// new one looks like.

#include "bitmap/thumbnail.h"
#include "bmpmaker.h"
#include "support/memorylimit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A 4-bit bitmap of `width` x `height`: its left half red, its right half blue.
std::string HalvesBmp(int width, int height)
{
    BmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 4;
    spec.colors = {qRgb(255, 0, 0), qRgb(0, 0, 255)};
    spec.clrUsed = 2;
    std::vector<std::uint32_t> values;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            values.push_back(x < width / 2 ? 0 : 1);
    spec.pixels = PackRows(values, width, height, 4);
    return MakeBmp(spec);
}

// A PNG chunk: length, type, data and the CRC-32 of type and data.
std::string PngChunk(const std::string& type, const std::string& data)
{
    const auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char byte : type + data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(~crc);
}

// The start of a PNG that declares `width` x `height` RGBA pixels, with the thumbnail texts
// `uri` and `mtime`; its pixel data is cut off after a few bytes.
std::string PngDeclaring(std::uint32_t width, std::uint32_t height, const QString& uri, qint64 mtime)
{
    const auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           PngChunk("IHDR", be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5)) +
           PngChunk("tEXt", "Thumb::URI" + std::string(1, '\0') + uri.toStdString()) +
           PngChunk("tEXt", "Thumb::MTime" + std::string(1, '\0') + std::to_string(mtime)) +
           PngChunk("IDAT", std::string("\x78\x9c\x63\x60", 4)) + PngChunk("IEND", "");
}

class ThumbnailTest : public ::testing::Test {
protected:
    QString Write(const QString& name, const std::string& bytes)
    {
        const QString path = m_files.filePath(name);
        EXPECT_TRUE(WriteBytes(path.toStdString(), bytes));
        return path;
    }
    QString CachePath(const QString& file) const
    {
        return ThumbnailPath(ThumbnailUri(file), m_cache.path());
    }
    static QImage ReadPng(const QString& path)
    {
        QImageReader reader(path, "png");
        return reader.read();
    }

    QTemporaryDir m_files;
    QTemporaryDir m_cache;
};

} // namespace

TEST(ThumbnailPath, IsTheMd5OfTheUriUnderNormal)
{
    // The example of the thumbnail layout's own description.
    EXPECT_EQ(ThumbnailPath(QStringLiteral("file:///home/jens/photos/me.png"), QStringLiteral("/c")),
              QStringLiteral("/c/thumbnails/normal/c6ee772d9e49320e97ec29a7eb5b1697.png"));
    // Spaces and letters beyond ASCII are percent-encoded as UTF-8.
    EXPECT_EQ(ThumbnailUri(QStringLiteral("/tmp/my logos/\u00fc.bmp")),
              QStringLiteral("file:///tmp/my%20logos/%C3%BC.bmp"));
}

TEST(ThumbnailCacheHome, FollowsXdgCacheHomeWhenAbsolute)
{
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", "/somewhere/cache");
    EXPECT_EQ(ThumbnailCacheHome(), QStringLiteral("/somewhere/cache"));
    qputenv("XDG_CACHE_HOME", "relative/cache");
    EXPECT_EQ(ThumbnailCacheHome(), QDir::homePath() + QStringLiteral("/.cache"));
    qunsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(ThumbnailCacheHome(), QDir::homePath() + QStringLiteral("/.cache"));
    if (!saved.isNull())
        qputenv("XDG_CACHE_HOME", saved);
}

TEST(IsThumbnailFor, OnlyTheSameUriAndModificationTime)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.setText(QStringLiteral("Thumb::URI"), QStringLiteral("file:///a.bmp"));
    image.setText(QStringLiteral("Thumb::MTime"), QStringLiteral("1000"));
    struct Case {
        const char* uri;
        qint64 mtime;
        bool valid;
    } cases[] = {
        {"file:///a.bmp", 1000, true},
        {"file:///a.bmp", 1001, false}, // the file changed since
        {"file:///b.bmp", 1000, false}, // another file's (a hash clash or a rename)
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsThumbnailFor(image, QString::fromLatin1(c.uri), c.mtime), c.valid)
            << c.uri << " " << c.mtime;
    EXPECT_FALSE(IsThumbnailFor(QImage(4, 4, QImage::Format_RGB32), QStringLiteral("file:///a.bmp"), 1000));
}

TEST(MakeThumbnail, KeepsProportionsAndColoursAndNeverEnlarges)
{
    QTemporaryDir dir;
    const std::string large = dir.filePath(QStringLiteral("large.bmp")).toStdString();
    const std::string small = dir.filePath(QStringLiteral("small.bmp")).toStdString();
    ASSERT_TRUE(WriteBytes(large, HalvesBmp(640, 480)));
    ASSERT_TRUE(WriteBytes(small, HalvesBmp(40, 30)));
    const QImage big = MakeThumbnail(large);
    EXPECT_EQ(big.size(), QSize(128, 96));
    EXPECT_EQ(QColor(big.pixel(10, 48)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(big.pixel(117, 48)), QColor(0, 0, 255));
    EXPECT_EQ(MakeThumbnail(small).size(), QSize(40, 30));
}

TEST_F(ThumbnailTest, ANewThumbnailIsWrittenForTheUserAlone)
{
    const QString file = Write(QStringLiteral("logo.bmp"), HalvesBmp(640, 480));
    const QImage made = CachedThumbnail(file, m_cache.path());
    ASSERT_FALSE(made.isNull());
    const QString cached = CachePath(file);
    const QImage stored = ReadPng(cached);
    ASSERT_FALSE(stored.isNull()) << cached.toStdString();
    EXPECT_TRUE(IsThumbnailFor(stored, ThumbnailUri(file),
                               QFileInfo(file).lastModified().toSecsSinceEpoch()));
    EXPECT_EQ(stored.size(), QSize(128, 96));
    EXPECT_EQ(QFile::permissions(cached) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup |
                                            QFile::WriteOther),
              QFile::Permissions());
    // Nothing but the thumbnail is left in its folder (no temporary file).
    EXPECT_EQ(QDir(QFileInfo(cached).absolutePath()).entryList(QDir::Files).size(), 1);
}

TEST_F(ThumbnailTest, AValidCachedThumbnailIsUsedAndAStaleOneIsReplaced)
{
    const QString file = Write(QStringLiteral("logo.bmp"), HalvesBmp(640, 480));
    ASSERT_FALSE(CachedThumbnail(file, m_cache.path()).isNull());
    const QString cached = CachePath(file);
    const qint64 mtime = QFileInfo(file).lastModified().toSecsSinceEpoch();

    // A cached picture that still holds is what comes back, though it is not what the file
    // would draw.
    QImage marker(7, 5, QImage::Format_RGB32);
    marker.fill(Qt::green);
    marker.setText(QStringLiteral("Thumb::URI"), ThumbnailUri(file));
    marker.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
    ASSERT_TRUE(marker.save(cached, "png"));
    EXPECT_EQ(CachedThumbnail(file, m_cache.path()).size(), QSize(7, 5));

    // Made for the file as it was before: drawn again and written over the stale one.
    marker.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime - 60));
    ASSERT_TRUE(marker.save(cached, "png"));
    EXPECT_EQ(CachedThumbnail(file, m_cache.path()).size(), QSize(128, 96));
    EXPECT_EQ(ReadPng(cached).size(), QSize(128, 96));
}

// Bitmaps whose pixels would take more than the loader's limit have no thumbnail, and the
// loader refuses them before taking the memory; an ordinary large one still has one.
TEST(MakeThumbnail, ABitmapBeyondTheLimitHasNoneAndTakesNoMemoryForIt)
{
    constexpr std::uint64_t MiB = 1 << 20;
    QTemporaryDir dir;
    const std::string huge = dir.filePath(QStringLiteral("huge.bmp")).toStdString();
    const std::string large = dir.filePath(QStringLiteral("large.bmp")).toStdString();
    BmpSpec spec;
    spec.width = 16384;
    spec.height = 8192;
    spec.bits = 32;
    ASSERT_TRUE(WriteSparseBmp(huge, spec, 54 + 512 * MiB));
    spec.width = 8192;
    spec.height = 6144;
    spec.bits = 8;
    spec.colors = TestColors(256);
    ASSERT_TRUE(WriteSparseBmp(large, spec, 54 + 1024 + 48 * MiB));
    const auto thumbnails = [&] {
        return MakeThumbnail(huge).isNull() && MakeThumbnail(large).size() == QSize(128, 96);
    };
    std::string why;
    if (CanLimitAddressSpace())
        EXPECT_TRUE(RunWithLittleMemory(thumbnails, 96 * MiB, why)) << why;
    else
        EXPECT_TRUE(thumbnails());
}

// A cached PNG is only decoded when it declares a thumbnail's size: one larger (anyone can
// write into the cache) is drawn again from the file, and one that declares a huge picture
// is not given the memory it asks for.
TEST_F(ThumbnailTest, ACachedPictureLargerThanAThumbnailIsNotTaken)
{
    const QString file = Write(QStringLiteral("logo.bmp"), HalvesBmp(640, 480));
    const QString cached = CachePath(file);
    const qint64 mtime = QFileInfo(file).lastModified().toSecsSinceEpoch();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(cached).absolutePath()));

    QImage tooLarge(200, 150, QImage::Format_RGB32);
    tooLarge.fill(Qt::green);
    tooLarge.setText(QStringLiteral("Thumb::URI"), ThumbnailUri(file));
    tooLarge.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
    ASSERT_TRUE(tooLarge.save(cached, "png"));
    EXPECT_EQ(CachedThumbnail(file, m_cache.path()).size(), QSize(128, 96));
    EXPECT_EQ(ReadPng(cached).size(), QSize(128, 96)) << "and written over";

    ASSERT_TRUE(WriteBytes(cached.toStdString(), PngDeclaring(8000, 8000, ThumbnailUri(file), mtime)));
    const auto thumbnail = [&] {
        return CachedThumbnail(file, m_cache.path()).size() == QSize(128, 96);
    };
    std::string why;
    if (CanLimitAddressSpace())
        EXPECT_TRUE(RunWithLittleMemory(thumbnail, 64 << 20, why)) << why;
    else
        EXPECT_TRUE(thumbnail());
}

TEST_F(ThumbnailTest, AFileThatCannotBeDrawnHasNoThumbnail)
{
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"text.bmp", "not a bitmap at all"},
        {"header.bmp", HalvesBmp(640, 480).substr(0, 20)},
        {"empty.bmp", ""},
    };
    for (const Case& c : cases) {
        const QString file = Write(QString::fromLatin1(c.name), c.bytes);
        EXPECT_TRUE(CachedThumbnail(file, m_cache.path()).isNull()) << c.name;
        EXPECT_FALSE(QFile::exists(CachePath(file))) << c.name;
    }
    EXPECT_TRUE(CachedThumbnail(m_files.filePath(QStringLiteral("missing.bmp")), m_cache.path()).isNull());
}

TEST_F(ThumbnailTest, ACacheThatCannotBeWrittenStillGivesTheThumbnail)
{
    const QString file = Write(QStringLiteral("logo.bmp"), HalvesBmp(64, 48));
    // A plain file where the cache's folder should be.
    const QString blocked = m_cache.filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(WriteBytes(blocked.toStdString(), "x"));
    EXPECT_EQ(CachedThumbnail(file, blocked).size(), QSize(64, 48));
}
