// The true-peak limiter after the chain: the ceiling held against libebur128's meter over every
// preset and a table of programmes at three rates, the loudness it costs, the distortion it adds
// to a sine, its delay, switching without a click, and the faults every stage is tested for
// (block lengths, non-finite and huge samples).

#include "audio/TruePeakLimiter.h"
#include "audio/Parameters.h"
#include "audio/ProcessingChain.h"
#include "helpers/TestProgrammes.h"
#include "helpers/TestSignals.h"
#include "loudness/LoudnessMeter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <iomanip>
#include <iostream>
#include <limits>

namespace
{
/** The programme through a chain at `values`, the true-peak limiter on or off, in blocks. */
juce::AudioBuffer<float> throughChain (const parameters::Values& values, bool truePeakOn, float ceilingDb,
                                       const juce::AudioBuffer<float>& input, double sampleRate,
                                       int blockSize = 480)
{
    ProcessingChain chain;
    parameters::apply (chain, values, false);
    chain.setTruePeakEnabled (truePeakOn);
    chain.setTruePeakCeiling (ceilingDb);
    chain.prepare (sampleRate, blockSize);
    auto output = input;
    testsignals::processInBlocks (chain, output, blockSize);
    return output;
}

LoudnessMeter::Report measure (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    LoudnessMeter meter (audio.getNumChannels(), sampleRate, LoudnessMeter::Scope::report);
    meter.addFrames (audio.getArrayOfReadPointers(), audio.getNumSamples());
    return meter.getReport();
}

/** The stage alone, enabled, at a ceiling, over the buffer in blocks. */
struct Stage
{
    TruePeakLimiter limiter;

    Stage (double sampleRate, float ceilingDb, bool enabled = true)
    {
        limiter.setEnabled (enabled);
        limiter.setCeiling (ceilingDb);
        limiter.prepare (sampleRate);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        limiter.process (buffer.getWritePointer (0),
                         buffer.getWritePointer (buffer.getNumChannels() > 1 ? 1 : 0),
                         buffer.getNumSamples());
    }
};

juce::AudioBuffer<float> throughStage (double sampleRate, float ceilingDb,
                                       const juce::AudioBuffer<float>& input, int blockSize)
{
    Stage stage (sampleRate, ceilingDb);
    auto output = input;
    testsignals::processInBlocks (stage, output, blockSize);
    return output;
}

bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch, from), b.getReadPointer (ch, from),
                         sizeof (float) * static_cast<size_t> (a.getNumSamples() - from)) != 0)
            return false;

    return true;
}

/** THD+N of a sine of `frequency` in [start, end) of channel 0, in dB: the residual after the
    least-squares fit of a sine, a cosine and a constant, against the whole. */
double thdPlusNoiseDb (const juce::AudioBuffer<float>& audio, double frequency, double sampleRate, int start,
                       int end)
{
    // Normal equations of the three-column fit, solved by Cramer's rule (exact enough over
    // whole periods, where the columns are nearly orthogonal).
    double ss = 0, cc = 0, sc = 0, s1 = 0, c1 = 0, n = 0, ys = 0, yc = 0, y1 = 0, yy = 0;

    for (int i = start; i < end; ++i)
    {
        const auto phase = 2.0 * testsignals::pi * frequency * i / sampleRate;
        const auto s = std::sin (phase), c = std::cos (phase),
                   y = static_cast<double> (audio.getSample (0, i));
        ss += s * s, cc += c * c, sc += s * c, s1 += s, c1 += c, n += 1;
        ys += y * s, yc += y * c, y1 += y, yy += y * y;
    }

    const auto det3 =
        [] (double a, double b, double c, double d, double e, double f, double g, double h, double k)
    { return a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g); };
    const auto d = det3 (ss, sc, s1, sc, cc, c1, s1, c1, n);
    const auto a = det3 (ys, sc, s1, yc, cc, c1, y1, c1, n) / d;
    const auto b = det3 (ss, ys, s1, sc, yc, c1, s1, y1, n) / d;
    const auto k = det3 (ss, sc, ys, sc, cc, yc, s1, c1, y1) / d;

    double residual = 0.0;

    for (int i = start; i < end; ++i)
    {
        const auto phase = 2.0 * testsignals::pi * frequency * i / sampleRate;
        const auto e =
            static_cast<double> (audio.getSample (0, i)) - (a * std::sin (phase) + b * std::cos (phase) + k);
        residual += e * e;
    }

    return 10.0 * std::log10 (residual / yy);
}

constexpr float ceilingDb = -1.0f;
constexpr double ceilingDbtp = ceilingDb;
constexpr double rates[] { 44100.0, 48000.0, 96000.0 };
} // namespace

// Every preset over every programme at three rates, measured by libebur128 (an interpolator of
// its own): with the stage on, the output's true peak is at or under the ceiling; the loudness
// it costs is far less than turning the whole output down by the overshoot would cost.
TEST (TruePeakLimiter, EveryPresetAndProgrammeStaysUnderTheCeilingByLibebur128)
{
    constexpr double seconds = 3.0;
    double worstMarginDb = -100.0, largestSparseDropShare = 0.0, largestDenseDropShare = 0.0;
    int overshooting = 0;

    for (const auto rate : rates)
    {
        for (const auto kind : testprogrammes::all)
        {
            const auto input = testprogrammes::make (kind, rate, seconds);

            for (const auto& preset : parameters::presets)
            {
                SCOPED_TRACE (std::string (preset.name) + ", " + testprogrammes::name (kind) + ", " +
                              std::to_string (rate) + " Hz");
                const auto off = measure (throughChain (preset.values, false, ceilingDb, input, rate), rate);
                const auto on = measure (throughChain (preset.values, true, ceilingDb, input, rate), rate);
                ASSERT_TRUE (off.truePeakDbtp && on.truePeakDbtp && off.integratedLufs && on.integratedLufs);

                EXPECT_LE (*on.truePeakDbtp, ceilingDbtp);
                worstMarginDb = std::max (worstMarginDb, *on.truePeakDbtp - ceilingDbtp);

                // The drop in loudness against the overshoot of the unlimited output.
                const auto overshoot = *off.truePeakDbtp - ceilingDbtp;
                const auto drop = *off.integratedLufs - *on.integratedLufs;

                // Sparse overs (hits, a whistle over a bed) cost far less than the overshoot. Where
                // the chain has pressed the programme against full scale all along (noise, speech
                // in the loud presets), every peak needs the reduction: no peak limiter can then
                // do better than turning down, and the stage costs at most its safety margin more.
                const auto sparse =
                    kind == testprogrammes::Kind::drumHits || kind == testprogrammes::Kind::highTone;

                if (overshoot > 0.5)
                {
                    ++overshooting;
                    EXPECT_LT (drop, overshoot + static_cast<double> (TruePeakLimiter::safetyMarginDb));

                    if (sparse)
                    {
                        EXPECT_LT (drop, 0.5 * overshoot) << "overshoot " << overshoot << " dB";
                        largestSparseDropShare = std::max (largestSparseDropShare, drop / overshoot);
                    }
                    else
                    {
                        largestDenseDropShare = std::max (largestDenseDropShare, drop / overshoot);
                    }
                }
                else
                {
                    EXPECT_LT (drop, 0.5);
                }

                std::cout << std::fixed << std::setprecision (2) << "[ figures ] " << std::setw (15)
                          << preset.name << std::setw (20) << testprogrammes::name (kind) << std::setw (7)
                          << rate / 1000.0 << " kHz  TP off " << std::setw (6) << *off.truePeakDbtp << " on "
                          << std::setw (6) << *on.truePeakDbtp << " dBTP  I off " << std::setw (6)
                          << *off.integratedLufs << " on " << std::setw (6) << *on.integratedLufs
                          << " LUFS\n";
            }
        }
    }

    // The table does test the stage: most outputs pass the ceiling without it.
    EXPECT_GT (overshooting, 60);
    std::cout << "[ figures ] highest true peak over the ceiling (libebur128): " << worstMarginDb
              << " dB; largest loudness drop as a share of the overshoot: " << largestSparseDropShare
              << " (hits, high tone), " << largestDenseDropShare << " (noise, speech)\n";
}

// A 1 kHz sine 3 dB over the ceiling comes out at the ceiling, clean: the gain settles and
// stays (the hold spans whole periods), so nothing modulates the tone.
TEST (TruePeakLimiter, ASineOverTheCeilingComesOutCleanAndUnderIt)
{
    constexpr double rate = 48000.0;
    const struct
    {
        double frequency, maxThdPlusNoiseDb;
    } cases[] { { 1000.0, -90.0 }, { 100.0, -60.0 }, { 5000.0, -90.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequency);
        const auto amplitude = juce::Decibels::decibelsToGain (static_cast<double> (ceilingDb) + 3.0);
        auto audio = testsignals::sine (2, static_cast<int> (2.0 * rate), c.frequency, rate, amplitude);
        const auto output = throughStage (rate, ceilingDb, audio, 480);

        const auto thd =
            thdPlusNoiseDb (output, c.frequency, rate, static_cast<int> (rate), 2 * static_cast<int> (rate));
        std::cout << "[ figures ] " << c.frequency << " Hz sine 3 dB over the ceiling: THD+N " << thd
                  << " dB\n";
        EXPECT_LT (thd, c.maxThdPlusNoiseDb);

        const auto report = measure (output, rate);
        ASSERT_TRUE (report.truePeakDbtp);
        EXPECT_LE (*report.truePeakDbtp, ceilingDbtp);
        // No more reduction than the overshoot and the safety margin.
        EXPECT_GT (*report.truePeakDbtp,
                   ceilingDbtp - static_cast<double> (TruePeakLimiter::safetyMarginDb) - 0.1);
    }
}

// The delay: constant at the rate, under 2 ms at every rate from 22.05 kHz up, present while
// the stage is on, absent while it is off.
TEST (TruePeakLimiter, LatencyIsConstantAndUnderTwoMilliseconds)
{
    for (const auto rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        Stage stage (rate, ceilingDb);
        const auto latency = stage.limiter.getLatencySamples();
        EXPECT_GT (latency, 0);
        EXPECT_LE (latency, 0.002 * rate);

        // A click well under the ceiling comes out whole, `latency` frames later.
        juce::AudioBuffer<float> audio (2, 4 * latency + 100);
        audio.clear();
        audio.setSample (0, 10, 0.25f);
        audio.setSample (1, 10, -0.25f);
        testsignals::processInBlocks (stage, audio, 64);
        EXPECT_EQ (audio.getSample (0, 10 + latency), 0.25f);
        EXPECT_EQ (audio.getSample (1, 10 + latency), -0.25f);
        EXPECT_EQ (audio.getMagnitude (0, audio.getNumSamples()), 0.25f);

        ProcessingChain chain;
        chain.prepare (rate, 480);
        EXPECT_EQ (chain.getLatencySamples(), 0) << "off: no delay";
        chain.setTruePeakEnabled (true);
        EXPECT_EQ (chain.getLatencySamples(), latency);
        EXPECT_EQ (chain.getTruePeakLatencySamples(), latency);
    }
}

// Off, the chain's output is what it is without the stage, sample for sample, whether the stage
// was never on or was on and has faded out again.
TEST (TruePeakLimiter, OffTheChainsOutputIsUntouched)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;
    const auto input = testprogrammes::make (testprogrammes::Kind::highTone, rate, 2.0);
    const auto& values = parameters::presets[9].values; // HEAVY: the output is full of overs

    const auto neverOn = throughChain (values, false, ceilingDb, input, rate);

    ProcessingChain chain;
    parameters::apply (chain, values, false);
    chain.prepare (rate, blockSize);
    auto toggled = input;
    const auto switchOffAt = input.getNumSamples() / 2;

    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        chain.setTruePeakEnabled (start >= blockSize * 10 && start < switchOffAt);
        juce::AudioBuffer<float> block (toggled.getArrayOfWritePointers(), 2, start, blockSize);
        chain.process (block);
    }

    const auto fadeFrames = static_cast<int> (TruePeakLimiter::crossfadeMs * 0.001 * rate);
    EXPECT_TRUE (bitIdentical (toggled, neverOn, switchOffAt + fadeFrames));
    EXPECT_FALSE (bitIdentical (toggled, neverOn, switchOffAt - fadeFrames)) << "the stage did work while on";
}

// The same output whatever the block length; and in the chain the stage does what it does on
// its own to the chain's output.
TEST (TruePeakLimiter, BlockLengthsGiveTheSameOutput)
{
    constexpr double rate = 48000.0;
    const auto input = testprogrammes::make (testprogrammes::Kind::drumHits, rate, 1.5);
    auto loud = input;
    loud.applyGain (4.0f);

    const auto reference = throughStage (rate, ceilingDb, loud, 4096);

    for (const auto blockSize : { 1, 17, 480 })
    {
        SCOPED_TRACE (blockSize);
        EXPECT_TRUE (bitIdentical (throughStage (rate, ceilingDb, loud, blockSize), reference));

        const auto chainOff =
            throughChain (parameters::firstStartValues(), false, ceilingDb, input, rate, blockSize);
        const auto chainOn =
            throughChain (parameters::firstStartValues(), true, ceilingDb, input, rate, blockSize);
        EXPECT_TRUE (bitIdentical (chainOn, throughStage (rate, ceilingDb, chainOff, blockSize)));
    }
}

// NaN and infinities count as silence and leave nothing behind; huge finite samples are brought
// down to the ceiling, and the gain comes back once they have passed.
TEST (TruePeakLimiter, NonFiniteAndHugeSamplesDoNotStickTheStage)
{
    constexpr double rate = 48000.0;
    const auto programme = testprogrammes::make (testprogrammes::Kind::speechBursts, rate, 1.0);
    const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();

    auto poisoned = programme, zeroed = programme;
    for (const auto& [frame, value] : { std::pair { 1000, nan }, std::pair { 1001, inf },
                                        std::pair { 5000, -inf }, std::pair { 20000, nan } })
        for (int ch = 0; ch < 2; ++ch)
        {
            poisoned.setSample (ch, frame + ch, value);
            zeroed.setSample (ch, frame + ch, 0.0f);
        }

    const auto fromPoisoned = throughStage (rate, ceilingDb, poisoned, 480);
    EXPECT_TRUE (bitIdentical (fromPoisoned, throughStage (rate, ceilingDb, zeroed, 480)));

    for (const auto huge : { 1.0e30f, FLT_MAX, -FLT_MAX })
    {
        SCOPED_TRACE (huge);
        auto audio = programme;
        audio.setSample (0, 2000, huge);
        audio.setSample (1, 2001, huge);
        Stage stage (rate, ceilingDb);
        testsignals::processInBlocks (stage, audio, 480);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (audio.getSample (ch, i))) << i;
        EXPECT_LE (audio.getMagnitude (0, audio.getNumSamples()), juce::Decibels::decibelsToGain (ceilingDb));

        // 0.9 s later the gain is back to what the programme alone needs.
        auto clean = programme;
        Stage cleanStage (rate, ceilingDb);
        testsignals::processInBlocks (cleanStage, clean, 480);
        EXPECT_NEAR (stage.limiter.getLastGain(), cleanStage.limiter.getLastGain(), 1.0e-4f);
    }
}

// Switching on or off never clicks: the output's curvature (its second difference, where a jump
// or a kink shows) stays within what the steady signals on either side have. A hard switch
// between the undelayed and the limited signal, built here for comparison, shows as one.
TEST (TruePeakLimiter, SwitchingOnAndOffNeverClicks)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;
    constexpr float clickThreshold = 0.005f; // -46 dBFS beyond the steady signal's own curvature

    const auto largestCurvature = [] (const juce::AudioBuffer<float>& audio, int from, int to)
    {
        float largest = 0.0f;
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = std::max (2, from); i < to; ++i)
                largest = std::max (largest,
                                    std::abs (audio.getSample (ch, i) - 2.0f * audio.getSample (ch, i - 1) +
                                              audio.getSample (ch, i - 2)));
        return largest;
    };

    for (const auto frequency : { 100.0, 440.0, 1000.0 })
        for (const auto amplitude : { 0.5, 1.3 })
        {
            SCOPED_TRACE (std::to_string (frequency) + " Hz at " + std::to_string (amplitude));
            const auto input = testsignals::sine (2, static_cast<int> (rate), frequency, rate, amplitude);
            const int onAt = 20 * blockSize + blockSize / 3, offAt = onAt + 40 * blockSize;

            // Switched between blocks of odd length, so that the moments fall anywhere in the wave.
            Stage stage (rate, ceilingDb, false);
            auto switched = input;
            for (int start = 0; start < input.getNumSamples(); start += blockSize)
            {
                for (const auto& [from, to] :
                     { std::pair { start, std::min (start + blockSize, onAt) },
                       std::pair { std::max (start, onAt), std::min (start + blockSize, offAt) },
                       std::pair { std::max (start, offAt), start + blockSize } })
                {
                    if (to <= from)
                        continue;
                    stage.limiter.setEnabled (from >= onAt && from < offAt);
                    juce::AudioBuffer<float> block (switched.getArrayOfWritePointers(), 2, from, to - from);
                    stage.process (block);
                }
            }

            const auto limited = throughStage (rate, ceilingDb, input, blockSize);
            const auto steady =
                std::max (largestCurvature (input, 2, onAt), largestCurvature (limited, onAt, offAt));
            EXPECT_LE (largestCurvature (switched, 2, input.getNumSamples()), steady + clickThreshold);

            // A hard switch at the same moments.
            auto hard = input;
            for (int ch = 0; ch < 2; ++ch)
                hard.copyFrom (ch, onAt, limited, ch, onAt, offAt - onAt);
            EXPECT_GT (largestCurvature (hard, 2, input.getNumSamples()), steady + clickThreshold);
        }
}

// The gain moves, it never jumps: no limiting by clipping.
TEST (TruePeakLimiter, TheGainMovesSmoothly)
{
    constexpr double rate = 48000.0;
    auto audio = testprogrammes::make (testprogrammes::Kind::drumHits, rate, 2.0);
    audio.applyGain (3.0f);

    Stage stage (rate, -3.0f);
    float previous = 1.0f, largestStep = 0.0f, lowest = 1.0f;

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        juce::AudioBuffer<float> frame (audio.getArrayOfWritePointers(), 2, i, 1);
        stage.process (frame);
        const auto gain = stage.limiter.getLastGain();
        largestStep = std::max (largestStep, std::abs (gain - previous));
        lowest = std::min (lowest, gain);
        previous = gain;
    }

    EXPECT_LT (lowest, 0.3f) << "the programme is limited hard";
    // Down to a third within a millisecond at most, in steps of about 1/48 of the way.
    EXPECT_LT (largestStep, 0.02f);
}
