// Any picture to a logo bitmap: every kind of input through each target gives a bitmap
// that has the logo format, passes the logo check, and whose measured size is what the
// ROM image editor really spends on it.

#include "picture/fitsearch.h"
#include "picture/logopicture.h"
#include "picture/logosize.h"
#include "picturemaker.h"

#include "awardrom.h"
#include "awbm.h"
#include "logopalette.h"
#include "app/boardinfo.h"
#include "bitmap/bmpfile.h"
#include "support/boxrecorder.h"
#include "support/memorylimit.h"
#include "support/sandbox.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <set>

namespace {

award::ByteView View(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

QByteArray Encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

// What the ROM image editor spends on `bmp`: the growth of the module chain when it
// inserts it into the simulated board's image, or the size it names when it refuses it
// for want of space.
std::int64_t EditorCost(const QByteArray& bmp)
{
    QTemporaryDir dir;
    const QString board = QString::fromStdString(BuiltProgramDir() + "/Board/flash.rom");
    QFile::copy(board, dir.filePath(QStringLiteral("old.bin")));
    WriteFileBytes(dir.filePath(QStringLiteral("bios.Bmp")), bmp);
    QProcess editor;
    editor.setWorkingDirectory(dir.path());
    editor.start(QString::fromStdString(BuiltProgramDir() + "/utility/Cbrom.exe"),
                 {QStringLiteral("old.bin"), QStringLiteral("/logo"), QStringLiteral("bios.Bmp")});
    if (!editor.waitForFinished(60000))
        return -1;
    const QByteArray err = editor.readAllStandardError();
    if (editor.exitCode() != 0) {
        const QByteArray needs = "the logo needs ";
        const qsizetype at = err.indexOf(needs);
        return at < 0 ? -1 : err.mid(at + needs.size()).split(' ').first().toLongLong();
    }
    QFile before(board), after(dir.filePath(QStringLiteral("old.bin")));
    before.open(QIODevice::ReadOnly);
    after.open(QIODevice::ReadOnly);
    const QByteArray a = before.readAll(), b = after.readAll();
    award::ImageInfo infoBefore, infoAfter;
    std::string error;
    if (!award::ReadImage(View(a), infoBefore, error) || !award::ReadImage(View(b), infoAfter, error))
        return -1;
    return std::int64_t(infoAfter.chainEnd) - std::int64_t(infoBefore.chainEnd);
}

// ---------------------------------------------------------------------------------------

struct InputCase {
    const char* name;
    const char* fileName;
    std::function<QByteArray()> make;
    QSize loadedSize; // after the EXIF turn and any reduced decoding
};

QImage AlphaLogo()
{
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(30, 120, 220, 230));
    p.setPen(QPen(QColor(255, 255, 255, 128), 6));
    p.drawEllipse(QRect(40, 20, 220, 160));
    return image;
}

QImage OneBit()
{
    QImage image(200, 100, QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            image.setPixel(x, y, ((x / 10 + y / 10) % 2) ? 1u : 0u);
    return image;
}

QImage Grey()
{
    QImage image(320, 240, QImage::Format_Grayscale8);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            image.scanLine(y)[x] = uchar((x + y) * 255 / 560);
    return image;
}

const InputCase kInputs[] = {
    {"PngWithAlpha", "mark.png", [] { return Encode(AlphaLogo(), "png"); }, {300, 200}},
    {"JpegTurnedByExif", "photo.jpg",
     [] { return JpegWithOrientation(MakePhoto(200, 100), 6); }, {100, 200}},
    {"OneBitBmp", "chequer.bmp", [] { return Encode(OneBit(), "bmp"); }, {200, 100}},
    {"TrueColour1920x1080", "wide.bmp",
     [] { return Encode(MakePhoto(1920, 1080).convertToFormat(QImage::Format_RGB888), "bmp"); },
     {1920, 1080}}, // BMP is not reduced while decoding
    {"Icon16x16", "icon.ico", [] { return Encode(MakeMark(16, 16), "ico"); }, {16, 16}},
    {"GreyPng", "grey.png", [] { return Encode(Grey(), "png"); }, {320, 240}},
    {"Gif", "anim.gif", [] { return GifOf(MakeMark(120, 90).convertToFormat(QImage::Format_Indexed8)); }, {120, 90}},
    {"WebP", "photo.webp", [] { return Encode(MakePhoto(160, 120), "webp"); }, {160, 120}},
    {"Tiff", "photo.tiff", [] { return Encode(MakePhoto(160, 120), "tiff"); }, {160, 120}},
};

struct ConversionCase {
    const InputCase* input;
    LogoTarget target;
};

std::vector<ConversionCase> AllConversions()
{
    std::vector<ConversionCase> cases;
    for (const InputCase& input : kInputs)
        for (LogoTarget target : {LogoTarget::Colours256, LogoTarget::Colours16})
            cases.push_back({&input, target});
    return cases;
}

void PrintTo(const ConversionCase& c, std::ostream* os)
{
    *os << c.input->name << " to " << TargetName(c.target).toStdString();
}

class PictureToLogo : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(PictureToLogo, GivesALogoBitmapWhoseMeasuredSizeIsTheEditorsCost)
{
    const InputCase& input = *GetParam().input;
    const LogoTarget target = GetParam().target;
    const LogoTargetSpec spec = TargetSpec(target);
    QTemporaryDir dir;
    const QString picturePath = dir.filePath(QString::fromUtf8(input.fileName));
    ASSERT_TRUE(WriteFileBytes(picturePath, input.make()));

    QString error;
    const QImage picture = LoadPicture(picturePath, &error);
    ASSERT_FALSE(picture.isNull()) << error.toStdString();
    EXPECT_EQ(picture.size(), input.loadedSize);

    LogoJob job;
    job.target = target;
    job.dir = BuiltProgramDir();
    job.space = 70 * 1024;
    const LogoOutcome outcome = MakeLogo(picture, job);
    const FitResult& logo = outcome.result;
    ASSERT_FALSE(logo.bmp.isEmpty()) << logo.error.toStdString();
    EXPECT_LE(logo.logo.colorCount(), spec.maxColours);

    std::string why;
    EXPECT_TRUE(award::CheckLogoBitmap(View(logo.bmp), why)) << why;
    const QString bmpPath = dir.filePath(QStringLiteral("logo.bmp"));
    ASSERT_TRUE(WriteFileBytes(bmpPath, logo.bmp));
    BoxRecorder boxes;
    EXPECT_TRUE(ValidateLogoBitmap(bmpPath.toStdString()));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(QLatin1Char('\n')).toStdString();

    // Read back by Qt, the bitmap shows the reduced picture.
    const QImage back = QImage::fromData(logo.bmp, "BMP");
    ASSERT_EQ(back.size(), QSize(spec.width, spec.height));
    EXPECT_LT(MeanColourError(back, logo.logo), 0.001);

    ASSERT_TRUE(logo.bytes.has_value()) << logo.error.toStdString();
    EXPECT_EQ(*logo.bytes, EditorCost(logo.bmp));
}

INSTANTIATE_TEST_SUITE_P(Inputs, PictureToLogo, ::testing::ValuesIn(AllConversions()),
                         [](const auto& p) {
                             return std::string(p.param.input->name) +
                                    (p.param.target == LogoTarget::Colours16 ? "_16" : "_256");
                         });

// ---------------------------------------------------------------------------------------

TEST(LoadPicture, LargeJpegIsDecodedReducedWithItsProportions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.jpg"));
    ASSERT_TRUE(WriteFileBytes(path, JpegWithOrientation(MakePhoto(1600, 1000), 8, 80)));
    QString error;
    const QImage picture = LoadPicture(path, &error);
    ASSERT_FALSE(picture.isNull()) << error.toStdString();
    EXPECT_EQ(picture.size(), QSize(640, 1024)); // turned, shorter side 640
}

TEST(LoadPicture, ExifOrientationTurnsThePicture)
{
    // Left half red, right half blue; orientation 6 turns it a quarter clockwise, so red
    // ends up on top.
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, 32, 32, Qt::red);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("turned.jpg"));
    ASSERT_TRUE(WriteFileBytes(path, JpegWithOrientation(image, 6)));
    QString error;
    const QImage picture = LoadPicture(path, &error);
    ASSERT_EQ(picture.size(), QSize(32, 64)) << error.toStdString();
    EXPECT_GT(qRed(picture.pixel(16, 8)), 200);
    EXPECT_GT(qBlue(picture.pixel(16, 56)), 200);
}

// A PNG whose header claims `width` x `height` pixels, with one tiny data chunk.
QByteArray PngClaiming(quint32 width, quint32 height)
{
    auto crc32 = [](const QByteArray& bytes) {
        quint32 c = 0xFFFFFFFFu;
        for (char ch : bytes) {
            c ^= quint8(ch);
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        }
        return c ^ 0xFFFFFFFFu;
    };
    auto be32 = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (24 - 8 * i)) & 0xFF);
        return b;
    };
    auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type, 4) + data;
        return be32(quint32(data.size())) + body + be32(crc32(body));
    };
    const QByteArray header = be32(width) + be32(height) + QByteArray("\x08\x02\0\0\0", 5);
    const QByteArray pixels = qCompress(QByteArray(64, '\0')).mid(4); // a zlib stream
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", pixels) +
           chunk("IEND", {});
}

TEST(LoadPicture, FilesThatAreNoPicturesGiveAReasonAndNoImage)
{
    QTemporaryDir dir;
    const QByteArray png = Encode(MakeMark(100, 80), "png");
    const std::pair<const char*, QByteArray> files[] = {
        {"text.png", QByteArray("this is not a picture\n")},
        {"empty.jpg", QByteArray()},
        {"cut.png", png.left(png.size() / 3)},
        {"random.bmp", QByteArray("BM\xff\xff\xff\x7f\0\0\0\0\x36\0\0\0\x28\0\0\0\xff\xff\xff\x7f", 22)},
        {"huge.png", PngClaiming(60000, 60000)}, // 14 GB of pixels: refused, not attempted
    };
    for (const auto& [name, bytes] : files) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(WriteFileBytes(path, bytes));
        QString error;
        const QImage picture = LoadPicture(path, &error);
        EXPECT_TRUE(picture.isNull()) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
    QString error;
    EXPECT_TRUE(LoadPicture(dir.filePath(QStringLiteral("missing.png")), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
}

// An uncompressed BMP of `width` x `height` at 24 or 32 bits whose pixels are never written:
// the file is as long as they need and takes a few kilobytes on disk.
bool WriteSparseBmp(const QString& path, qint32 width, qint32 height, int bits)
{
    const qint64 stride = (qint64(width) * bits + 31) / 32 * 4;
    const qint64 size = 54 + stride * height;
    QByteArray head(54, '\0');
    const auto put = [&head](int at, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            head[at + i] = char(v >> (8 * i));
    };
    head[0] = 'B';
    head[1] = 'M';
    put(2, quint32(std::min<qint64>(size, 0xFFFFFFFF)), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, quint32(width), 4);
    put(22, quint32(height), 4);
    put(26, 1, 2);
    put(28, quint32(bits), 2);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(head) == 54 && file.resize(size);
}

// A picture that would decode to more than 64 megapixels is refused with its size before
// Qt is asked for its memory; one below it is read. Where it can, under an address-space
// limit far below what the refused pictures would take.
TEST(LoadPicture, APictureBeyondTheLimitIsRefusedWithItsSizeBeforeItIsDecoded)
{
    QTemporaryDir dir;
    const QString sparse = dir.filePath(QStringLiteral("sparse.bmp"));
    const QString png = dir.filePath(QStringLiteral("claims.png"));
    const QString ordinary = dir.filePath(QStringLiteral("ordinary.bmp"));
    ASSERT_TRUE(WriteSparseBmp(sparse, 16384, 8192, 32));
    ASSERT_TRUE(WriteFileBytes(png, PngClaiming(10000, 8000)));
    ASSERT_TRUE(WriteSparseBmp(ordinary, 4000, 3000, 24));
    // What went wrong is told on the standard error: the child's result is one bit.
    const auto said = [](const QString& error, const QString& expected) {
        if (error != expected)
            std::fprintf(stderr, "said \"%s\", not \"%s\"\n", qPrintable(error), qPrintable(expected));
        return error == expected;
    };
    const auto load = [&] {
        QString error;
        const bool sparseRefused =
            LoadPicture(sparse, &error).isNull() &&
            said(error, "the picture is 16384 x 8192 pixels; pictures of up to 64 megapixels can be read");
        const bool pngRefused =
            LoadPicture(png, &error).isNull() &&
            said(error, "the picture is 10000 x 8000 pixels; pictures of up to 64 megapixels can be read");
        const QSize read = LoadPicture(ordinary, &error).size();
        return sparseRefused && pngRefused && (read == QSize(4000, 3000) || said(error, "the picture is read"));
    };
    std::string why;
    if (CanLimitAddressSpace())
        EXPECT_TRUE(RunWithLittleMemory(load, 128 << 20, why)) << why;
    else
        EXPECT_TRUE(load());
}

// Qt reads a picture cut short without an error: a JPEG comes out with a grey lower part, a
// BMP with a black one. Such a picture is refused in plain words, not made into a logo.
TEST(LoadPicture, APictureReadOnlyInPartIsRefused)
{
    QTemporaryDir dir;
    const QImage photo = MakePhoto(320, 240);
    const QByteArray jpeg = Encode(photo, "jpg");
    const QByteArray bmp = Encode(photo, "bmp");
    const struct {
        const char* name;
        QByteArray bytes;
        const char* said;
    } cases[] = {
        {"cut.jpg", jpeg.left(jpeg.size() / 2), "JPEG"},
        {"cut.bmp", bmp.left(bmp.size() - 1000), "the file ends 1000 bytes before its last pixel row"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        QString error;
        EXPECT_TRUE(LoadPicture(path, &error).isNull());
        EXPECT_TRUE(error.startsWith(QStringLiteral("the picture is damaged or cut short"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.said))) << error.toStdString();
    }
    // Whole, the same pictures are read.
    for (const auto& [name, bytes] : {std::pair{"whole.jpg", jpeg}, std::pair{"whole.bmp", bmp}}) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(WriteFileBytes(path, bytes));
        QString error;
        EXPECT_EQ(LoadPicture(path, &error).size(), photo.size()) << name << error.toStdString();
    }
}

// A FIFO or a folder named like a picture is refused by its kind, never opened: opening a
// FIFO waits for a writer, and make-logo would hang.
TEST(LoadPicture, WhatIsNoFileIsRefusedByItsKind)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.png"));
    ASSERT_TRUE(QDir().mkdir(folder));
    for (const auto& [path, kind] : {std::pair{fifo, "a FIFO"}, std::pair{folder, "a folder"}}) {
        QString error;
        EXPECT_TRUE(LoadPicture(path, &error).isNull());
        EXPECT_EQ(error, QStringLiteral("%1 is %2, not a picture file").arg(path, QString::fromUtf8(kind)));
        EXPECT_FALSE(IsReadablePicture(path));
    }
}

TEST(OfferedTargets, AnAwbmBoardTakesOnlySixteenColours)
{
    EXPECT_EQ(OfferedTargets(LogoFormat::Awbm), std::vector<LogoTarget>{LogoTarget::Awbm16});
    EXPECT_EQ(OfferedTargets(LogoFormat::Bmp),
              (std::vector<LogoTarget>{LogoTarget::Colours256, LogoTarget::Colours16}));
}

TEST(TargetForColours, FollowsTheBoardAndRefusesWhatItCannotShow)
{
    struct Case {
        LogoFormat form;
        int colours;
        std::optional<LogoTarget> target;
    } const cases[] = {
        {LogoFormat::Bmp, 0, LogoTarget::Colours256},  {LogoFormat::Bmp, 256, LogoTarget::Colours256},
        {LogoFormat::Bmp, 16, LogoTarget::Colours16},  {LogoFormat::Awbm, 0, LogoTarget::Awbm16},
        {LogoFormat::Awbm, 16, LogoTarget::Awbm16},    {LogoFormat::Awbm, 256, std::nullopt},
        {LogoFormat::Bmp, 8, std::nullopt},
    };
    for (const Case& c : cases) {
        QString why;
        EXPECT_EQ(TargetForColours(c.form, c.colours, &why), c.target)
            << (c.form == LogoFormat::Awbm ? "AWBM " : "BMP ") << c.colours;
        EXPECT_EQ(why.isEmpty(), c.target.has_value()) << why.toStdString();
    }
    QString why;
    TargetForColours(LogoFormat::Awbm, 256, &why);
    EXPECT_EQ(why, QStringLiteral("this board shows 16-colour AWBM logos"));
}

// A logo bitmap's header fields and palette, read from its bytes.
struct BmpFacts {
    int bitCount = 0;
    int width = 0;
    int height = 0;
    QList<QRgb> palette;
    std::set<int> indexesUsed;
};

BmpFacts ReadFacts(const QByteArray& bmp)
{
    auto u32 = [&](int at) {
        return quint32(uchar(bmp[at])) | quint32(uchar(bmp[at + 1])) << 8 |
               quint32(uchar(bmp[at + 2])) << 16 | quint32(uchar(bmp[at + 3])) << 24;
    };
    BmpFacts f;
    if (bmp.size() < 54)
        return f;
    f.width = int(u32(18));
    f.height = int(u32(22));
    f.bitCount = uchar(bmp[28]);
    const int entries = 1 << f.bitCount;
    const int offBits = int(u32(10));
    for (int i = 0; i < entries; ++i) {
        const char* e = bmp.constData() + 54 + 4 * i;
        f.palette.append(qRgb(uchar(e[2]), uchar(e[1]), uchar(e[0])));
    }
    const int stride = (f.bitCount * f.width + 31) / 32 * 4;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const uchar byte = uchar(bmp[offBits + y * stride + (f.bitCount == 8 ? x : x / 2)]);
            f.indexesUsed.insert(f.bitCount == 8 ? byte : (x & 1) ? byte & 0x0F : byte >> 4);
        }
    return f;
}

// A picture with no dark colour anywhere: pale gradients.
QImage PalePicture()
{
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(160 + x % 96, 170 + y % 86, 200 + (x + y) % 56));
    return image;
}

// The picture follows the board: made with the board's usual target (or 16 colours asked
// for), an AWBM board's logo leaves entries 6 and 15 to its BIOS and keeps entry 0 dark; a
// BMP board's logos use their whole palette as before.
TEST(PicturesFollowTheBoard, AnAwbmBoardsPaletteLeavesTheBiosEntriesAlone)
{
    struct Case {
        const char* name;
        LogoFormat form;
        int colours; // asked for; 0 the board's usual logo
        QImage picture;
        int bitCount;
        int height;
        bool biosEntries;
    } const cases[] = {
        {"AwbmPhoto", LogoFormat::Awbm, 0, MakePhoto(800, 600), 4, 464, true},
        {"AwbmPhotoSixteenAskedFor", LogoFormat::Awbm, 16, MakePhoto(640, 480, 7), 4, 464, true},
        {"AwbmPalePicture", LogoFormat::Awbm, 0, PalePicture(), 4, 464, true},
        {"BmpPhoto", LogoFormat::Bmp, 0, MakePhoto(800, 600), 8, 480, false},
        {"BmpPhotoSixteen", LogoFormat::Bmp, 16, MakePhoto(800, 600), 4, 464, false},
    };
    const LogoFormat saved = g_logoFormat;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_logoFormat = c.form;
        const std::optional<LogoTarget> target = TargetForColours(c.form, c.colours, nullptr);
        ASSERT_TRUE(target);
        LogoJob job;
        job.target = *target;
        job.fit = true;
        job.space = 70 * 1024;
        job.dir = BuiltProgramDir();
        const FitResult logo = MakeLogo(c.picture, job).result;
        ASSERT_FALSE(logo.bmp.isEmpty()) << logo.error.toStdString();
        EXPECT_TRUE(logo.fits) << logo.error.toStdString();
        const BmpFacts f = ReadFacts(logo.bmp);
        EXPECT_EQ(f.bitCount, c.bitCount);
        EXPECT_EQ(f.width, 640);
        EXPECT_EQ(f.height, c.height);
        if (c.biosEntries) {
            EXPECT_FALSE(f.indexesUsed.count(kBiosEntryA)) << "a pixel uses entry 6";
            EXPECT_FALSE(f.indexesUsed.count(kBiosEntryB)) << "a pixel uses entry 15";
            EXPECT_EQ(f.palette[kBiosEntryA], qRgb(156, 172, 160));
            EXPECT_EQ(f.palette[kBiosEntryB], qRgb(255, 255, 255));
            EXPECT_LE(Luma(f.palette[0]), kDarkLuma) << std::hex << f.palette[0];
            // The editor takes it as the board's own 16-colour picture.
            std::vector<std::uint8_t> awbm;
            std::string why;
            EXPECT_TRUE(award::BmpToAwbm(View(logo.bmp), awbm, why)) << why;
        } else if (c.bitCount == 4) {
            // Every entry is the picture's, as it always was on a BMP board.
            EXPECT_EQ(f.indexesUsed.size(), 16u);
        }
    }
    g_logoFormat = saved;
}

// A picture drawn only in standard colours, in bands of each.
QImage StandardBands()
{
    const QList<QRgb> standard = StandardColourTable();
    QImage image(640, 464, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, standard[(x / 40 + y / 29) % 16]);
    return image;
}

// A board that draws the 16 standard colours index for index gets its logo mapped onto
// exactly those, with them as its palette, so that file, preview and board agree.
TEST(PicturesFollowTheBoard, ABoardOfTheStandardColoursGetsThemAsThePalette)
{
    EXPECT_EQ(OfferedTargets(LogoFormat::Awbm, LogoPalette::Standard),
              std::vector<LogoTarget>{LogoTarget::AwbmStandard16});
    EXPECT_EQ(OfferedTargets(LogoFormat::Bmp, LogoPalette::Standard),
              (std::vector<LogoTarget>{LogoTarget::Colours256, LogoTarget::Colours16}))
        << "a board of Windows BMP logos draws the file's palette";
    EXPECT_EQ(TargetForColours(LogoFormat::Awbm, 16, nullptr, LogoPalette::Standard), LogoTarget::AwbmStandard16);
    EXPECT_EQ(TargetForColours(LogoFormat::Awbm, 256, nullptr, LogoPalette::Standard), std::nullopt);

    const LogoFormat savedFormat = g_logoFormat;
    const LogoPalette savedPalette = g_logoPalette;
    g_logoFormat = LogoFormat::Awbm;
    g_logoPalette = LogoPalette::Standard;
    struct Case {
        const char* name;
        QImage picture;
        bool fit;
        QuantizeSettings settings;
        int maxIndexes;   // distinct palette entries the pixels may use
        bool exact;       // a picture of standard colours comes through unchanged
    } const cases[] = {
        {"PhotoFitted", MakePhoto(800, 600), true, {}, 16, false},
        {"PhotoFourColours", MakePhoto(640, 480, 3), false, {4, 0.0f, 0, false, true}, 4, false},
        {"StandardBandsDithered", StandardBands(), false, {16, 1.0f, 0, false, true}, 16, true},
        {"StandardBandsUndithered", StandardBands(), false, {16, 0.0f, 0, false, true}, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogoJob job;
        job.target = LogoTarget::AwbmStandard16;
        job.fit = c.fit;
        job.settings = c.settings;
        job.space = 70 * 1024;
        job.dir = BuiltProgramDir();
        const LogoOutcome made = MakeLogo(c.picture, job);
        const FitResult& logo = made.result;
        ASSERT_FALSE(logo.bmp.isEmpty()) << logo.error.toStdString();
        const BmpFacts f = ReadFacts(logo.bmp);
        EXPECT_EQ(f.bitCount, 4);
        EXPECT_EQ(f.height, 464);
        EXPECT_EQ(f.palette, StandardColourTable());
        EXPECT_TRUE(award::BmpHasStandardPalette(View(logo.bmp)));
        EXPECT_LE(int(f.indexesUsed.size()), c.maxIndexes);
        if (c.fit) {
            EXPECT_TRUE(logo.fits) << logo.error.toStdString();
        }
        const double error = MeanColourError(logo.logo.convertToFormat(QImage::Format_RGB32), made.canvas);
        if (c.exact) {
            EXPECT_EQ(error, 0.0);
        } else {
            EXPECT_LT(error, 120.0);
        }
        // The editor keeps it as it is: its AWBM palette is the standard colours.
        std::vector<std::uint8_t> awbm;
        std::string why;
        ASSERT_TRUE(award::BmpToAwbm(View(logo.bmp), awbm, why)) << why;
        award::AwbmPicture picture;
        ASSERT_TRUE(award::DecodeAwbm(awbm, picture, why)) << why;
        for (std::size_t i = 0; i < 16; ++i)
            EXPECT_EQ(picture.palette[i][0], award::kStandardColours[i][0] >> 2) << i;
    }
    g_logoFormat = savedFormat;
    g_logoPalette = savedPalette;
}

TEST(AwbmPaletteLayout, PutsTheDarkestColourFirstAndMovesEachPixelWithItsColour)
{
    QImage indexed(14, 1, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (int i = 0; i < 14; ++i)
        colours.append(qRgb(200 - i, 100 + i, 50)); // the last is the darkest
    colours[9] = qRgb(10, 20, 30);                  // ... but this one is darker still
    indexed.setColorTable(colours);
    for (int x = 0; x < 14; ++x)
        indexed.setPixel(x, 0, uint(x));
    const QImage laid = AwbmPaletteLayout(indexed);
    ASSERT_EQ(laid.colorCount(), 16);
    EXPECT_EQ(laid.color(0), qRgb(10, 20, 30));
    for (int x = 0; x < 14; ++x) {
        EXPECT_EQ(laid.pixel(x, 0), indexed.pixel(x, 0)) << "pixel " << x << " shows another colour";
        EXPECT_NE(laid.pixelIndex(x, 0), kBiosEntryA);
        EXPECT_NE(laid.pixelIndex(x, 0), kBiosEntryB);
    }
    colours.append(qRgb(1, 1, 1));
    indexed.setColorTable(colours);
    EXPECT_TRUE(AwbmPaletteLayout(indexed).isNull()) << "15 colours leave no room for the BIOS's two";
}

TEST(BorderColour, IsTheColourAroundThePicture)
{
    QImage framed(100, 60, QImage::Format_RGB32);
    framed.fill(QColor(200, 10, 10));
    QPainter(&framed).fillRect(5, 5, 90, 50, Qt::blue);
    EXPECT_EQ(BorderColour(framed), QColor(200, 10, 10));

    // A transparent ring is the boot screen's black.
    EXPECT_EQ(BorderColour(AlphaLogo()), QColor(Qt::black));
    EXPECT_EQ(BorderColour(QImage()), QColor(Qt::black));
}

struct PlacementCase {
    const char* name;
    Placement placement;
    bool topBand;     // background shows above the picture
    bool cropped;     // the picture's left edge is cut off
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class PlacePictureTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacePictureTest, PutsAWidePictureOnTheCanvas)
{
    // 2:1, left eighth green, the rest red; background blue.
    QImage wide(400, 200, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QPainter(&wide).fillRect(0, 0, 50, 200, Qt::green);
    const QImage canvas = PlacePicture(wide, QSize(640, 480), GetParam().placement, Qt::blue);
    ASSERT_EQ(canvas.size(), QSize(640, 480));
    EXPECT_EQ(canvas.format(), QImage::Format_RGB32);
    EXPECT_EQ(canvas.pixel(320, 10) == QColor(Qt::blue).rgb(), GetParam().topBand);
    // The green eighth is at least 80 pixels wide unless the fill cut it away.
    const QRgb left = canvas.pixel(5, 240);
    EXPECT_EQ(qGreen(left) > 200 && qRed(left) < 50, !GetParam().cropped);
}

INSTANTIATE_TEST_SUITE_P(Placements, PlacePictureTest,
                         ::testing::Values(PlacementCase{"Fit", Placement::Fit, true, false},
                                           PlacementCase{"Fill", Placement::Fill, false, true},
                                           PlacementCase{"Stretch", Placement::Stretch, false, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// Where a picture is transparent the logo shows the chosen background, never black; where
// it is half transparent, a blend of the two.
TEST(PlacePicture, TransparencyShowsTheBackground)
{
    QImage picture(640, 480, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter(&picture).fillRect(0, 0, 320, 480, QColor(255, 255, 255, 128));
    const QImage canvas = PlacePicture(picture, QSize(640, 480), Placement::Fit, QColor(200, 0, 0));
    EXPECT_EQ(canvas.pixel(500, 240), qRgb(200, 0, 0));
    const QRgb half = canvas.pixel(100, 240);
    EXPECT_NEAR(qRed(half), 228, 2);
    EXPECT_NEAR(qGreen(half), 128, 2);
}

// Beside the logo, the picture shows its see-through parts on a checkerboard, and the free
// area around it in the background colour; an opaque picture shows as the logo places it.
TEST(PreviewPicture, TransparencyShowsAsACheckerboardInsideThePicture)
{
    QImage wide(400, 200, QImage::Format_ARGB32);
    wide.fill(Qt::transparent);
    QPainter(&wide).fillRect(0, 0, 100, 200, Qt::green);
    const QImage preview = PreviewPicture(wide, QSize(640, 480), Placement::Fit, QColor(200, 0, 0));
    EXPECT_EQ(preview.pixel(320, 10), qRgb(200, 0, 0)); // above the picture
    EXPECT_EQ(QColor(preview.pixel(10, 240)), QColor(Qt::green));
    // Two neighbouring squares of the see-through part differ, and neither is the background.
    const QRgb a = preview.pixel(400, 204), b = preview.pixel(408, 204);
    EXPECT_NE(a, b);
    for (QRgb p : {a, b})
        EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << std::hex << p;
    EXPECT_EQ(PlacePicture(wide, QSize(640, 480), Placement::Fit, QColor(200, 0, 0)).pixel(400, 240),
              qRgb(200, 0, 0));

    QImage opaque = wide.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(PreviewPicture(opaque, QSize(640, 480), Placement::Fill, Qt::blue),
              PlacePicture(opaque, QSize(640, 480), Placement::Fill, Qt::blue));
}

TEST(PlacePicture, APictureOffByARoundedPixelFillsTheCanvas)
{
    // 1600 x 1200 decoded at a reduced size is 853 x 640, a hair narrower than 4:3.
    QImage picture(853, 640, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const QImage canvas = PlacePicture(picture, QSize(640, 480), Placement::Fit, Qt::black);
    for (int y : {0, 240, 479}) {
        EXPECT_EQ(canvas.pixel(0, y), qRgb(255, 255, 255)) << y;
        EXPECT_EQ(canvas.pixel(639, y), qRgb(255, 255, 255)) << y;
    }
}

TEST(LogoBmpBytes, PacksFourAndEightBitRowsBottomUp)
{
    for (int bits : {4, 8}) {
        QImage indexed(640, bits == 4 ? 464 : 480, QImage::Format_Indexed8);
        QList<QRgb> table;
        for (int i = 0; i < 16; ++i)
            table.append(qRgb(i * 16, 255 - i * 16, (i * 53) % 256));
        indexed.setColorTable(table);
        for (int y = 0; y < indexed.height(); ++y)
            for (int x = 0; x < indexed.width(); ++x)
                indexed.scanLine(y)[x] = uchar((x * 3 + y) % 16);
        const QByteArray bmp = LogoBmpBytes(indexed, bits);
        ASSERT_FALSE(bmp.isEmpty());
        EXPECT_EQ(bmp.size(), 54 + (4 << bits) + (bits * 640 / 8) * indexed.height());
        const QImage back = QImage::fromData(bmp, "BMP");
        EXPECT_EQ(MeanColourError(back, indexed), 0.0) << bits;
    }
}

TEST(LogoBmpBytes, RefusesWhatTheBitCountCannotHold)
{
    QImage indexed(640, 464, QImage::Format_Indexed8);
    QList<QRgb> table(17, qRgb(1, 2, 3));
    indexed.setColorTable(table);
    indexed.fill(0);
    EXPECT_TRUE(LogoBmpBytes(indexed, 4).isEmpty());
    EXPECT_FALSE(LogoBmpBytes(indexed, 8).isEmpty());
    EXPECT_TRUE(LogoBmpBytes(QImage(640, 480, QImage::Format_RGB32), 8).isEmpty());
}

TEST(MeasureLogoBytes, SaysWhySampleBinCannotBeUsed)
{
    Sandbox box;
    QString error;
    EXPECT_FALSE(MeasureLogoBytes(QByteArray("BM"), box.dir(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("sample.bin"))) << error.toStdString();
    box.write("sample.bin", std::string(4096, '\xFF'));
    error.clear();
    EXPECT_FALSE(MeasureLogoBytes(QByteArray("BM"), box.dir(), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(MeasureLogoBytes, ABitmapTheBoardCannotTakeIsBlamedNotSampleBin)
{
    // A 256-colour logo on a board that shows AWBM: the fault is the bitmap's.
    const LogoFormat saved = g_logoFormat;
    g_logoFormat = LogoFormat::Awbm;
    CLogoQuantizer quantizer(PlacePicture(MakeMark(640, 480), QSize(640, 480), Placement::Fit, Qt::black));
    const QByteArray bmp = LogoBmpBytes(quantizer.Quantize({}), 8);
    QString error;
    EXPECT_FALSE(MeasureLogoBytes(bmp, BuiltProgramDir(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains(QStringLiteral("sample.bin"))) << error.toStdString();
    g_logoFormat = saved;
}

} // namespace
