#include "loudness/LoudnessMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

struct LoudnessMeter::Library
{
    ebur128_state* state = nullptr;

    explicit Library (ebur128_state* s) : state (s) {}
    ~Library() { ebur128_destroy (&state); }
};

namespace
{
/** Frames interleaved per call into the library. */
constexpr int chunkFrames = 4096;
} // namespace

LoudnessMeter::LoudnessMeter (int channels, double rate, Scope scope)
    : numChannels (std::clamp (channels, 1, 2)), sampleRate (rate)
{
    // Mono is one channel, weighed as a single loudspeaker (no doubling), as BS.1770 does.
    // The live scope keeps no history: short-term loudness and true peak only, so its memory
    // stays the same however long it runs.
    const int mode = scope == Scope::live ? EBUR128_MODE_S | EBUR128_MODE_TRUE_PEAK
                                          : EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK;

    if (rate >= 1.0 && rate <= 2822400.0)
        if (auto* state =
                ebur128_init (static_cast<unsigned> (numChannels), static_cast<unsigned long> (rate), mode))
            library = std::make_unique<Library> (state);

    interleaved.resize (static_cast<std::size_t> (chunkFrames * numChannels));
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::addFrames (const float* const* channels, int numFrames)
{
    lastTruePeak = 0.0;

    if (library == nullptr)
        return;

    for (int start = 0; start < numFrames; start += chunkFrames)
    {
        const auto frames = std::min (chunkFrames, numFrames - start);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* source = channels[ch] + start;
            auto* dest = interleaved.data() + ch;

            for (int i = 0; i < frames; ++i, dest += numChannels)
                *dest = std::isfinite (source[i]) ? source[i] : 0.0f;
        }

        ebur128_add_frames_float (library->state, interleaved.data(), static_cast<std::size_t> (frames));

        // The library keeps the true peak of its last call only: each part's must be taken
        // before the next part replaces it.
        lastTruePeak = std::max (lastTruePeak, libraryLastTruePeak());
    }
}

double LoudnessMeter::getShortTermLufs() const
{
    double lufs = -HUGE_VAL;

    if (library == nullptr || ebur128_loudness_shortterm (library->state, &lufs) != EBUR128_SUCCESS)
        return -HUGE_VAL;

    return lufs;
}

double LoudnessMeter::libraryLastTruePeak() const
{
    double highest = 0.0;

    for (unsigned ch = 0; library != nullptr && ch < static_cast<unsigned> (numChannels); ++ch)
    {
        double peak = 0.0;

        if (ebur128_prev_true_peak (library->state, ch, &peak) == EBUR128_SUCCESS)
            highest = std::max (highest, peak);
    }

    return highest;
}

std::optional<double> LoudnessMeter::amplitudeToDb (double amplitude)
{
    if (! (amplitude > 0.0) || ! std::isfinite (amplitude))
        return std::nullopt;

    return 20.0 * std::log10 (amplitude);
}

LoudnessMeter::Report LoudnessMeter::getReport() const
{
    Report report;

    if (library == nullptr)
        return report;

    auto* state = library->state;

    // No block above the absolute gate (silence, or less than 400 ms): no integrated loudness,
    // and no range either, since the range is taken over the same kind of gated blocks.
    double integrated = -HUGE_VAL;

    if (ebur128_loudness_global (state, &integrated) == EBUR128_SUCCESS && std::isfinite (integrated))
    {
        report.integratedLufs = integrated;

        double range = 0.0;

        if (ebur128_loudness_range (state, &range) == EBUR128_SUCCESS && std::isfinite (range))
            report.loudnessRangeLu = range;
    }

    double truePeak = 0.0, samplePeak = 0.0;

    for (unsigned ch = 0; ch < static_cast<unsigned> (numChannels); ++ch)
    {
        double peak = 0.0;

        if (ebur128_true_peak (state, ch, &peak) == EBUR128_SUCCESS)
            truePeak = std::max (truePeak, peak);

        if (ebur128_sample_peak (state, ch, &peak) == EBUR128_SUCCESS)
            samplePeak = std::max (samplePeak, peak);
    }

    report.truePeakDbtp = amplitudeToDb (truePeak);
    report.samplePeakDbfs = amplitudeToDb (samplePeak);
    return report;
}
