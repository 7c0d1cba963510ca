#include "bitmap/thumbnail.h"

#include "bitmap/dibrender.h"
#include "bitmap/packeddib.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QUrl>
#include <cstdlib>

namespace {

const QString kUriKey = QStringLiteral("Thumb::URI");
const QString kMTimeKey = QStringLiteral("Thumb::MTime");
const QString kSizeKey = QStringLiteral("Thumb::Size");

// The picture is sampled at up to this many times the thumbnail's size and then reduced
// smoothly, so fine lines and dithering average out instead of breaking up.
constexpr int kOversample = 3;

} // namespace

QString ThumbnailUri(const QString& absolutePath)
{
    return QString::fromLatin1(QUrl::fromLocalFile(absolutePath).toEncoded());
}

QString ThumbnailPath(const QString& uri, const QString& cacheHome)
{
    const QByteArray md5 = QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex();
    return cacheHome + QStringLiteral("/thumbnails/normal/") + QString::fromLatin1(md5) +
           QStringLiteral(".png");
}

QString ThumbnailCacheHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
    // The variable counts only when it holds an absolute path.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.cache");
}

bool IsThumbnailFor(const QImage& thumbnail, const QString& uri, qint64 mtime)
{
    return !thumbnail.isNull() && thumbnail.text(kUriKey) == uri &&
           thumbnail.text(kMTimeKey) == QString::number(mtime);
}

QImage MakeThumbnail(const std::string& path)
{
    DibBlock block;
    if (LoadDibFile(path, &block) != DibLoadResult::Loaded || !IsDrawableDib(block.view()))
        return {};
    const DibSize dims = DibDimensions(block.view());
    const QSize whole(dims.width, static_cast<int>(std::abs(static_cast<qint64>(dims.height))));
    if (whole.isEmpty())
        return {};
    const QSize shown = whole.boundedTo(QSize(kThumbnailSize, kThumbnailSize)) == whole
                            ? whole
                            : whole.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio)
                                  .expandedTo(QSize(1, 1));
    const QSize sampled =
        whole.boundedTo(shown * kOversample) == whole
            ? whole
            : whole.scaled(shown * kOversample, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const QImage picture = RenderDib(block.view(), sampled);
    if (picture.isNull())
        return {};
    return sampled == shown ? picture
                            : picture.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage CachedThumbnail(const QString& absolutePath, const QString& cacheHome)
{
    const QFileInfo file(absolutePath);
    if (!file.isFile())
        return {};
    const QString uri = ThumbnailUri(file.absoluteFilePath());
    const qint64 mtime = file.lastModified().toSecsSinceEpoch();
    const QString cached = ThumbnailPath(uri, cacheHome);
    // A cached file is only decoded when it is a file of a thumbnail's size: other programs
    // write into the same cache, and a PNG declaring a huge picture would otherwise be given
    // its memory before it could be told apart.
    if (QFileInfo(cached).isFile()) {
        QImageReader reader(cached, "png");
        reader.setAllocationLimit(1);
        const QSize declared = reader.size();
        if (declared.isValid() && declared.width() <= kThumbnailSize && declared.height() <= kThumbnailSize) {
            QImage image = reader.read();
            if (IsThumbnailFor(image, uri, mtime))
                return image;
        }
    }
    QImage image = MakeThumbnail(absolutePath.toStdString());
    if (image.isNull())
        return {};
    image.setText(kUriKey, uri);
    image.setText(kMTimeKey, QString::number(mtime));
    image.setText(kSizeKey, QString::number(file.size()));

    // The cache's folders are the user's alone, as are the thumbnails in them.
    const QString folder = QFileInfo(cached).absolutePath();
    if (QDir().mkpath(folder)) {
        QFile::setPermissions(cacheHome + QStringLiteral("/thumbnails"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSaveFile out(cached);
        if (out.open(QIODevice::WriteOnly)) {
            out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            QImageWriter writer(&out, "png");
            if (writer.write(image))
                out.commit();
            else
                out.cancelWriting();
        }
    }
    return image;
}
