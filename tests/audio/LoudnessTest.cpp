// The loudness measurement: the meter on known signals, and the live reading's path from the
// audio thread through the FIFO to the measuring thread.

#include "helpers/TestSignals.h"
#include "loudness/LiveLoudness.h"
#include "loudness/LoudnessMeter.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;

LoudnessMeter::Report measure (const juce::AudioBuffer<float>& audio)
{
    LoudnessMeter meter (audio.getNumChannels(), sampleRate, LoudnessMeter::Scope::report);
    EXPECT_TRUE (meter.isValid());
    meter.addFrames (audio.getArrayOfReadPointers(), audio.getNumSamples());
    return meter.getReport();
}

/** Waits (up to 10 s) until the live reading has measured `frames` frames. */
bool waitForMeasured (const LiveLoudness& live, std::uint64_t frames)
{
    for (int i = 0; i < 1000 && live.getFramesMeasured() < frames; ++i)
        juce::Thread::sleep (10);

    return live.getFramesMeasured() >= frames;
}

/** Pushes `audio` in blocks of `blockSize` from a thread of its own, as the audio thread does,
    one second at a time, each second once the reading has caught up with the one before. */
void pushFromAnotherThread (LiveLoudness& live, const juce::AudioBuffer<float>& audio, int blockSize)
{
    std::thread audioThread (
        [&]
        {
            const auto second = static_cast<int> (sampleRate);

            for (int start = 0; start < audio.getNumSamples(); start += blockSize)
            {
                const auto length = std::min (blockSize, audio.getNumSamples() - start);
                live.push (audio.getReadPointer (0, start), audio.getReadPointer (1, start), length);

                if ((start + length) / second != start / second)
                    waitForMeasured (live, static_cast<std::uint64_t> (((start + length) / second) * second));
            }
        });
    audioThread.join();
}
} // namespace

TEST (LoudnessMeter, MeasuresAKnownSineAndLeavesOutWhatDoesNotExist)
{
    // A 997 Hz sine of amplitude A in both channels reads 20 log10 A LUFS: the -0.691 dB of
    // BS.1770 cancels the K-weighting's gain there.
    const auto amplitude = std::pow (10.0, -23.0 / 20.0);
    const auto sine = measure (testsignals::sine (2, 10 * 48000, 997.0, sampleRate, amplitude));
    ASSERT_TRUE (sine.integratedLufs.has_value());
    EXPECT_NEAR (*sine.integratedLufs, -23.0, 0.05);
    ASSERT_TRUE (sine.loudnessRangeLu.has_value());
    EXPECT_NEAR (*sine.loudnessRangeLu, 0.0, 0.1);
    ASSERT_TRUE (sine.truePeakDbtp.has_value() && sine.samplePeakDbfs.has_value());
    EXPECT_NEAR (*sine.samplePeakDbfs, -23.0, 0.01);
    EXPECT_NEAR (*sine.truePeakDbtp, -23.0, 0.1);
    EXPECT_GE (*sine.truePeakDbtp, *sine.samplePeakDbfs - 0.01);

    // Silence and an empty programme: no loudness, no range, no peak.
    juce::AudioBuffer<float> silence (2, 5 * 48000);
    silence.clear();

    for (const auto& report : { measure (silence), measure (juce::AudioBuffer<float> (2, 0)) })
    {
        EXPECT_FALSE (report.integratedLufs.has_value());
        EXPECT_FALSE (report.loudnessRangeLu.has_value());
        EXPECT_FALSE (report.truePeakDbtp.has_value());
        EXPECT_FALSE (report.samplePeakDbfs.has_value());
    }

    // Non-finite samples count as silence: the rest of the programme is still measured. (They
    // replace the sine's first sample, which is 0, so the figures stay those of the sine.)
    auto spoilt = testsignals::sine (2, 10 * 48000, 997.0, sampleRate, amplitude);
    spoilt.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
    spoilt.setSample (1, 0, std::numeric_limits<float>::infinity());
    const auto report = measure (spoilt);
    ASSERT_TRUE (report.integratedLufs.has_value() && report.truePeakDbtp.has_value());
    EXPECT_NEAR (*report.integratedLufs, -23.0, 0.05);
    EXPECT_NEAR (*report.truePeakDbtp, -23.0, 0.1);
}

TEST (LiveLoudness, ReadsWhatTheMeterReadsOverTheSameAudioWhateverTheBlocks)
{
    // 12 s: a loud burst in the first second, then noise 20 dB down. After it all, the
    // short-term loudness is the last 3 s's and the peak that of the last 10 s, which the
    // burst has left.
    auto audio = testsignals::noise (2, 12 * 48000, 0.05f, 7);
    const auto burst = testsignals::noise (2, 48000, 0.5f, 8);

    for (int ch = 0; ch < 2; ++ch)
        audio.copyFrom (ch, 0, burst, ch, 0, burst.getNumSamples());

    // The same library fed offline in the reading's 100 ms chunks.
    LoudnessMeter offline (2, sampleRate, LoudnessMeter::Scope::live);
    double lastTenSecondsPeak = 0.0;
    constexpr int chunk = 4800;

    for (int start = 0; start < audio.getNumSamples(); start += chunk)
    {
        const float* channels[] { audio.getReadPointer (0, start), audio.getReadPointer (1, start) };
        offline.addFrames (channels, chunk);

        if (start >= 2 * 48000)
            lastTenSecondsPeak = std::max (lastTenSecondsPeak, offline.getLastTruePeak());
    }

    for (const auto blockSize : { 1, 7, 480, 4096 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        LiveLoudness live;
        EXPECT_EQ (LiveLoudness::format (live.getReading()), "-- LUFS");

        live.prepare (sampleRate);
        pushFromAnotherThread (live, audio, blockSize);
        ASSERT_TRUE (waitForMeasured (live, static_cast<std::uint64_t> (audio.getNumSamples())));
        EXPECT_EQ (live.getFramesDropped(), 0u);

        const auto reading = live.getReading();
        EXPECT_TRUE (reading.current);
        EXPECT_DOUBLE_EQ (reading.shortTermLufs, offline.getShortTermLufs());
        EXPECT_DOUBLE_EQ (reading.truePeakDbtp, 20.0 * std::log10 (lastTenSecondsPeak));
        EXPECT_LT (reading.truePeakDbtp, -20.0); // the burst, at -6 dBFS, has left the 10 s

        // Once no audio arrives the reading is withdrawn.
        juce::Thread::sleep (static_cast<int> (LiveLoudness::gapMs) + 4 * LiveLoudness::pollIntervalMs);
        EXPECT_FALSE (live.getReading().current);
        EXPECT_EQ (LiveLoudness::format (live.getReading()), "-- LUFS");
    }
}

TEST (LiveLoudness, FormatsTheReadingForTheDisplayBox)
{
    const auto inf = std::numeric_limits<double>::infinity();
    const struct
    {
        bool current;
        double lufs, peak;
        const char* text;
    } cases[] {
        { true, -9.34, 0.81, "-9.3 LUFS  TP +0.8" },
        { true, -23.0, -1.0, "-23.0 LUFS  TP -1.0" },
        { true, -70.0, -60.04, "-70.0 LUFS  TP -60.0" },
        { true, -70.01, -80.0, "< -70 LUFS  TP -80.0" },
        { true, -inf, -inf, "< -70 LUFS  TP -inf" },
        { true, std::nan (""), 0.0, "< -70 LUFS  TP +0.0" },
        { false, -9.3, 0.8, "-- LUFS" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LiveLoudness::format ({ c.current, c.lufs, c.peak }), c.text) << c.text;
}

TEST (LiveLoudness, TruePeakSeesATransientWhereverItFallsInAChunk)
{
    // The library reports the true peak of its last call only, and a 100 ms chunk goes to it in
    // several calls: a transient early in a chunk was lost. The reading must equal the whole
    // programme's true peak as the offline report measures it, whatever the rate and wherever
    // the transient falls.
    enum class Where
    {
        start,
        middle,
        end
    };

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto where : { Where::start, Where::middle, Where::end })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, transient at the " +
                          (where == Where::start    ? "start"
                           : where == Where::middle ? "middle"
                                                    : "end"));
            const auto chunk = static_cast<int> (std::lround (rate * LiveLoudness::chunkSeconds));
            constexpr int chunks = 20;
            auto audio = testsignals::noise (2, chunks * chunk, 0.01f, 5);

            // A burst of a few samples near a quarter of the rate, between whose samples the
            // waveform peaks higher than any sample.
            const auto offset = where == Where::start ? 2 : where == Where::middle ? chunk / 2 : chunk - 3;
            const auto at = 10 * chunk + offset;
            const float burst[] { 0.3f, 0.6f, -0.6f, -0.6f, 0.6f, 0.6f, -0.3f };

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < static_cast<int> (std::size (burst)) && at + i < audio.getNumSamples();
                     ++i)
                    audio.setSample (ch, at + i, burst[i]);

            LoudnessMeter offline (2, rate, LoudnessMeter::Scope::report);
            offline.addFrames (audio.getArrayOfReadPointers(), audio.getNumSamples());
            const auto expected = offline.getReport().truePeakDbtp;
            ASSERT_TRUE (expected.has_value());
            ASSERT_GT (*expected, 20.0 * std::log10 (0.6) + 0.5) << "the burst peaks between samples";

            // Pushed as the audio thread would, pausing for the reading to catch up before the
            // FIFO could fill.
            LiveLoudness live;
            live.prepare (rate);
            for (int start = 0; start < audio.getNumSamples(); start += chunk)
            {
                live.push (audio.getReadPointer (0, start), audio.getReadPointer (1, start), chunk);
                ASSERT_TRUE (waitForMeasured (live, static_cast<std::uint64_t> (start + chunk)));
            }

            ASSERT_TRUE (waitForMeasured (live, static_cast<std::uint64_t> (audio.getNumSamples())));
            EXPECT_DOUBLE_EQ (live.getReading().truePeakDbtp, *expected);
        }
}
