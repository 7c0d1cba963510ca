// A 12-megapixel JPEG (4000 x 3000, a photo-like picture made at start) to a 256-colour
// logo that fits the simulated board's 70 KB, search included:
//   JpegToFittingLogo  read (reduced while decoding), place, reduce, search, exact size
//   ReadJpeg           the read alone
//   FitCanvas          the search alone, on the placed canvas, with a fresh quantizer
//   FitCanvasStandardColours  the search for a board that draws the 16 standard colours
// The goal: JpegToFittingLogo in at most 1 s.
//
// Then, not timed, the quality against the naive road: Qt's own conversion of the canvas to
// 8 bits (QImage::convertToFormat to Indexed8, with its default diffuse dithering and with
// threshold dithering). Each naive logo is measured exactly, and ours is searched with that
// size as the space, so ours is never larger; the mean colour error of each against the
// canvas is printed. The goal: ours lower.

#include "picturemaker.h"

#include "picture/fitsearch.h"
#include "picture/logopicture.h"
#include "picture/logosize.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr std::int64_t kBoardSpace = 70 * 1024;
const std::string kProgramDir = BOOTCREST_PROGRAM_DIR;

QTemporaryDir* g_dir = nullptr;
QString g_photo;

void BM_JpegToFittingLogo(benchmark::State& state)
{
    std::int64_t bytes = 0;
    int colours = 0, exact = 0;
    for (auto _ : state) {
        QString error;
        const QImage picture = LoadPicture(g_photo, &error);
        LogoJob job;
        job.fit = true;
        job.space = kBoardSpace;
        job.dir = kProgramDir;
        const LogoOutcome outcome = MakeLogo(picture, job);
        if (!outcome.result.fits) {
            state.SkipWithError(qPrintable(outcome.result.error));
            return;
        }
        bytes = *outcome.result.bytes;
        colours = outcome.result.settings.colours;
        exact = outcome.result.exactMeasurements;
    }
    state.counters["bytes"] = double(bytes);
    state.counters["colours"] = colours;
    state.counters["exact"] = exact;
}
BENCHMARK(BM_JpegToFittingLogo)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ReadJpeg(benchmark::State& state)
{
    for (auto _ : state) {
        QString error;
        benchmark::DoNotOptimize(LoadPicture(g_photo, &error));
    }
}
BENCHMARK(BM_ReadJpeg)->Unit(benchmark::kMillisecond);

void BM_FitCanvas(benchmark::State& state)
{
    QString error;
    const QImage canvas = PlacePicture(LoadPicture(g_photo, &error), QSize(640, 480), Placement::Fit, Qt::black);
    for (auto _ : state) {
        CLogoQuantizer quantizer(canvas);
        benchmark::DoNotOptimize(
            FitToSpace(quantizer, LogoTarget::Colours256, 0, kBoardSpace, ProbeMeasure(kProgramDir)));
    }
}
BENCHMARK(BM_FitCanvas)->Unit(benchmark::kMillisecond);

// The same search for a board that draws the 16 standard colours: each rung maps the canvas
// onto fixed colours instead of making a palette. The goal: no slower than BM_FitCanvas.
void BM_FitCanvasStandardColours(benchmark::State& state)
{
    QString error;
    const QImage canvas = PlacePicture(LoadPicture(g_photo, &error), QSize(640, 464), Placement::Fit, Qt::black);
    const LogoFormat saved = g_logoFormat;
    g_logoFormat = LogoFormat::Awbm; // measured as the board's AWBM logo
    int colours = 0;
    for (auto _ : state) {
        CLogoQuantizer quantizer(canvas);
        const FitResult fit =
            FitToSpace(quantizer, LogoTarget::AwbmStandard16, 0, kBoardSpace, ProbeMeasure(kProgramDir));
        colours = fit.settings.colours;
        benchmark::DoNotOptimize(fit);
    }
    g_logoFormat = saved;
    state.counters["colours"] = colours;
}
BENCHMARK(BM_FitCanvasStandardColours)->Unit(benchmark::kMillisecond);

void CompareWithNaive()
{
    QString error;
    const QImage picture = LoadPicture(g_photo, &error);
    const QImage canvas = PlacePicture(picture, QSize(640, 480), Placement::Fit, BorderColour(picture));
    std::printf("\nQuality at the same compressed size (mean colour error against the canvas, 0 = exact):\n");
    const std::pair<const char*, Qt::ImageConversionFlags> naives[] = {
        {"Qt Indexed8, default (diffuse dither)", Qt::AutoColor},
        {"Qt Indexed8, threshold dither", Qt::ThresholdDither},
    };
    for (const auto& [name, flags] : naives) {
        const QImage naive = canvas.convertToFormat(QImage::Format_Indexed8, flags);
        const auto naiveBytes = MeasureLogoBytes(LogoBmpBytes(naive, 8), kProgramDir, &error);
        if (!naiveBytes) {
            std::printf("  %s: cannot measure: %s\n", name, qPrintable(error));
            continue;
        }
        CLogoQuantizer quantizer(canvas);
        const FitResult ours = FitToSpace(quantizer, LogoTarget::Colours256, 0, *naiveBytes + 1,
                                          ProbeMeasure(kProgramDir));
        std::printf("  %-40s %7lld bytes, error %6.2f | ours %7lld bytes, error %6.2f (%d colours, "
                    "dithering %.2f) | ratio %.2f\n",
                    name, static_cast<long long>(*naiveBytes), MeanColourError(canvas, naive),
                    static_cast<long long>(ours.bytes.value_or(-1)), MeanColourError(canvas, ours.logo),
                    ours.settings.colours, double(ours.settings.dither),
                    MeanColourError(canvas, ours.logo) / MeanColourError(canvas, naive));
    }
    CLogoQuantizer quantizer(canvas);
    const FitResult board =
        FitToSpace(quantizer, LogoTarget::Colours256, 0, kBoardSpace, ProbeMeasure(kProgramDir));
    std::printf("  Ours below the board's %lld bytes: %lld bytes, error %.2f (%d colours, dithering %.2f)\n",
                static_cast<long long>(kBoardSpace), static_cast<long long>(board.bytes.value_or(-1)),
                MeanColourError(canvas, board.logo), board.settings.colours, double(board.settings.dither));
}

} // namespace

int main(int argc, char** argv)
{
    // No window is shown: the offscreen platform works without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    g_photo = dir.filePath(QStringLiteral("photo12mp.jpg"));
    if (!WriteFileBytes(g_photo, JpegWithOrientation(MakePhoto(4000, 3000), 1, 90))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(g_photo));
        return 1;
    }
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    CompareWithNaive();
    return 0;
}
