/*
 * Draws test pictures in code and turns them into file bytes. MakePhoto and MakeMark give
 * in-memory images, JpegWithOrientation and GifOf encode images as JPEG and GIF files, and
 * WriteFileBytes stores bytes at a path. The tests chain these calls, for example photo, then JPEG
 * bytes, then a file in the sandbox. The functions share no state, and for the same arguments they
 * give the same output.
 */
#include "picturemaker.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <random>

// Seeded mt19937, so the same size and seed always give the same pixels; each channel of each
// pixel takes its own noise draw.
QImage MakePhoto(int width, int height, unsigned seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-5, 5);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // u and v run from 0 toward 1 across the image, so the pattern scales with the image
            // size.
            const double u = double(x) / width, v = double(y) / height;
            const double sky = 0.5 + 0.5 * std::sin(6.0 * u + 3.0 * v);
            const double hill = 0.5 + 0.5 * std::cos(11.0 * u * v + 2.0 * u);
            const int r = int(40 + 170 * sky + noise(random));
            const int g = int(60 + 120 * hill + 40 * v + noise(random));
            const int b = int(90 + 140 * (1.0 - v) * sky + noise(random));
            // With these constants every sum already stays inside 0 to 255 (r 35 to 215, g 55 to
            // 225, b 85 to 235), and the clamp holds that range.
            row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 12; ++i) {
        // Twelve glows step right by 7% of the width, from 10% to 87%, and cycle through five
        // heights from 30% to 46%.
        const QPointF centre(width * (0.1 + 0.07 * i), height * (0.3 + 0.04 * (i % 5)));
        QRadialGradient glow(centre, width * 0.08);
        glow.setColorAt(0, QColor::fromHsv((i * 37) % 360, 200, 250, 200));
        // Fading to transparent black makes each glow blend into the background.
        glow.setColorAt(1, QColor(0, 0, 0, 0));
        p.setBrush(glow);
        p.setPen(Qt::NoPen);
        p.drawEllipse(centre, width * 0.08, width * 0.08);
    }
    return image;
}

QImage MakeMark(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 60, 140));
    // For a 300 x 200 mark, the blue block is 75 x 100 at x 37, y 50, and the red one starts
    // beside it at x 120.
    p.drawRect(width / 8, height / 4, width / 4, height / 2);
    p.setBrush(QColor(220, 30, 40));
    p.drawRect(width * 3 / 8 + 8, height / 4, width / 4, height / 4);
    p.setBrush(QColor(250, 190, 0));
    p.drawRect(width * 3 / 8 + 8, height / 2 + 8, width / 2, height / 4 - 8);
    p.setBrush(QColor(20, 20, 20));
    p.drawRect(width / 8, height * 3 / 4 + 16, width * 3 / 4, 12);
    return image;
}

QByteArray JpegWithOrientation(const QImage& image, int orientation, int quality)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // Qt writes a plain JPEG first; the EXIF segment is spliced in afterwards.
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    buffer.close();

    // APP1 "Exif": a little-endian TIFF header and one IFD with the Orientation tag.
    QByteArray tiff;
    tiff.append("II*\0", 4);
    tiff.append("\x08\0\0\0", 4);                    // first IFD at offset 8
    tiff.append("\x01\0", 2);                        // one entry
    tiff.append("\x12\x01\x03\0\x01\0\0\0", 8);      // tag 0x0112, SHORT, count 1
    tiff.append(char(orientation));
    tiff.append("\0\0\0", 3);                        // value, padded to four bytes
    tiff.append("\0\0\0\0", 4);                      // no next IFD
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes: the Exif id is 6 bytes and the TIFF block 26,
    // so the length is 34, stored high byte first.
    const int length = int(app1.size()) + 2;
    QByteArray segment;
    segment.append(char(0xFF));
    segment.append(char(0xE1));
    segment.append(char((length >> 8) & 0xFF));
    segment.append(char(length & 0xFF));
    segment.append(app1);
    return jpeg.left(2) + segment + jpeg.mid(2); // right after the start-of-image marker
}

QByteArray GifOf(const QImage& indexed)
{
    QByteArray gif("GIF89a");
    // GIF stores its 16-bit numbers little-endian.
    auto le16 = [&](int v) {
        gif.append(char(v & 0xFF));
        gif.append(char((v >> 8) & 0xFF));
    };
    le16(indexed.width());
    le16(indexed.height());
    gif.append(char(0xF7)); // global table of 256 entries
    gif.append('\0');
    gif.append('\0');
    const QList<QRgb> table = indexed.colorTable();
    for (int i = 0; i < 256; ++i) {
        // Entries past the image's own table are padded with black so the global table holds
        // exactly 256 colours.
        const QRgb c = i < table.size() ? table[i] : qRgb(0, 0, 0);
        gif.append(char(qRed(c)));
        gif.append(char(qGreen(c)));
        gif.append(char(qBlue(c)));
    }
    gif.append(',');
    le16(0);
    le16(0);
    le16(indexed.width());
    le16(indexed.height());
    gif.append('\0');
    gif.append(char(8)); // minimum code size

    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    auto put = [&](int code) {
        // Codes are packed least significant bit first, nine bits each, and whole bytes are
        // flushed as they fill. For example, the first clear code 256 writes byte 0 and leaves
        // bits 1 with count 1.
        bits |= quint32(code) << count;
        count += 9;
        while (count >= 8) {
            data.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    int sinceClear = 0;
    put(256);
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x) {
            // A clear code after every 254 pixel codes restarts the decoder's table before its
            // codes would need ten bits.
            if (sinceClear == 254) {
                put(256);
                sinceClear = 0;
            }
            // Each pixel's palette index is written as its own code.
            put(indexed.constScanLine(y)[x]);
            ++sinceClear;
        }
    put(257);
    // Flushes the last partial byte.
    if (count > 0)
        data.append(char(bits & 0xFF));
    // The data goes out in sub-blocks of at most 255 bytes, each preceded by its length. A
    // zero-length block and the trailer then end the file.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif.append(char(block.size()));
        gif.append(block);
    }
    gif.append('\0');
    gif.append(';');
    return gif;
}

bool WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // False when the file cannot be opened or when fewer bytes were written than given.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
