// Feeds arbitrary bytes, taken as a BMP file, to the logo check, the file loader, the
// packed-DIB helpers and the renderer. Any out-of-block read, overflow or crash is a fault.
//
// Kept fast, so that it reaches deep states: the palette (up to 65,535 entries) is made
// once per input, for the block as the preview holds it, and the scratch file lives in
// memory (/dev/shm) and is written over in place.

#include "bitmap/bmpfile.h"
#include "bitmap/dibrender.h"
#include "bitmap/packeddib.h"
#include "platform/messagebox.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A copy of the scratch file's name that outlives every destructor, for the exit handler.
char g_scratchPath[4096];

void RemoveScratch() { std::remove(g_scratchPath); }

std::string ScratchFile()
{
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string base = dir && *dir ? dir : "/tmp";
        if (::access("/dev/shm", W_OK) == 0)
            base = "/dev/shm";
        std::string p = base + "/bitmap-fuzz-" + std::to_string(::getpid()) + ".bmp";
        std::snprintf(g_scratchPath, sizeof g_scratchPath, "%s", p.c_str());
        std::atexit(RemoveScratch);
        platform::SetMessageBoxResponder([](const platform::MessageBoxRequest&) { return platform::IDOK; });
        return p;
    }();
    return path;
}

void Exercise(const PackedDib& dib, bool withPalette)
{
    volatile std::uint64_t sink = DibColorCount(dib);
    sink = sink + DibColorTableSize(dib);
    const std::uint8_t* bits = DibPixelBits(dib);
    if (bits < dib.data || bits > dib.data + dib.size)
        std::abort();
    const DibSize dims = DibDimensions(dib);
    sink = sink + static_cast<std::uint64_t>(dims.width) + static_cast<std::uint64_t>(dims.height);
    if (withPalette)
        if (const auto palette = MakeDibPalette(dib))
            sink = sink + palette->entries.size();
    (void)IsDrawableDib(dib);
    (void)RenderDib(dib, QSize(37, 23));
    (void)RenderDib(dib, QSize(1, 300));
    const std::int64_t w = dims.width;
    const std::int64_t h = dims.height < 0 ? -std::int64_t{dims.height} : dims.height;
    // The whole picture only for small ones: the decoding paths are the same at any size,
    // and every pixel of a large one costs time that finds nothing new.
    if (w > 0 && h > 0 && w * h <= 1 << 12) {
        const QImage full = DibToImage(dib);
        if (IsDrawableDib(dib) && (full.width() != w || full.height() != h))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The block as the preview holds it: the file less its 14-byte file header.
    if (size >= 14)
        Exercise({data + 14, size - 14}, true);
    Exercise({data, size}, size < 14);

    // The same bytes as a file on disk: the logo check and the loader with its size cap.
    const std::string path = ScratchFile();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        bool written = ::ftruncate(fd, 0) == 0;
        for (std::size_t done = 0; written && done < size;) {
            const ssize_t n = ::write(fd, data + done, size - done);
            written = n > 0;
            done += written ? static_cast<std::size_t>(n) : 0;
        }
        ::close(fd);
        if (!written)
            return 0;
        (void)ValidateLogoBitmap(path);
        DibBlock block;
        if (LoadDibFile(path, &block) == DibLoadResult::Loaded) {
            if (block.size + 14 > size && size >= 14)
                std::abort(); // the block may never outgrow the file
            Exercise(block.view(), false);
        }
    }
    return 0;
}
