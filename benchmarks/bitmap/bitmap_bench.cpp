// The preview's road from a file to a picture of the pane's size (read the file, fit,
// draw scaled) against Qt's own: QImage reading the same BMP file and scaling it to the
// same size with the same kind of scaling (nearest pixel). 640 x 480 at 4, 8 and 24 bits
// and in RLE8, into a pane of typical size and one larger than the picture.
// At the end it prints, for each case, the time of ours divided by Qt's: below 1 is faster.

#include "bmpmaker.h"

#include "bitmap/bmpview.h"
#include "bitmap/dibrender.h"
#include "bitmap/packeddib.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

struct Picture {
    const char* name;
    int bits;
    bool rle8;
};

const Picture kPictures[] = {{"bits4", 4, false}, {"bits8", 8, false}, {"bits24", 24, false}, {"rle8", 8, true}};
const QSize kPanes[] = {QSize(320, 240), QSize(1000, 750)};

std::string MakePicture(const Picture& p)
{
    const int w = 640, h = 480;
    BmpSpec spec;
    spec.width = w;
    spec.height = h;
    spec.bits = p.bits;
    if (p.bits <= 8) {
        spec.colors = TestColors(1 << p.bits);
        const std::vector<std::uint32_t> indices = TestIndices(w, h, 1 << p.bits);
        if (p.rle8) {
            spec.compression = kBiRle8;
            spec.pixels = EncodeRle8(std::vector<std::uint8_t>(indices.begin(), indices.end()), w, h);
        } else {
            spec.pixels = PackRows(indices, w, h, p.bits);
        }
    } else {
        std::vector<std::uint32_t> values;
        for (std::uint32_t v : TestIndices(w, h, 256))
            values.push_back(TestColors(256)[v] & 0xFFFFFF);
        spec.pixels = PackRows(values, w, h, 24);
    }
    return MakeBmp(spec);
}

void Ours(benchmark::State& state, std::string path, QSize pane)
{
    for (auto _ : state) {
        DibBlock block;
        if (LoadDibFile(path, &block) != DibLoadResult::Loaded) {
            state.SkipWithError("cannot load");
            break;
        }
        const DibSize dims = DibDimensions(block.view());
        const QRect fit = FitToClientRect(dims.width, dims.height, pane.width(), pane.height());
        QImage picture = RenderDib(block.view(), fit.size());
        benchmark::DoNotOptimize(picture.constBits());
    }
}

void QtReader(benchmark::State& state, QString path, QSize pane)
{
    for (auto _ : state) {
        QImage image(path, "BMP");
        if (image.isNull()) {
            state.SkipWithError("Qt cannot load");
            break;
        }
        const QRect fit = FitToClientRect(image.width(), image.height(), pane.width(), pane.height());
        QImage picture = image.scaled(fit.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        benchmark::DoNotOptimize(picture.constBits());
    }
}

// Prints as usual and keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                m_times[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(runs);
    }
    struct Times {
        double real;
        double cpu;
    };
    const std::map<std::string, Times>& times() const { return m_times; }

private:
    std::map<std::string, Times> m_times;
};

std::string CaseName(const Picture& p, QSize pane)
{
    return std::string(p.name) + "/" + std::to_string(pane.width()) + "x" + std::to_string(pane.height());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    for (const Picture& p : kPictures) {
        const std::string path = dir.path().toStdString() + "/" + p.name + ".bmp";
        if (!WriteBytes(path, MakePicture(p)))
            return 1;
        for (QSize pane : kPanes) {
            benchmark::RegisterBenchmark(("Ours/" + CaseName(p, pane)).c_str(), Ours, path, pane);
            benchmark::RegisterBenchmark(("Qt/" + CaseName(p, pane)).c_str(), QtReader, QString::fromStdString(path), pane);
        }
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nOurs / Qt (time ratios; below 1 means ours is faster)\n  %-20s %6s %6s\n", "case", "real",
                "cpu");
    for (const Picture& p : kPictures)
        for (QSize pane : kPanes) {
            const auto ours = reporter.times().find("Ours/" + CaseName(p, pane));
            const auto qt = reporter.times().find("Qt/" + CaseName(p, pane));
            if (ours != reporter.times().end() && qt != reporter.times().end() && qt->second.real > 0 &&
                qt->second.cpu > 0)
                std::printf("  %-20s %6.3f %6.3f\n", CaseName(p, pane).c_str(), ours->second.real / qt->second.real,
                            ours->second.cpu / qt->second.cpu);
        }
    benchmark::Shutdown();
    return 0;
}
