// Fit to the board: a detailed photo is brought under the space, a simple mark keeps full
// quality, and whatever the estimates say, no result is ever reported as fitting unless
// its exact measurement is below the space.

#include "picture/fitsearch.h"
#include "picture/logopicture.h"
#include "picture/logosize.h"
#include "picturemaker.h"

#include "support/sandbox.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kBoardSpace = 70 * 1024; // the simulated board's logo space

QImage Canvas(const QImage& picture, LogoTarget target = LogoTarget::Colours256)
{
    const LogoTargetSpec spec = TargetSpec(target);
    return PlacePicture(picture, QSize(spec.width, spec.height), Placement::Fill, Qt::black);
}

TEST(FitToSpace, BringsADetailedPhotoUnderTheSpace)
{
    CLogoQuantizer quantizer(Canvas(MakePhoto(640, 480)));
    const ExactLogoMeasure measure = ProbeMeasure(BuiltProgramDir());
    const QuantizeSettings full = FitLadder(LogoTarget::Colours256, 0).front();
    const auto fullBytes = measure(LogoBmpBytes(quantizer.Quantize(full), 8), nullptr);
    ASSERT_TRUE(fullBytes);
    ASSERT_GT(*fullBytes, kBoardSpace) << "the photo must not fit at full settings";

    const FitResult fit = FitToSpace(quantizer, LogoTarget::Colours256, 0, kBoardSpace, measure);
    ASSERT_TRUE(fit.fits) << fit.error.toStdString();
    ASSERT_TRUE(fit.bytes);
    EXPECT_LT(*fit.bytes, kBoardSpace);
    EXPECT_EQ(*fit.bytes, MeasureLogoBytes(fit.bmp, BuiltProgramDir()));
    EXPECT_NE(fit.settings, full);
    EXPECT_LE(fit.logo.colorCount(), fit.settings.colours);
    // Good enough to be the best that fits: within a twentieth of the space.
    EXPECT_GT(*fit.bytes, kBoardSpace * 19 / 20 - 4096) << fit.settings.colours << " colours, dither "
                                                        << fit.settings.dither;
}

TEST(FitToSpace, ASimpleMarkKeepsFullQuality)
{
    for (LogoTarget target : {LogoTarget::Colours256, LogoTarget::Colours16}) {
        CLogoQuantizer quantizer(Canvas(MakeMark(640, 480), target));
        const FitResult fit =
            FitToSpace(quantizer, target, 0, kBoardSpace, ProbeMeasure(BuiltProgramDir()));
        ASSERT_TRUE(fit.fits) << fit.error.toStdString();
        EXPECT_EQ(fit.settings, FitLadder(target, 0).front());
        EXPECT_EQ(fit.exactMeasurements, 1);
    }
}

// Exact sizes that the estimates misjudge by a factor, against spaces from tight to loose.
struct MisjudgedCase {
    const char* name;
    double factor; // exact = estimate x factor
};

void PrintTo(const MisjudgedCase& c, std::ostream* os) { *os << "exact = estimate x " << c.factor; }

class FitNeverOverTheSpace : public ::testing::TestWithParam<MisjudgedCase> {};

TEST_P(FitNeverOverTheSpace, WhateverTheEstimatesSay)
{
    CLogoQuantizer quantizer(Canvas(MakePhoto(640, 480, 7)));
    const double factor = GetParam().factor;
    int calls = 0;
    const ExactLogoMeasure skewed = [&](const QByteArray& bmp, QString*) {
        ++calls;
        return std::optional<std::int64_t>(std::int64_t(double(EstimateLogoBytes(bmp)) * factor));
    };
    for (std::int64_t space : {20000, 60000, 150000}) {
        calls = 0;
        const FitResult fit = FitToSpace(quantizer, LogoTarget::Colours256, 0, space, skewed);
        EXPECT_EQ(fit.exactMeasurements, calls);
        ASSERT_TRUE(fit.bytes) << space;
        EXPECT_EQ(*fit.bytes, skewed(fit.bmp, nullptr));
        if (fit.fits) {
            EXPECT_LT(*fit.bytes, space);
        } else {
            EXPECT_FALSE(fit.error.isEmpty());
        }
        // The last rung, two colours flat, fits any of these spaces unless the sizes are
        // far off; then the search says so instead of fitting.
        if (factor <= 1.5) {
            EXPECT_TRUE(fit.fits) << space << ": " << fit.error.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Factors, FitNeverOverTheSpace,
                         ::testing::Values(MisjudgedCase{"Half", 0.5}, MisjudgedCase{"Same", 1.0},
                                           MisjudgedCase{"HalfAgain", 1.5},
                                           MisjudgedCase{"FiftyTimes", 50.0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(FitToSpace, NothingFitsGivesTheSmallestWithTheReason)
{
    CLogoQuantizer quantizer(Canvas(MakePhoto(640, 480)));
    const FitResult fit =
        FitToSpace(quantizer, LogoTarget::Colours16, 0, 500, ProbeMeasure(BuiltProgramDir()));
    EXPECT_FALSE(fit.fits);
    ASSERT_TRUE(fit.bytes);
    EXPECT_GE(*fit.bytes, 500);
    EXPECT_EQ(fit.settings.colours, 2);
    EXPECT_TRUE(fit.error.contains(QStringLiteral("500 bytes"))) << fit.error.toStdString();
}

TEST(FitToSpace, AMeasurementThatFailsFitsNothing)
{
    CLogoQuantizer quantizer(Canvas(MakeMark(640, 480)));
    Sandbox empty; // no sample.bin
    const FitResult fit =
        FitToSpace(quantizer, LogoTarget::Colours256, 0, kBoardSpace, ProbeMeasure(empty.dir()));
    EXPECT_FALSE(fit.fits);
    EXPECT_FALSE(fit.bytes);
    EXPECT_TRUE(fit.error.contains(QStringLiteral("sample.bin"))) << fit.error.toStdString();
}

TEST(FitLadder, StaysWithinTheTargetsColours)
{
    for (LogoTarget target : {LogoTarget::Colours256, LogoTarget::Colours16}) {
        const std::vector<QuantizeSettings> ladder = FitLadder(target, 2);
        ASSERT_FALSE(ladder.empty());
        EXPECT_EQ(ladder.front().colours, TargetSpec(target).maxColours);
        EXPECT_EQ(ladder.front().dither, 1.0f);
        EXPECT_EQ(ladder.back().colours, 2);
        for (const QuantizeSettings& rung : ladder) {
            EXPECT_LE(rung.colours, TargetSpec(target).maxColours);
            EXPECT_EQ(rung.posterize, 2);
        }
    }
}

} // namespace
