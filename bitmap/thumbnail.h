#pragma once
// Thumbnails of bitmaps for the large-icon view, drawn by our own renderer and kept in the
// shared thumbnail cache of the desktop (the freedesktop.org layout), so that a folder seen
// once shows at once the next time, here and in file managers.

#include <QImage>
#include <QString>
#include <string>

// The longest side of a "normal" thumbnail.
inline constexpr int kThumbnailSize = 128;

// The file's URI as the cache names it: "file://" and the absolute path, percent-encoded.
QString ThumbnailUri(const QString& absolutePath);

// Where the thumbnail of `uri` lives under `cacheHome` ($XDG_CACHE_HOME):
// cacheHome/thumbnails/normal/<MD5 of the URI in hex>.png.
QString ThumbnailPath(const QString& uri, const QString& cacheHome);

// The cache folder of the user: $XDG_CACHE_HOME, else ~/.cache.
QString ThumbnailCacheHome();

// True when `thumbnail` was made from the file `uri` names as it was at `mtime` (seconds
// since the epoch): its Thumb::URI and Thumb::MTime texts say so.
bool IsThumbnailFor(const QImage& thumbnail, const QString& uri, qint64 mtime);

// The bitmap at `path` drawn within kThumbnailSize on each side, its proportions kept and
// never enlarged. A null image when the file cannot be read or drawn.
QImage MakeThumbnail(const std::string& path);

// The thumbnail of the bitmap at `absolutePath`: the cached one under `cacheHome` when it
// is valid for the file as it is now, else a new one, which is written to the cache
// through a temporary file and a rename (a cache that cannot be written only costs the
// next visit the drawing). Null when the file cannot be read or drawn. Safe on any thread.
QImage CachedThumbnail(const QString& absolutePath, const QString& cacheHome);
