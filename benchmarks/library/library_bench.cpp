// The logo store's work over 1,000 link files, each naming its own bitmap, against the
// floor of merely opening and reading the same 1,000 files:
//   ReadFiles        list MyLink, open and read 356 bytes of each file
//   LoadLinkRecords  build the store (and release it)
//   PurgeDuplicates  look for duplicates (none to delete, so every run does the same work)
//   RefreshList      the logo list's refresh: release, load and fill every row
// Each reports items/s with one item per link file; at the end the time per entry of each
// and its ratio to ReadFiles are printed, with FillList alone as RefreshList - Load.

#include "app/logodoc.h"
#include "library/linkstore.h"
#include "library/virtuallist.h"
#include "platform/programdir.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kEntries = 1000;

// A program directory with BmpDir/N.bmp and one link file for each.
class Library {
public:
    Library()
    {
        m_dir = m_tmp.path().toStdString();
        ::mkdir((m_dir + "/MyLink").c_str(), 0755);
        ::mkdir((m_dir + "/BmpDir").c_str(), 0755);
        std::string header(54, '\0');
        header[0] = 'B';
        header[1] = 'M';
        for (int i = 0; i < kEntries; ++i) {
            const std::string bmp = m_dir + "/BmpDir/logo" + std::to_string(i) + ".bmp";
            std::ofstream(bmp, std::ios::binary) << header;
            CreateLinkRecord(bmp, m_dir, 70000 + i, 1700000000 + i);
        }
        platform::SetProgramDirOverride(m_dir);
    }
    const std::string& dir() const { return m_dir; }

private:
    QTemporaryDir m_tmp;
    std::string m_dir;
};

Library& TheLibrary()
{
    static Library library;
    return library;
}

void BM_ReadFiles(benchmark::State& state)
{
    const std::string folder = TheLibrary().dir() + "/MyLink";
    for (auto _ : state) {
        DIR* d = ::opendir(folder.c_str());
        char buf[356];
        std::size_t total = 0;
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            int fd = ::open((folder + "/" + e->d_name).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                total += static_cast<std::size_t>(::read(fd, buf, sizeof buf));
                ::close(fd);
            }
        }
        ::closedir(d);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_LoadLinkRecords(benchmark::State& state)
{
    for (auto _ : state) {
        LoadLinkRecords(TheLibrary().dir());
        benchmark::DoNotOptimize(g_linkRecords.data());
        FreeLinkRecords();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_PurgeDuplicates(benchmark::State& state)
{
    for (auto _ : state)
        PurgeDuplicateLinks(TheLibrary().dir());
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_RefreshList(benchmark::State& state)
{
    CLogoDoc doc;
    CVirtualList list(&doc);
    for (auto _ : state)
        list.RefreshList();
    if (list.rowCount() != kEntries)
        state.SkipWithError("the list does not show every entry");
    state.SetItemsProcessed(state.iterations() * kEntries);
}

BENCHMARK(BM_ReadFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLinkRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurgeDuplicates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshList)->Unit(benchmark::kMillisecond);

// Remembers each benchmark's CPU time per iteration for the summary (CPU time, because the
// machine may be shared with other work).
class Summary : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                m_ns[r.benchmark_name()] = r.cpu_accumulated_time * 1e9 / double(r.iterations);
    }
    void Print() const
    {
        const char* names[] = {"ReadFiles", "LoadLinkRecords", "PurgeDuplicates", "RefreshList"};
        for (const char* name : names)
            if (!m_ns.count(std::string("BM_") + name))
                return;
        auto perEntry = [&](const char* name) {
            return m_ns.at(std::string("BM_") + name) / kEntries / 1000.0;
        };
        const double read = perEntry("ReadFiles");
        std::printf("\nCPU time per entry (%d link files)  us    x ReadFiles\n", kEntries);
        for (const char* name : names)
            std::printf("  %-26s %7.2f  %6.2f\n", name, perEntry(name), perEntry(name) / read);
        const double fill = perEntry("RefreshList") - perEntry("LoadLinkRecords");
        std::printf("  %-26s %7.2f  %6.2f\n", "FillList (Refresh - Load)", fill, fill / read);
    }

private:
    std::map<std::string, double> m_ns;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TheLibrary();
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    summary.Print();
    benchmark::Shutdown();
    return 0;
}
