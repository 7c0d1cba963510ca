#include "picture/fitsearch.h"

#include "picture/logosize.h"

#include <algorithm>
#include <cmath>
#include <map>

ExactLogoMeasure ProbeMeasure(const std::string& dir)
{
    return [dir](const QByteArray& bmp, QString* error) { return MeasureLogoBytes(bmp, dir, error); };
}

std::vector<QuantizeSettings> FitLadder(LogoTarget target, int posterize)
{
    // Dithering costs the most space (its noise breaks up the runs the codec finds), so
    // it goes first; fewer colours shorten the codes a little more each step.
    const int maxColours = TargetSpec(target).maxColours;
    const bool awbm = target == LogoTarget::Awbm16;
    const bool standard = target == LogoTarget::AwbmStandard16;
    std::vector<QuantizeSettings> ladder;
    for (float dither : {1.0f, 0.75f, 0.5f, 0.25f, 0.0f})
        ladder.push_back({maxColours, dither, posterize, awbm, standard});
    for (int colours : {192, 128, 96, 64, 48, 32, 24, 16, 12, 8, 6, 4, 2})
        if (colours < maxColours)
            ladder.push_back({colours, 0.0f, posterize, awbm, standard});
    return ladder;
}

namespace {

struct Rung {
    QImage logo;
    QByteArray bmp;
    std::int64_t estimate = 0;
    std::optional<std::int64_t> exact;
    bool measured = false;
};

class Search {
public:
    Search(CLogoQuantizer& quantizer, LogoTarget target, std::int64_t space,
           const ExactLogoMeasure& measure, std::vector<QuantizeSettings> ladder)
        : m_quantizer(quantizer), m_bitCount(TargetSpec(target).bitCount), m_space(space),
          m_measure(measure), m_ladder(std::move(ladder))
    {
    }

    FitResult Run();

private:
    Rung* Evaluate(std::size_t i);
    bool PredictedToFit(std::size_t i);
    std::size_t FirstPredictedFit(std::size_t lo, std::size_t hi, std::size_t guess);
    std::size_t GuessByColours(std::size_t from);
    double Predicted(std::size_t i);
    bool MeasureExactly(std::size_t i);
    FitResult ResultOf(std::size_t i, bool fits) const;

    CLogoQuantizer& m_quantizer;
    int m_bitCount;
    std::int64_t m_space;
    const ExactLogoMeasure& m_measure;
    std::vector<QuantizeSettings> m_ladder;
    std::map<std::size_t, Rung> m_rungs;
    double m_ratio = 1.0; // exact / estimate of the last exact measurement
    int m_exactCount = 0;
    QString m_error;
};

Rung* Search::Evaluate(std::size_t i)
{
    auto found = m_rungs.find(i);
    if (found != m_rungs.end())
        return &found->second;
    Rung rung;
    rung.logo = m_quantizer.Quantize(m_ladder[i], &m_error);
    if (rung.logo.isNull())
        return nullptr;
    rung.bmp = LogoBmpBytes(rung.logo, m_bitCount);
    if (rung.bmp.isEmpty()) {
        m_error = QStringLiteral("the reduced picture cannot be written as a logo bitmap");
        return nullptr;
    }
    rung.estimate = EstimateLogoBytes(rung.bmp);
    return &m_rungs.emplace(i, std::move(rung)).first->second;
}

bool Search::PredictedToFit(std::size_t i)
{
    const Rung* rung = Evaluate(i);
    if (!rung)
        return false;
    if (rung->measured)
        return rung->exact && *rung->exact < m_space;
    return double(rung->estimate) * m_ratio < double(m_space);
}

double Search::Predicted(std::size_t i)
{
    const Rung* rung = Evaluate(i);
    if (!rung)
        return 0.0;
    if (rung->measured && rung->exact)
        return double(*rung->exact);
    return double(rung->estimate) * m_ratio;
}

std::size_t Search::FirstPredictedFit(std::size_t lo, std::size_t hi, std::size_t guess)
{
    // Out from the guess in growing steps, then halving: a good guess costs few rungs (and
    // on the colour rungs each costs a palette). When none should fit, `hi`.
    const std::size_t last = hi;
    guess = std::clamp(guess, lo, hi);
    if (PredictedToFit(guess)) {
        hi = guess;
        for (std::size_t step = 1; hi > lo; step *= 2) {
            const std::size_t probe = hi - std::min(step, hi - lo);
            if (!PredictedToFit(probe)) {
                lo = probe + 1;
                break;
            }
            hi = probe;
        }
    } else {
        lo = guess + 1;
        bool found = false;
        for (std::size_t step = 1; lo <= last; step *= 2) {
            const std::size_t probe = std::min(lo + step - 1, last);
            if (PredictedToFit(probe)) {
                hi = probe;
                found = true;
                break;
            }
            lo = probe + 1;
        }
        if (!found)
            return last;
    }
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (PredictedToFit(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return hi;
}

std::size_t Search::GuessByColours(std::size_t from)
{
    // Without dithering the size grows about with the square of the bits per pixel that
    // the colours need: the first rung after `from` where that predicts a fit.
    const double size = Predicted(from);
    const double bits = std::log2(double(m_ladder[from].colours));
    for (std::size_t i = from + 1; i < m_ladder.size(); ++i) {
        const double ratio = std::log2(double(m_ladder[i].colours)) / bits;
        if (size * ratio * ratio < double(m_space))
            return i;
    }
    return m_ladder.size() - 1;
}

bool Search::MeasureExactly(std::size_t i)
{
    Rung* rung = Evaluate(i);
    if (!rung)
        return false;
    if (!rung->measured) {
        rung->measured = true;
        ++m_exactCount;
        rung->exact = m_measure(rung->bmp, &m_error);
        if (rung->exact && rung->estimate > 0)
            m_ratio = double(*rung->exact) / double(rung->estimate);
    }
    return rung->exact && *rung->exact < m_space;
}

FitResult Search::ResultOf(std::size_t i, bool fits) const
{
    const Rung& rung = m_rungs.at(i);
    FitResult result;
    result.fits = fits;
    result.settings = m_ladder[i];
    result.logo = rung.logo;
    result.bmp = rung.bmp;
    result.bytes = rung.exact;
    result.exactMeasurements = m_exactCount;
    return result;
}

FitResult Search::Run()
{
    const std::size_t n = m_ladder.size();
    std::size_t low = 0; // every rung before it was measured too large or is predicted so
    std::optional<std::size_t> best;
    while (low < n) {
        // The first rung from `low` on that the estimates say fits; sizes fall along the
        // ladder, so halving finds it. When none should fit, the last is measured anyway:
        // the estimates may be wrong, and it is the smallest answer there is.
        std::size_t pick = n - 1;
        if (PredictedToFit(low)) {
            pick = low;
        } else {
            // Rungs that share the palette of `low` cost only a remap each; a new palette
            // costs far more. So the search stays among them when their last one fits.
            std::size_t samePalette = low;
            while (samePalette + 1 < n && m_ladder[samePalette + 1].colours == m_ladder[low].colours)
                ++samePalette;
            if (samePalette > low && PredictedToFit(samePalette)) {
                pick = FirstPredictedFit(low + 1, samePalette, low + (samePalette - low) / 2);
            } else if (samePalette > low && samePalette + 1 < n) {
                pick = FirstPredictedFit(samePalette + 1, n - 1, GuessByColours(samePalette));
            } else {
                pick = FirstPredictedFit(std::min(low + 1, n - 1), n - 1, low + 1);
            }
        }
        if (!Evaluate(pick))
            break;
        if (MeasureExactly(pick)) {
            best = pick;
            break;
        }
        if (!m_rungs.at(pick).exact)
            break; // the measurement itself failed: no rung can be confirmed
        low = pick + 1;
    }

    if (best) {
        // The first exact measurement corrects the estimates: the rung just above may fit
        // after all.
        if (*best > 0 && (!m_rungs.count(*best - 1) || !m_rungs.at(*best - 1).measured) &&
            PredictedToFit(*best - 1) && MeasureExactly(*best - 1))
            best = *best - 1;
        // With fewer colours some dithering may still fit and looks smoother than none.
        const QuantizeSettings chosen = m_ladder[*best];
        const bool fullColours = chosen.colours == m_ladder.front().colours;
        if (chosen.dither == 0.0f && !fullColours) {
            // Least first: when a little dithering does not fit, more will not either.
            std::optional<std::size_t> dithered;
            for (float dither : {0.25f, 0.5f, 0.75f}) {
                QuantizeSettings rung = chosen;
                rung.dither = dither;
                m_ladder.push_back(rung);
                if (!PredictedToFit(m_ladder.size() - 1))
                    break;
                dithered = m_ladder.size() - 1;
            }
            if (dithered && MeasureExactly(*dithered))
                best = dithered;
        } else if (fullColours && chosen.dither < 1.0f) {
            // Halfway to the next dithering level up, which did not fit, uses the space better.
            QuantizeSettings rung = chosen;
            rung.dither = chosen.dither + 0.125f;
            m_ladder.push_back(rung);
            const std::size_t i = m_ladder.size() - 1;
            if (PredictedToFit(i) && MeasureExactly(i))
                best = i;
        }
        return ResultOf(*best, true);
    }

    // Nothing fits: the smallest rung that was measured, if any.
    std::optional<std::size_t> smallest;
    for (const auto& [i, rung] : m_rungs)
        if (rung.exact && (!smallest || *rung.exact < *m_rungs.at(*smallest).exact))
            smallest = i;
    if (!smallest) {
        FitResult result;
        result.exactMeasurements = m_exactCount;
        result.error = m_error.isEmpty() ? QStringLiteral("the size could not be measured") : m_error;
        return result;
    }
    FitResult result = ResultOf(*smallest, false);
    result.error = QStringLiteral("even %1 colours without dithering take %2 bytes, %3 more than the "
                                  "board's logo space of %4 bytes")
                       .arg(m_ladder[*smallest].colours)
                       .arg(*result.bytes)
                       .arg(*result.bytes - m_space + 1)
                       .arg(m_space);
    return result;
}

} // namespace

FitResult FitToSpace(CLogoQuantizer& quantizer, LogoTarget target, int posterize,
                     std::int64_t space, const ExactLogoMeasure& measure)
{
    if (!measure) {
        FitResult result;
        result.error = QStringLiteral("there is nothing to measure the logo's size against");
        return result;
    }
    Search search(quantizer, target, space, measure, FitLadder(target, posterize));
    return search.Run();
}

FitResult ReduceAndMeasure(CLogoQuantizer& quantizer, LogoTarget target, QuantizeSettings settings,
                           std::int64_t space, const ExactLogoMeasure& measure)
{
    const LogoTargetSpec spec = TargetSpec(target);
    FitResult result;
    result.settings = settings;
    result.settings.colours = std::min(result.settings.colours, spec.maxColours);
    result.settings.awbmPalette = target == LogoTarget::Awbm16;
    result.settings.standardColours = target == LogoTarget::AwbmStandard16;
    result.logo = quantizer.Quantize(result.settings, &result.error);
    if (result.logo.isNull())
        return result;
    result.bmp = LogoBmpBytes(result.logo, spec.bitCount);
    if (!measure)
        return result;
    result.bytes = measure(result.bmp, &result.error);
    result.exactMeasurements = 1;
    result.fits = result.bytes && *result.bytes < space;
    if (result.bytes && !result.fits)
        result.error = QStringLiteral("it takes %1 bytes, %2 more than the board's logo space of %3 "
                                      "bytes")
                           .arg(*result.bytes)
                           .arg(*result.bytes - space + 1)
                           .arg(space);
    return result;
}

LogoOutcome MakeLogo(const QImage& picture, const LogoJob& job)
{
    LogoOutcome outcome;
    const LogoTargetSpec spec = TargetSpec(job.target);
    const QColor background = job.background ? *job.background : BorderColour(picture);
    outcome.canvas = PlacePicture(picture, QSize(spec.width, spec.height), job.placement, background);
    CLogoQuantizer quantizer(outcome.canvas);
    const ExactLogoMeasure measure = job.dir.empty() ? ExactLogoMeasure() : ProbeMeasure(job.dir);
    if (job.fit)
        outcome.result = FitToSpace(quantizer, job.target, job.settings.posterize, job.space, measure);
    else
        outcome.result = ReduceAndMeasure(quantizer, job.target, job.settings, job.space, measure);
    return outcome;
}
