#include "audio/Equaliser.h"
#include "WholeBlockBands.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

#include <complex>

namespace
{
/** Runs an equaliser over a whole buffer like the chain does. */
struct EqualiserRunner
{
    Equaliser& eq;

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        eq.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
};

void prepare (Equaliser& eq, double sampleRate, int blockSize = 480)
{
    eq.prepare ({ sampleRate, static_cast<juce::uint32> (blockSize), 2 });
}

/** The Audio EQ Cookbook's peaking filter, evaluated in double precision: its gain in dB at
    `frequency`, for a band at `centre` with Q 1/sqrt(2). */
double cookbookPeakGainDb (double sampleRate, double centre, double gainDb, double frequency)
{
    const auto a = std::pow (10.0, gainDb / 40.0);
    const auto w0 = 2.0 * testsignals::pi * centre / sampleRate;
    const auto alpha = std::sin (w0) / (2.0 / std::sqrt (2.0));
    const auto cosW0 = std::cos (w0);

    const std::complex<double> z1 = std::polar (1.0, -2.0 * testsignals::pi * frequency / sampleRate);
    const auto z2 = z1 * z1;
    const auto numerator = (1.0 + alpha * a) - 2.0 * cosW0 * z1 + (1.0 - alpha * a) * z2;
    const auto denominator = (1.0 + alpha / a) - 2.0 * cosW0 * z1 + (1.0 - alpha / a) * z2;
    return testsignals::toDb (std::abs (numerator / denominator));
}

/** The equaliser's measured steady-state gain in dB for a sine, from the RMS of the last second. */
double measuredGainDb (Equaliser& eq, double sampleRate, double frequency)
{
    const auto length = static_cast<int> (3 * sampleRate);
    const auto tail = static_cast<int> (sampleRate);
    auto buffer = testsignals::sine (2, length, frequency, sampleRate, 0.1);
    const auto input = testsignals::rms (buffer, 0, length - tail, tail);

    EqualiserRunner runner { eq };
    testsignals::processInBlocks (runner, buffer, 480);
    return testsignals::toDb (testsignals::rms (buffer, 0, length - tail, tail) / input);
}
} // namespace

TEST (Equaliser, AllBandsFlatPassTheSignalUnchanged)
{
    Equaliser eq;
    prepare (eq, 48000.0);

    const auto input = testsignals::noise (2, 48000, 0.9f);
    auto output = input;
    EqualiserRunner runner { eq };
    testsignals::processInBlocks (runner, output, 480);

    EXPECT_LT (testsignals::maxDifference (input, output), 1.0e-6f);
}

TEST (Equaliser, BandGainMatchesThePeakingFilterFormula)
{
    for (const auto sampleRate : { 44100.0, 48000.0 })
    {
        for (const auto frequency : { 31.0, 1000.0, 16000.0 })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz rate, sine at " + juce::String (frequency));
            Equaliser eq;
            // A rate change in between: the centre frequencies must follow the new rate.
            prepare (eq, sampleRate == 48000.0 ? 44100.0 : 48000.0);
            eq.setGain (5, 15.0f);
            prepare (eq, sampleRate);

            const auto expected = cookbookPeakGainDb (sampleRate, 1000.0, 15.0, frequency);
            EXPECT_NEAR (measuredGainDb (eq, sampleRate, frequency), expected, 0.05);

            if (frequency == 1000.0)
                EXPECT_NEAR (expected, 15.0, 1.0e-9);
            else
                EXPECT_LT (expected, 1.0);
        }
    }
}

TEST (Equaliser, GainChangeRecomputesEveryBandAndKeepsTheOthers)
{
    Equaliser eq;
    prepare (eq, 48000.0);
    eq.setGain (2, 4.0f);
    const auto before = eq.getCoefficients();

    eq.setGain (3, -6.5f);
    const auto after = eq.getCoefficients();

    for (size_t band = 0; band < Equaliser::numBands; ++band)
    {
        if (band == 3)
            EXPECT_NE (before[band], after[band]);
        else
            EXPECT_EQ (before[band], after[band]) << "band " << band;
    }
}

TEST (Equaliser, IgnoresBandsOutOfRange)
{
    Equaliser eq;
    prepare (eq, 48000.0);
    const auto gains = eq.getGains();
    const auto coefficients = eq.getCoefficients();

    for (const auto band : { -1, 10, 1000 })
        eq.setGain (band, 12.0f);

    EXPECT_EQ (eq.getGains(), gains);
    EXPECT_EQ (eq.getCoefficients(), coefficients);
}

TEST (Equaliser, StaysFiniteForExtremeGainsAndLowRates)
{
    // -100 dB is a deep notch, not infinite coefficients; a 16 kHz band at 22.05 kHz (above half
    // the rate) passes the signal instead of blowing up.
    for (const auto sampleRate : { 22050.0, 32000.0, 48000.0 })
    {
        SCOPED_TRACE (sampleRate);
        Equaliser eq;
        prepare (eq, sampleRate);
        eq.setGain (9, 15.0f);
        eq.setGain (0, -100.0f);
        eq.setGain (4, -1000.0f);

        auto buffer = testsignals::noise (2, static_cast<int> (sampleRate), 1.0f);
        EqualiserRunner runner { eq };
        testsignals::processInBlocks (runner, buffer, 480);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));

        EXPECT_LT (buffer.getMagnitude (0, buffer.getNumSamples()), 100.0f);
    }
}

TEST (Equaliser, BandsJustBelowHalfTheRateDieAwayAfterABurst)
{
    // Rates a hair above twice a centre frequency: the 4, 8 and 16 kHz bands sit within 0.01 %
    // of half the rate. A burst at half the rate, then silence: a second later nothing may be
    // left. (At 32001 Hz the 16 kHz band used to ring on at up to full scale.)
    for (const auto sampleRate : { 8001.0, 16001.0, 32000.5, 32001.0, 32002.0, 32005.0 })
        for (const auto gainDb : { -15.0f, 2.0f, 15.0f })
        {
            SCOPED_TRACE (std::to_string (sampleRate) + " Hz, every band at " + std::to_string (gainDb) +
                          " dB");
            Equaliser eq;
            prepare (eq, sampleRate);
            for (int band = 0; band < Equaliser::numBands; ++band)
                eq.setGain (band, gainDb);

            const auto length = static_cast<int> (sampleRate) * 2;
            juce::AudioBuffer<float> buffer (2, length);
            buffer.clear();
            for (int i = 0; i < 100; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, i, i % 2 == 0 ? 0.5f : -0.5f);

            EqualiserRunner runner { eq };
            testsignals::processInBlocks (runner, buffer, 480);

            const auto second = static_cast<int> (sampleRate);
            EXPECT_EQ (buffer.getMagnitude (second, length - second), 0.0f);
        }
}

TEST (Equaliser, BandsBelowHalfTheRateKeepTheirFrequencyAtLowRates)
{
    // At 8 kHz the 4, 8 and 16 kHz bands cannot exist and pass flat; the other seven stay at
    // their own centre frequencies, so the response is the sum of those seven alone.
    constexpr double sampleRate = 8000.0;
    Equaliser eq;
    prepare (eq, sampleRate);
    for (int band = 0; band < Equaliser::numBands; ++band)
        eq.setGain (band, 15.0f);

    for (const auto frequency : { 100.0, 1000.0, 3000.0 })
    {
        SCOPED_TRACE (frequency);
        double expected = 0.0;
        for (const auto centre : Equaliser::eqFrequencyHz)
            if (static_cast<double> (centre) < sampleRate / 2.0)
                expected += cookbookPeakGainDb (sampleRate, static_cast<double> (centre), 15.0, frequency);

        EXPECT_NEAR (measuredGainDb (eq, sampleRate, frequency), expected, 0.1);
    }
}

TEST (Equaliser, MatchesJuceBandsRunOverWholeBlocksAtAnyBlockLength)
{
    // The reference: ten JUCE bands with the equaliser's coefficients, each run over the whole
    // block in turn. The equaliser gives the same output bit for bit at any block length,
    // the flushing of tiny filter states at the end of each block included (half the signal
    // is silence, where the states decay through that threshold), and its filters come to
    // rest in silence.
    constexpr double sampleRate = 48000.0;
    const auto length = static_cast<int> (sampleRate);

    for (const auto blockSize : { 1, 15, 16, 17, 100, 480, 1000 })
    {
        SCOPED_TRACE (blockSize);
        Equaliser eq;
        prepare (eq, sampleRate, blockSize);
        for (int band = 0; band < Equaliser::numBands; ++band)
            eq.setGain (band, band % 2 == 0 ? 12.0f - static_cast<float> (band)
                                            : -9.0f + static_cast<float> (band));

        WholeBlockBands reference (eq.getCoefficients(), sampleRate, blockSize);

        // Half a second of noise, then silence.
        auto input = testsignals::noise (2, length, 0.5f);
        input.clear (length / 2, length - length / 2);
        auto expected = input;
        auto actual = input;

        EqualiserRunner runner { eq };
        testsignals::processInBlocks (runner, actual, blockSize);

        testsignals::processInBlocks (reference, expected, blockSize);

        EXPECT_EQ (testsignals::maxDifference (actual, expected), 0.0f);
        EXPECT_LT (actual.getMagnitude (length - 100, 100), 1.0e-5f);
    }
}
