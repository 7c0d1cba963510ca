// Thumbnails of a folder of 640 x 480, 256-colour bitmaps (the size of a logo), as the large
// icons ask for them: every row of the folder is asked for, and the time runs until the
// last thumbnail has reached the model.
//   BM_Thumbnails/FILES/WARM/THREADS
//     FILES    300 or 2,000 bitmaps
//     WARM     0: an empty thumbnail cache (each is drawn and written to the cache);
//              1: every thumbnail already in the cache (each is read and checked)
//     THREADS  1: one worker, the figure to compare with; 0: one per core (the program's)

#include "browser/filelistmodel.h"
#include "browser/shellfolder.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

void Put32(std::string& s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// An uncompressed 8-bit bitmap with a grey palette and a diagonal gradient, different
// for each `seed`.
std::string BitmapBytes(int seed)
{
    const std::size_t pixels = std::size_t(kWidth) * kHeight;
    const std::size_t offset = 54 + 1024;
    std::string s(offset + pixels, '\0');
    s[0] = 'B';
    s[1] = 'M';
    Put32(s, 2, static_cast<std::uint32_t>(s.size()));
    Put32(s, 10, offset);
    Put32(s, 14, 40);
    Put32(s, 18, kWidth);
    Put32(s, 22, kHeight);
    s[26] = 1;
    s[28] = 8;
    Put32(s, 34, static_cast<std::uint32_t>(pixels));
    Put32(s, 46, 256);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            s[54 + std::size_t(i) * 4 + std::size_t(c)] = static_cast<char>(i);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            s[offset + std::size_t(y) * kWidth + std::size_t(x)] = static_cast<char>((x + y + seed) & 0xFF);
    return s;
}

// A folder of `files` bitmaps, made once per process.
const QTemporaryDir& Folder(int files)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto& dir = folders[files];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        for (int i = 0; i < files; ++i)
            std::ofstream(dir->path().toStdString() + "/logo" + std::to_string(i) + ".bmp",
                          std::ios::binary)
                << BitmapBytes(i);
    }
    return *dir;
}

// The tree's record of a folder and the folder itself, bound from the desktop down.
bool BindFolder(const std::string& path, TreeItemData* record, ShellFolderPtr* folder)
{
    IdListPtr list(PathToIdList(path));
    if (!list)
        return false;
    ShellFolderPtr parent;
    SHGetDesktopFolder(&parent);
    LPCITEMIDLIST item = list.get();
    for (;;) {
        IdListPtr one = MakeIdItem(reinterpret_cast<const std::uint8_t*>(item) + 2, ItemCb(item) - 2u);
        ShellFolderPtr child;
        if (FAILED(parent->BindToObject(one.get(), &child)))
            return false;
        if (ItemCb(NextIdItem(item)) == 0) {
            record->parentFolder = parent;
            record->relativeId = std::move(one);
            record->absoluteId.reset(ConcatIdLists(nullptr, list.get()));
            *folder = child;
            return true;
        }
        parent = child;
        item = NextIdItem(item);
    }
}

// Asks for every row's thumbnail and waits until all have come.
void MakeAll(CFileListModel& model, const QString& cacheHome)
{
    model.SetThumbnails(false, cacheHome);
    model.SetThumbnails(true, cacheHome);
    for (int row = 0; row < model.rowCount(); ++row)
        benchmark::DoNotOptimize(model.data(model.index(row, 0), Qt::DecorationRole));
    while (model.ThumbnailsPending())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void BM_Thumbnails(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    const bool warm = state.range(1) != 0;
    const int threads = static_cast<int>(state.range(2));
    TreeItemData record;
    ShellFolderPtr folder;
    if (!BindFolder(Folder(files).path().toStdString(), &record, &folder)) {
        state.SkipWithError("cannot bind the folder");
        return;
    }
    CFileListModel model;
    model.SetThumbnailThreads(threads);
    std::unique_ptr<QTemporaryDir> cache = std::make_unique<QTemporaryDir>();
    if (warm) {
        model.ShowFolder(record, folder);
        MakeAll(model, cache->path());
    }
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            cache = std::make_unique<QTemporaryDir>();
            state.ResumeTiming();
        }
        // A new listing forgets the thumbnails the model holds; the cache keeps them.
        model.ShowFolder(record, folder);
        if (model.rowCount() != files) {
            state.SkipWithError("wrong row count");
            return;
        }
        MakeAll(model, cache->path());
    }
    state.counters["threads"] = threads > 0 ? threads : QThread::idealThreadCount();
    state.counters["per_file_ms"] = benchmark::Counter(
        static_cast<double>(files) * 1e-3, benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}

BENCHMARK(BM_Thumbnails)
    ->ArgsProduct({{300, 2000}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.01);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
