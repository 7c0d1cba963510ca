// Feeds arbitrary bytes, taken as a BMP file, to the logo check, the file loader, the
// packed-DIB helpers and the renderer. Any out-of-block read, overflow or crash is a fault.

#include "bitmap/bmpfile.h"
#include "bitmap/dibrender.h"
#include "bitmap/packeddib.h"
#include "platform/messagebox.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string ScratchFile()
{
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string p = std::string(dir && *dir ? dir : "/tmp") + "/bitmap-fuzz-" +
                        std::to_string(::getpid()) + ".bmp";
        platform::SetMessageBoxResponder([](const platform::MessageBoxRequest&) { return platform::IDOK; });
        return p;
    }();
    return path;
}

void Exercise(const PackedDib& dib)
{
    volatile std::uint64_t sink = DibColorCount(dib);
    sink = sink + DibColorTableSize(dib);
    const std::uint8_t* bits = DibPixelBits(dib);
    if (bits < dib.data || bits > dib.data + dib.size)
        std::abort();
    const DibSize dims = DibDimensions(dib);
    sink = sink + static_cast<std::uint64_t>(dims.width) + static_cast<std::uint64_t>(dims.height);
    if (const auto palette = MakeDibPalette(dib))
        sink = sink + palette->entries.size();
    (void)IsDrawableDib(dib);
    (void)RenderDib(dib, QSize(37, 23));
    (void)RenderDib(dib, QSize(1, 300));
    const std::int64_t w = dims.width;
    const std::int64_t h = dims.height < 0 ? -std::int64_t{dims.height} : dims.height;
    if (w > 0 && h > 0 && w * h <= 1 << 16) {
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
        Exercise({data + 14, size - 14});
    Exercise({data, size});

    // The same bytes as a file on disk: the logo check and the loader with its size cap.
    const std::string path = ScratchFile();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        (void)ValidateLogoBitmap(path);
        DibBlock block;
        if (LoadDibFile(path, &block) == DibLoadResult::Loaded) {
            if (block.size + 14 > size && size >= 14)
                std::abort(); // the block may never outgrow the file
            Exercise(block.view());
        }
        std::remove(path.c_str());
    }
    return 0;
}
