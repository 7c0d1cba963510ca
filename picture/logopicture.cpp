#include "picture/logopicture.h"

#include "logopalette.h"

#include "platform/filename.h"
#include "platform/fileutil.h"

#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <QPainter>

#include <libimagequant.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <unistd.h>
#include <utility>

LogoTargetSpec TargetSpec(LogoTarget target)
{
    switch (target) {
    case LogoTarget::Colours16:
        return {640, 464, 4, 16};
    case LogoTarget::Awbm16:
        return {640, 464, 4, 14};
    case LogoTarget::AwbmStandard16:
        return {640, 464, 4, 16};
    case LogoTarget::Colours256:
        break;
    }
    return {640, 480, 8, 256};
}

std::vector<LogoTarget> OfferedTargets(LogoFormat format, LogoPalette palette)
{
    // A board that shows its logo as an AWBM picture takes only the 16-colour one.
    if (format == LogoFormat::Awbm)
        return {palette == LogoPalette::Standard ? LogoTarget::AwbmStandard16 : LogoTarget::Awbm16};
    return {LogoTarget::Colours256, LogoTarget::Colours16};
}

std::optional<LogoTarget> TargetForColours(LogoFormat format, int colours, QString* why,
                                           LogoPalette palette)
{
    const std::vector<LogoTarget> offered = OfferedTargets(format, palette);
    if (colours == 0)
        return offered.front();
    for (LogoTarget target : offered)
        if (TargetSpec(target).bitCount == (colours == 256 ? 8 : colours == 16 ? 4 : 0))
            return target;
    if (why)
        *why = format == LogoFormat::Awbm && colours == 256
                   ? QStringLiteral("this board shows 16-colour AWBM logos")
                   : QStringLiteral("a logo has 256 or 16 colours");
    return std::nullopt;
}

QString TargetName(LogoTarget target)
{
    switch (target) {
    case LogoTarget::Colours16:
        return QStringLiteral("640 x 464, 16 colours");
    case LogoTarget::Awbm16:
        return QStringLiteral("640 x 464, 16 colours (AWBM)");
    case LogoTarget::AwbmStandard16:
        return QStringLiteral("640 x 464, 16 standard colours (AWBM)");
    case LogoTarget::Colours256:
        break;
    }
    return QStringLiteral("640 x 480, 256 colours");
}

QList<QRgb> StandardColourTable()
{
    QList<QRgb> table;
    for (const award::Rgb& c : award::kStandardColours)
        table.append(qRgb(c[0], c[1], c[2]));
    return table;
}

int Luma(QRgb colour)
{
    return (299 * qRed(colour) + 587 * qGreen(colour) + 114 * qBlue(colour) + 500) / 1000;
}

QImage AwbmPaletteLayout(const QImage& indexed)
{
    const QList<QRgb> colours = indexed.colorTable();
    if (indexed.format() != QImage::Format_Indexed8 || colours.isEmpty() ||
        colours.size() > 16 - 2)
        return {};
    int darkest = 0;
    for (int i = 1; i < colours.size(); ++i)
        if (Luma(colours[i]) < Luma(colours[darkest]))
            darkest = i;
    // Where each colour goes: the darkest to 0, the rest in order around the BIOS's entries.
    std::array<uchar, 256> entryOf{};
    QList<QRgb> table(16, qRgb(0, 0, 0));
    int next = 1;
    for (int i = 0; i < colours.size(); ++i) {
        if (i == darkest)
            continue;
        while (next == kBiosEntryA || next == kBiosEntryB)
            ++next;
        entryOf[std::size_t(i)] = uchar(next++);
    }
    entryOf[std::size_t(darkest)] = 0;
    for (int i = 0; i < colours.size(); ++i)
        table[entryOf[std::size_t(i)]] = colours[i];
    table[kBiosEntryA] = kBiosColourA;
    table[kBiosEntryB] = kBiosColourB;

    QImage out(indexed.size(), QImage::Format_Indexed8);
    if (out.isNull())
        return {};
    for (int y = 0; y < out.height(); ++y) {
        const uchar* src = indexed.constScanLine(y);
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            // A pixel that names no colour stays out of range, so that writing it fails.
            dst[x] = src[x] < colours.size() ? entryOf[src[x]] : uchar(16);
        }
    }
    out.setColorTable(table);
    return out;
}

namespace {

// Warnings the JPEG reader gives on this thread while a picture is read. It decodes a
// picture it can read only in part without an error (a cut-short JPEG comes out with a grey
// lower part); only its warning tells. (Other readers fail on such files, or warn about
// things that cost no pixel, such as unknown TIFF tags.)
thread_local QStringList* t_readerWarnings = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void NoteReaderWarning(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (t_readerWarnings && type == QtWarningMsg && context.category &&
        std::strcmp(context.category, "qt.gui.imageio.jpeg") == 0) {
        t_readerWarnings->append(text);
        return;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// Collects the warnings of one read on this thread.
class CReaderWarnings {
public:
    CReaderWarnings()
    {
        static const bool installed = [] {
            g_previousHandler = qInstallMessageHandler(NoteReaderWarning);
            return true;
        }();
        Q_UNUSED(installed);
        t_readerWarnings = &m_texts;
    }
    ~CReaderWarnings() { t_readerWarnings = nullptr; }
    CReaderWarnings(const CReaderWarnings&) = delete;
    CReaderWarnings& operator=(const CReaderWarnings&) = delete;

    // The first warning that says the picture was not read whole. Bytes left over between
    // two parts of a JPEG are skipped without losing a pixel, so they do not count.
    QString damage() const
    {
        for (const QString& text : m_texts)
            if (!text.contains(QLatin1String("extraneous bytes"), Qt::CaseInsensitive))
                return text;
        return {};
    }

private:
    QStringList m_texts;
};

// The bytes an uncompressed BMP's pixel rows need beyond the end of its file, from the
// headers at its start. Qt reads such a file without a word and leaves the rest black.
qint64 BmpBytesMissing(const QByteArray& head, qint64 fileSize)
{
    if (head.size() < 34 || !head.startsWith("BM"))
        return 0;
    const auto u32 = [&](int at) { return qFromLittleEndian<quint32>(head.constData() + at); };
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(head.constData() + at); };
    const quint32 compression = u32(30);
    if (u32(14) < 40 || (compression != 0 && compression != 3))
        return 0;
    const qint64 width = std::abs(qint64(qint32(u32(18))));
    const qint64 height = std::abs(qint64(qint32(u32(22))));
    const qint64 stride = (qint64(u16(28)) * width + 31) / 32 * 4;
    const qint64 end = qint64(u32(10)) + stride * height;
    return std::max<qint64>(0, end - fileSize);
}

} // namespace

QImage LoadPicture(const QString& path, QString* error, int minSide)
{
    // The file is opened without waiting: a FIFO or a device named like a picture is
    // refused by its kind, never opened.
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QImage();
    };
    const std::string name = platform::EncodeFileName(path); // every byte of a name given as bytes
    const std::string kind = platform::OddFileKind(name);
    if (!kind.empty())
        return fail(QStringLiteral("%1 is %2, not a picture file").arg(path, QString::fromStdString(kind)));
    std::string why;
    const int fd = platform::OpenRegularFile(name, &why);
    if (fd < 0)
        return fail(QString::fromStdString(why));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
    const QByteArray head = file.peek(54);
    // The format is told by the content, as a file opened by name would be when its
    // extension is wrong.
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid() && minSide > 0 && std::min(stored.width(), stored.height()) > minSide &&
        reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // The factor is the same whichever way the orientation turns the picture.
        const double factor = double(minSide) / std::min(stored.width(), stored.height());
        reader.setScaledSize(QSize(std::max(1, int(std::lround(stored.width() * factor))),
                                   std::max(1, int(std::lround(stored.height() * factor)))));
    }
    // The picture's size is checked before any of its memory is taken, and Qt's own limit
    // stands behind formats that cannot tell their size beforehand. The size stored counts,
    // not the reduced one: only some formats reduce while decoding, others decode whole
    // first.
    if (stored.isValid() && qint64(stored.width()) * stored.height() > kMaxPicturePixels)
        return fail(QStringLiteral("the picture is %1 x %2 pixels; pictures of up to %3 "
                                   "megapixels can be read")
                        .arg(stored.width())
                        .arg(stored.height())
                        .arg(kMaxPicturePixels >> 20));
    reader.setAllocationLimit(int((kMaxPicturePixels * 4) >> 20));
    QImage image;
    QString damage;
    {
        CReaderWarnings warnings;
        image = reader.read();
        damage = warnings.damage();
    }
    if (image.isNull())
        return fail(reader.errorString());
    if (const qint64 missing = BmpBytesMissing(head, file.size()))
        damage = QStringLiteral("the file ends %1 bytes before its last pixel row").arg(missing);
    if (!damage.isEmpty())
        return fail(QStringLiteral("the picture is damaged or cut short, so only part of it "
                                   "could be read (%1)").arg(damage));
    return image;
}

bool IsReadablePicture(const QString& path)
{
    if (!platform::OddFileKind(QFile::encodeName(path).toStdString()).empty())
        return false;
    QImageReader reader(path);
    return reader.canRead();
}

QColor BorderColour(const QImage& picture)
{
    if (picture.isNull())
        return Qt::black;
    // Premultiplied pixels are the colours laid over black.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    struct Bucket {
        long count = 0;
        long r = 0, g = 0, b = 0;
    };
    std::map<int, Bucket> buckets;
    auto add = [&](int x, int y) {
        const QRgb p = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
        const int key = (qRed(p) >> 4) << 8 | (qGreen(p) >> 4) << 4 | (qBlue(p) >> 4);
        Bucket& b = buckets[key];
        ++b.count;
        b.r += qRed(p);
        b.g += qGreen(p);
        b.b += qBlue(p);
    };
    const int w = image.width(), h = image.height();
    for (int x = 0; x < w; ++x) {
        add(x, 0);
        if (h > 1)
            add(x, h - 1);
    }
    for (int y = 1; y + 1 < h; ++y) {
        add(0, y);
        if (w > 1)
            add(w - 1, y);
    }
    const Bucket* best = nullptr;
    for (const auto& [key, bucket] : buckets)
        if (!best || bucket.count > best->count)
            best = &bucket;
    return QColor(int(best->r / best->count), int(best->g / best->count),
                  int(best->b / best->count));
}

namespace {

// The light and dark squares that stand for transparency, as picture viewers show it.
void FillCheckerboard(QPainter& painter, const QRect& area)
{
    constexpr int kSquare = 8;
    painter.fillRect(area, QColor(204, 204, 204));
    for (int y = area.top(); y <= area.bottom(); y += kSquare)
        for (int x = area.left() + (((y - area.top()) / kSquare) % 2) * kSquare; x <= area.right();
             x += 2 * kSquare)
            painter.fillRect(QRect(x, y, kSquare, kSquare) & area, QColor(153, 153, 153));
}

// PlacePicture, with a checkerboard under the picture when `checkerboard` is set.
QImage Place(const QImage& picture, QSize size, Placement placement, QColor background,
             bool checkerboard)
{
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(background);
    if (picture.isNull() || size.isEmpty())
        return canvas;
    QSize scaled = size;
    if (placement == Placement::Fit) {
        scaled = picture.size().scaled(size, Qt::KeepAspectRatio);
        // A picture of the canvas's proportions that lost them by a rounded pixel (as one
        // decoded at a reduced size does) fills the canvas rather than leaving a line of
        // background along one edge.
        if (std::abs(scaled.width() - size.width()) <= 1 && std::abs(scaled.height() - size.height()) <= 1)
            scaled = size;
    }
    else if (placement == Placement::Fill)
        scaled = picture.size().scaled(size, Qt::KeepAspectRatioByExpanding);
    scaled = scaled.expandedTo(QSize(1, 1));
    // Smooth scaling averages the pixels a reduction merges; premultiplied so that
    // transparent pixels lend no colour to their neighbours.
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                             .scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QPoint at((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2);
    QPainter painter(&canvas);
    if (checkerboard)
        FillCheckerboard(painter, QRect(at, scaled) & canvas.rect());
    painter.drawImage(at, image);
    painter.end();
    return canvas;
}

} // namespace

QImage PlacePicture(const QImage& picture, QSize size, Placement placement, QColor background)
{
    return Place(picture, size, placement, background, false);
}

QImage PreviewPicture(const QImage& picture, QSize size, Placement placement, QColor background)
{
    return Place(picture, size, placement, background, picture.hasAlphaChannel());
}

// ---------------------------------------------------------------------------------------

namespace {

// Pixels of the canvas in each direction per pixel of the sample the palette is made from.
constexpr int kSampleStep = 4;
// libimagequant's speed: 1 is slowest and best, 10 fastest.
constexpr int kQuantizerSpeed = 5;

// One palette: the quantizer's attributes, the histogram it was made from and the result.
struct Palette {
    liq_attr* attr = nullptr;
    liq_image* sample = nullptr;
    liq_histogram* histogram = nullptr;
    liq_result* result = nullptr;

    Palette() = default;
    Palette(const Palette&) = delete;
    Palette& operator=(const Palette&) = delete;
    ~Palette()
    {
        if (result)
            liq_result_destroy(result);
        if (histogram)
            liq_histogram_destroy(histogram);
        if (sample)
            liq_image_destroy(sample);
        if (attr)
            liq_attr_destroy(attr);
    }
};

QString LiqErrorText(liq_error code)
{
    switch (code) {
    case LIQ_OUT_OF_MEMORY:
        return QStringLiteral("not enough memory to reduce the colours");
    case LIQ_VALUE_OUT_OF_RANGE:
        return QStringLiteral("a colour setting is out of range");
    case LIQ_QUALITY_TOO_LOW:
        return QStringLiteral("the colours cannot be reduced with the quality asked for");
    default:
        return QStringLiteral("the colours could not be reduced (libimagequant error %1)").arg(int(code));
    }
}

// The palette of `settings` made from `sample`; with `withBlack` black is one of its colours.
// Nothing, with the quantizer's code, when it cannot be made.
std::unique_ptr<Palette> MakePalette(const QImage& sample, const QuantizeSettings& settings,
                                     bool withBlack, liq_error* code)
{
    auto palette = std::make_unique<Palette>();
    *code = LIQ_OUT_OF_MEMORY;
    palette->attr = liq_attr_create();
    if (!palette->attr)
        return nullptr;
    liq_set_speed(palette->attr, kQuantizerSpeed);
    liq_set_max_colors(palette->attr, settings.colours);
    liq_set_min_posterization(palette->attr, settings.posterize);
    palette->sample =
        liq_image_create_rgba(palette->attr, sample.constBits(), sample.width(), sample.height(), 0);
    palette->histogram = liq_histogram_create(palette->attr);
    if (!palette->sample || !palette->histogram)
        return nullptr;
    *code = liq_histogram_add_image(palette->histogram, palette->attr, palette->sample);
    if (*code == LIQ_OK && withBlack)
        *code = liq_histogram_add_fixed_color(palette->histogram, liq_color{0, 0, 0, 255}, 0.0);
    if (*code == LIQ_OK)
        *code = liq_histogram_quantize(palette->histogram, palette->attr, &palette->result);
    if (*code != LIQ_OK)
        return nullptr;
    return palette;
}

int ColourDistance(int r, int g, int b, QRgb c)
{
    const int dr = r - qRed(c), dg = g - qGreen(c), db = b - qBlue(c);
    return dr * dr + dg * dg + db * db;
}

int NearestOf(int r, int g, int b, const QList<QRgb>& table, const std::vector<int>& allowed)
{
    int best = allowed.front();
    int bestDistance = INT_MAX;
    for (int index : allowed) {
        const int d = ColourDistance(r, g, b, table[index]);
        if (d < bestDistance) {
            bestDistance = d;
            best = index;
        }
    }
    return best;
}

// The canvas (R, G, B, A bytes) mapped onto `colours` of the 16 standard colours: those that
// the most pixels of `sample` lie nearest to (all 16 when `colours` is 16), with
// Floyd-Steinberg error diffusion scaled by `dither`. The palette is all 16 in index order,
// so the file names exactly the colours the board draws.
QImage MapToStandardColours(const QImage& rgba, const QImage& sample, int colours, float dither)
{
    const QList<QRgb> table = StandardColourTable();
    std::vector<int> all(16);
    for (int i = 0; i < 16; ++i)
        all[std::size_t(i)] = i;
    std::vector<int> allowed = all;
    if (colours < 16) {
        std::array<long, 16> counts{};
        for (int y = 0; y < sample.height(); ++y) {
            const uchar* p = sample.constScanLine(y);
            for (int x = 0; x < sample.width(); ++x, p += 4)
                ++counts[std::size_t(NearestOf(p[0], p[1], p[2], table, all))];
        }
        std::stable_sort(allowed.begin(), allowed.end(), [&](int a, int b) {
            return counts[std::size_t(a)] > counts[std::size_t(b)];
        });
        allowed.resize(std::size_t(std::max(colours, 1)));
    }

    QImage out(rgba.size(), QImage::Format_Indexed8);
    if (out.isNull())
        return {};
    out.setColorTable(table);
    const int w = rgba.width();
    // The error carried to this row and the next, per channel, in 1/16ths.
    std::vector<int> here(std::size_t(w + 2) * 3, 0), next(std::size_t(w + 2) * 3, 0);
    const int strength = int(std::lround(dither * 256.0f));
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* p = rgba.constScanLine(y);
        uchar* dst = out.scanLine(y);
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < w; ++x) {
            int want[3];
            for (int c = 0; c < 3; ++c)
                want[c] = std::clamp(p[4 * x + c] + here[std::size_t(x + 1) * 3 + std::size_t(c)] / 16, 0, 255);
            const int index = NearestOf(want[0], want[1], want[2], table, allowed);
            dst[x] = uchar(index);
            if (strength == 0)
                continue;
            const int got[3] = {qRed(table[index]), qGreen(table[index]), qBlue(table[index])};
            for (int c = 0; c < 3; ++c) {
                const int error = (want[c] - got[c]) * strength / 256;
                const std::size_t at = std::size_t(x + 1) * 3 + std::size_t(c);
                here[at + 3] += error * 7;
                next[at - 3] += error * 3;
                next[at] += error * 5;
                next[at + 3] += error * 1;
            }
        }
        std::swap(here, next);
    }
    return out;
}

} // namespace

// The palette is made from every fourth pixel of every fourth row: a sixteenth of the work, and
// the same colours in nearly the same proportions (no pixel is blended, so a flat mark keeps
// its exact colours). The whole canvas is then remapped to it.
struct CLogoQuantizer::Impl {
    QImage rgba;   // the canvas as R, G, B, A bytes
    QImage sample; // every kSampleStep-th pixel of it
    liq_attr* attr = nullptr;
    liq_image* image = nullptr; // the whole canvas, remapped to each palette
    // By colour count, posterize level and whether it is an AWBM board's palette.
    std::map<std::tuple<int, int, bool>, std::unique_ptr<Palette>> palettes;

    ~Impl()
    {
        palettes.clear();
        if (image)
            liq_image_destroy(image);
        if (attr)
            liq_attr_destroy(attr);
    }
};

CLogoQuantizer::CLogoQuantizer(QImage canvas)
    : m_canvas(std::move(canvas)), m_impl(std::make_unique<Impl>())
{
    Impl& d = *m_impl;
    d.rgba = m_canvas.convertToFormat(QImage::Format_RGBA8888);
    if (d.rgba.isNull())
        return;
    d.sample = d.rgba
                   .scaled(std::max(1, d.rgba.width() / kSampleStep),
                           std::max(1, d.rgba.height() / kSampleStep), Qt::IgnoreAspectRatio,
                           Qt::FastTransformation)
                   .convertToFormat(QImage::Format_RGBA8888);
    d.attr = liq_attr_create();
    if (d.attr)
        d.image = liq_image_create_rgba(d.attr, d.rgba.constBits(), d.rgba.width(),
                                        d.rgba.height(), 0);
}

CLogoQuantizer::~CLogoQuantizer() = default;

QImage CLogoQuantizer::Quantize(const QuantizeSettings& settings, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QImage();
    };
    Impl& d = *m_impl;
    if (d.rgba.isNull())
        return fail(QStringLiteral("there is no picture to reduce"));
    if (!d.image)
        return fail(LiqErrorText(LIQ_OUT_OF_MEMORY));
    if (settings.colours < 2 || settings.colours > 256 || settings.posterize < 0 ||
        settings.posterize > 4 || !(settings.dither >= 0.0f && settings.dither <= 1.0f))
        return fail(LiqErrorText(LIQ_VALUE_OUT_OF_RANGE));
    if (settings.awbmPalette && settings.colours > 16 - 2)
        return fail(LiqErrorText(LIQ_VALUE_OUT_OF_RANGE));
    if (settings.standardColours) {
        if (settings.colours > 16 || settings.awbmPalette)
            return fail(LiqErrorText(LIQ_VALUE_OUT_OF_RANGE));
        QImage mapped = MapToStandardColours(d.rgba, d.sample, settings.colours, settings.dither);
        if (mapped.isNull())
            return fail(LiqErrorText(LIQ_OUT_OF_MEMORY));
        return mapped;
    }

    std::unique_ptr<Palette>& slot =
        d.palettes[{settings.colours, settings.posterize, settings.awbmPalette}];
    if (!slot) {
        liq_error code = LIQ_OK;
        slot = MakePalette(d.sample, settings, false, &code);
        // An AWBM board draws its bottom text line on entry 0, which must be dark: a picture
        // without a dark colour of its own gets black among its colours.
        if (slot && settings.awbmPalette) {
            const liq_palette* colours = liq_get_palette(slot->result);
            int darkest = 255;
            for (unsigned i = 0; i < colours->count; ++i)
                darkest = std::min(darkest, Luma(qRgb(colours->entries[i].r, colours->entries[i].g,
                                                      colours->entries[i].b)));
            if (darkest > kDarkLuma)
                slot = MakePalette(d.sample, settings, true, &code);
        }
        if (!slot)
            return fail(LiqErrorText(code));
    }

    Palette& palette = *slot;
    liq_set_dithering_level(palette.result, settings.dither);
    QImage out(d.rgba.size(), QImage::Format_Indexed8);
    if (out.isNull())
        return fail(LiqErrorText(LIQ_OUT_OF_MEMORY));
    std::vector<unsigned char*> rows(static_cast<std::size_t>(out.height()));
    for (int y = 0; y < out.height(); ++y)
        rows[static_cast<std::size_t>(y)] = out.scanLine(y);
    const liq_error code = liq_write_remapped_image_rows(palette.result, d.image, rows.data());
    if (code != LIQ_OK)
        return fail(LiqErrorText(code));
    const liq_palette* colours = liq_get_palette(palette.result);
    QList<QRgb> table;
    for (unsigned i = 0; i < colours->count; ++i)
        table.append(qRgb(colours->entries[i].r, colours->entries[i].g, colours->entries[i].b));
    out.setColorTable(table);
    if (settings.awbmPalette)
        return AwbmPaletteLayout(out);
    return out;
}

// ---------------------------------------------------------------------------------------

namespace {

void PutLe16(char* at, unsigned value)
{
    at[0] = char(value & 0xFF);
    at[1] = char((value >> 8) & 0xFF);
}

void PutLe32(char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = char((value >> (8 * i)) & 0xFF);
}

} // namespace

QByteArray LogoBmpBytes(const QImage& indexed, int bitCount)
{
    if (indexed.format() != QImage::Format_Indexed8 || (bitCount != 4 && bitCount != 8))
        return {};
    const int entries = 1 << bitCount;
    const QList<QRgb> table = indexed.colorTable();
    if (table.isEmpty() || table.size() > entries)
        return {};
    const int width = indexed.width(), height = indexed.height();
    const std::size_t stride = (std::size_t(bitCount) * std::size_t(width) + 31) / 32 * 4;
    const std::size_t offBits = 14 + 40 + std::size_t(entries) * 4;
    const std::size_t fileSize = offBits + stride * std::size_t(height);
    if (fileSize > 0x7FFFFFFF)
        return {};

    QByteArray file(qsizetype(fileSize), '\0');
    char* d = file.data();
    d[0] = 'B';
    d[1] = 'M';
    PutLe32(d + 2, std::uint32_t(fileSize));
    PutLe32(d + 10, std::uint32_t(offBits));
    PutLe32(d + 14, 40);
    PutLe32(d + 18, std::uint32_t(width));
    PutLe32(d + 22, std::uint32_t(height)); // positive: rows stored bottom-up
    PutLe16(d + 26, 1);
    PutLe16(d + 28, unsigned(bitCount));
    PutLe32(d + 30, 0); // BI_RGB
    PutLe32(d + 34, std::uint32_t(stride * std::size_t(height)));
    PutLe32(d + 38, 3780); // 96 dots per inch
    PutLe32(d + 42, 3780);
    PutLe32(d + 46, 0);    // every entry of the table counts; unused ones are black
    PutLe32(d + 50, 0);
    for (int i = 0; i < table.size(); ++i) {
        char* e = d + 54 + 4 * i;
        e[0] = char(qBlue(table[i]));
        e[1] = char(qGreen(table[i]));
        e[2] = char(qRed(table[i]));
    }
    for (int y = 0; y < height; ++y) {
        const uchar* src = indexed.constScanLine(y);
        auto* row = reinterpret_cast<uchar*>(d + offBits + stride * std::size_t(height - 1 - y));
        if (bitCount == 8) {
            std::memcpy(row, src, std::size_t(width));
        } else {
            for (int x = 0; x < width; ++x)
                row[x / 2] |= uchar((src[x] & 0x0F) << ((x & 1) ? 0 : 4));
        }
        for (int x = 0; x < width; ++x)
            if (src[x] >= table.size())
                return {}; // a pixel that names no colour would show whatever is there
    }
    return file;
}

double MeanColourError(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1.0;
    if (a.isNull())
        return 0.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0.0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int dr = qRed(p[col]) - qRed(q[col]);
            const int dg = qGreen(p[col]) - qGreen(q[col]);
            const int db = qBlue(p[col]) - qBlue(q[col]);
            sum += std::sqrt(double(dr * dr + dg * dg + db * db));
        }
    }
    return sum / (double(x.width()) * double(x.height()));
}
