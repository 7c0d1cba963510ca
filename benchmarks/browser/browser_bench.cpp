// Listing a folder of 10,000 entries (5,000 bitmaps, 4,000 other files, 1,000 folders):
//   BM_ShowFolder            the file list's fill, until its rows exist
//   BM_ShowFolderAndScroll   the fill, then a scroll through the details view, page by
//                            page, painting each page (cells are computed only then)
//   BM_QFileSystemModel      Qt's QFileSystemModel on the same folder, until
//                            directoryLoaded
//   BM_QFileSystemModelAndScroll   the same, then the same scroll through a QTreeView
// Each reports the process's peak resident memory; run one filter per process to read it
// for that benchmark alone.

#include "app/logodoc.h"
#include "browser/filelistmodel.h"
#include "browser/lview.h"
#include "browser/shellfolder.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileSystemModel>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <fstream>
#include <sys/resource.h>

namespace {

// The fill must end with kBitmaps + kFolders rows (checked in Fill), so the 4,000 text files are
// expected not to appear in the list.
constexpr int kBitmaps = 5000;
constexpr int kOtherFiles = 4000;
constexpr int kFolders = 1000;

// The static lambda runs only on the first call, so every benchmark in the process shares the same
// 10,000 entries, and the temporary folder lives until the program exits.
const QTemporaryDir& BigFolder()
{
    static QTemporaryDir dir;
    static bool made = [] {
        std::string base = dir.path().toStdString();
        // Each bitmap is a bare 54-byte header: only the "BM" signature and a bits-per-pixel value
        // of 8 at offset 28 are set, and no pixel data follows.
        std::string header(54, '\0');
        header[0] = 'B';
        header[1] = 'M';
        header[28] = 8;
        for (int i = 0; i < kBitmaps; ++i)
            std::ofstream(base + "/logo" + std::to_string(i) + ".bmp", std::ios::binary)
                << header;
        for (int i = 0; i < kOtherFiles; ++i)
            std::ofstream(base + "/note" + std::to_string(i) + ".txt") << "x";
        for (int i = 0; i < kFolders; ++i)
            QDir().mkdir(QString::fromStdString(base + "/folder" + std::to_string(i)));
        return true;
    }();
    (void)made;
    return dir;
}

// The tree's record of a folder and the folder itself, bound from the desktop down.
bool BindFolder(const std::string& path, TreeItemData* record, ShellFolderPtr* folder)
{
    // A path that cannot be turned into an id list fails at once; nothing in the record or the
    // folder has been touched then.
    IdListPtr list(PathToIdList(path));
    if (!list)
        return false;
    ShellFolderPtr parent;
    SHGetDesktopFolder(&parent);
    LPCITEMIDLIST item = list.get();
    // Walks the id list one item at a time, binding each item inside the folder bound for the item
    // before it, starting from the desktop.
    for (;;) {
        // The item on its own, with a terminator of its own.
        IdListPtr one = MakeIdItem(reinterpret_cast<const std::uint8_t*>(item) + 2, ItemCb(item) - 2u);
        ShellFolderPtr child;
        if (FAILED(parent->BindToObject(one.get(), &child)))
            return false;
        // A next item with size 0 is the list's terminator, so this item is the folder itself: its
        // parent, its one-item id and a copy of the whole list go into the record.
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

void ReportPeakMemory(benchmark::State& state)
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is read as kilobytes, as Linux reports it, so dividing by 1024 gives megabytes; it
    // is the peak of the whole process so far.
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Fill(benchmark::State& state, bool scroll)
{
    const std::string path = BigFolder().path().toStdString();
    TreeItemData record;
    ShellFolderPtr folder;
    if (!BindFolder(path, &record, &folder)) {
        state.SkipWithError("cannot bind the folder");
        return;
    }
    CLogoDoc doc;
    CLView list(&doc);
    // The window is shown and its events handled before timing starts, so the first iteration does
    // not pay for creating it.
    list.resize(600, 400);
    list.show();
    QCoreApplication::processEvents();
    int pages = 0;
    for (auto _ : state) {
        list.ShowFolder(record, folder);
        // A wrong count means the fill did not list the folder as expected; the run stops rather
        // than timing something else.
        if (list.Model()->rowCount() != kBitmaps + kFolders) {
            state.SkipWithError("wrong row count");
            return;
        }
        if (scroll) {
            auto* view = qobject_cast<QTableView*>(list.ActiveView());
            QCoreApplication::processEvents(); // the view lays out the new rows
            QScrollBar* bar = view->verticalScrollBar();
            pages = 0;
            // Values run from 0 to the maximum in page steps, both ends included: with a maximum
            // of 100 and a page step of 40, pages 0, 40 and 80 are painted, three in all.
            for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
                bar->setValue(value);
                // repaint paints at once rather than queueing, so each page's cells are computed
                // inside the timed loop.
                view->viewport()->repaint();
                ++pages;
            }
        }
    }
    // Only the last iteration's page count is reported, since every iteration scrolls the same
    // rows.
    if (scroll)
        state.counters["pages"] = pages;
    ReportPeakMemory(state);
}

void BM_ShowFolder(benchmark::State& state) { Fill(state, false); }
void BM_ShowFolderAndScroll(benchmark::State& state) { Fill(state, true); }

void LoadWithQt(benchmark::State& state, bool scroll)
{
    const QString path = BigFolder().path();
    QTreeView view;
    view.resize(600, 400);
    view.show();
    int pages = 0;
    for (auto _ : state) {
        // A new model each iteration loads the folder from nothing; the loop ends at
        // directoryLoaded, or after 60 seconds if that never comes.
        QFileSystemModel model;
        QEventLoop loop;
        QObject::connect(&model, &QFileSystemModel::directoryLoaded, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        model.setRootPath(path);
        loop.exec();
        benchmark::DoNotOptimize(model.rowCount(model.index(path)));
        if (scroll) {
            view.setModel(&model);
            view.setRootIndex(model.index(path));
            QCoreApplication::processEvents();
            QScrollBar* bar = view.verticalScrollBar();
            pages = 0;
            for (int value = 0; value <= bar->maximum(); value += bar->pageStep()) {
                bar->setValue(value);
                view.viewport()->repaint();
                ++pages;
            }
            // The view outlives the model, which is destroyed at the end of the iteration, so the
            // view lets go of it first.
            view.setModel(nullptr);
        }
    }
    if (scroll)
        state.counters["pages"] = pages;
    ReportPeakMemory(state);
}

void BM_QFileSystemModel(benchmark::State& state) { LoadWithQt(state, false); }
void BM_QFileSystemModelAndScroll(benchmark::State& state) { LoadWithQt(state, true); }

BENCHMARK(BM_ShowFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowFolderAndScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QFileSystemModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QFileSystemModelAndScroll)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is made, so the views paint without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
