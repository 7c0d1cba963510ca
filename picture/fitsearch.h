#pragma once
// Fit to the board: the best-looking reduction of a canvas whose exact compressed size is
// below the board's logo space, and the whole road from a picture to a logo bitmap for
// callers that want it in one call (the command line, the tests).

#include "picture/logopicture.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Measures a bitmap file exactly; nothing (with a reason) when it cannot.
using ExactLogoMeasure =
    std::function<std::optional<std::int64_t>(const QByteArray& bmp, QString* error)>;
// MeasureLogoBytes against `dir`/sample.bin.
ExactLogoMeasure ProbeMeasure(const std::string& dir);

// The settings the search walks, best-looking first and each one smaller than the one
// before as a rule: full dithering down to none at the target's full colour count, then
// fewer and fewer colours without dithering. `posterize` is kept as given throughout.
std::vector<QuantizeSettings> FitLadder(LogoTarget target, int posterize);

struct FitResult {
    bool fits = false;          // `bytes` was measured exactly and is below the space
    QuantizeSettings settings;  // of the result
    QImage logo;                // Indexed8
    QByteArray bmp;             // the logo's BMP file
    std::optional<std::int64_t> bytes; // its exact size, when it was measured
    int exactMeasurements = 0;  // how many bitmaps were measured exactly on the way
    QString error;              // why there is no result at all, or why it does not fit
};

// Walks the ladder with quick estimates (corrected by each exact measurement made so far)
// to the first rung that should fit, and confirms it with `measure`; a rung that turns out
// too large sends the search further down. A result is reported as fitting only when its
// exact size is below `space`. When nothing fits, the smallest rung measured is returned
// with `fits` false.
FitResult FitToSpace(CLogoQuantizer& quantizer, LogoTarget target, int posterize,
                     std::int64_t space, const ExactLogoMeasure& measure);

// The canvas reduced with `settings` (colours capped at the target's maximum, the palette laid
// out as the target needs) and, when
// `measure` is given, measured exactly; `fits` when that size is below `space`.
FitResult ReduceAndMeasure(CLogoQuantizer& quantizer, LogoTarget target, QuantizeSettings settings,
                           std::int64_t space, const ExactLogoMeasure& measure);

// One picture made into one logo.
struct LogoJob {
    LogoTarget target = LogoTarget::Colours256;
    Placement placement = Placement::Fit;
    std::optional<QColor> background; // nothing: BorderColour of the picture
    QuantizeSettings settings;        // used as they are unless `fit`; colours are capped
                                      // at the target's maximum
    bool fit = false;                 // search for the best settings below `space`
    std::int64_t space = 0;           // bytes of logo space, for `fit` and `fits`
    std::string dir;                  // program directory with sample.bin; "" measures nothing
};

struct LogoOutcome {
    QImage canvas;              // the picture placed, before its colours were reduced
    FitResult result;           // the logo; `fits` tells whether it is below the space
};

LogoOutcome MakeLogo(const QImage& picture, const LogoJob& job);
