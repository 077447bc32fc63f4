/*
 * Carries the output's frames from the audio thread to a low-priority measuring thread through a
 * FIFO over two per-channel buffers, and publishes the reading through atomics. `prepare` only
 * stores the rate and bumps a generation; the measuring thread sees the new generation and
 * rebuilds the meter itself, so the meter and chunk buffers are touched by that thread alone.
 * `run` polls every 50 ms and fills fixed-size chunks, updating the published values after each
 * full chunk. After a long enough gap without frames the reading is withdrawn and the measurement
 * restarted.
 */
#include "loudness/LiveLoudness.h"

#include <algorithm>
#include <cmath>
#include <limits>

LiveLoudness::LiveLoudness() : juce::Thread ("Vemora loudness")
{
    for (auto& channel : fifoData)
        channel.assign (static_cast<std::size_t> (fifoFrames), 0.0f);

    // Started last, once the FIFO buffers have their full length.
    startThread (juce::Thread::Priority::low);
}

LiveLoudness::~LiveLoudness() { stopThread (2000); }

void LiveLoudness::prepare (double sampleRate)
{
    // The rate is stored before the generation changes, so the thread that sees the new generation
    // also loads this rate.
    preparedRate.store (sampleRate);
    preparedGeneration.fetch_add (1);
    notify();
}

void LiveLoudness::push (const float* left, const float* right, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    // Remembered so that the gap before a withdrawal grows with the device's block size.
    lastPushFrames.store (numFrames, std::memory_order_relaxed);
    const auto scope = fifo.write (numFrames);

    // With 100 frames free and 256 pushed, the first 100 are copied and 156 are counted as
    // dropped.
    if (scope.blockSize1 + scope.blockSize2 < numFrames)
    {
        // Full: the reader fell behind. Drop what does not fit; the reading goes on from what
        // arrives next.
        framesDropped.fetch_add (static_cast<std::uint64_t> (numFrames - scope.blockSize1 - scope.blockSize2),
                                 std::memory_order_relaxed);
    }

    // A null right pointer (mono) sends the left channel into both.
    const std::array<const float*, numChannels> sources { left, right != nullptr ? right : left };

    for (std::size_t ch = 0; ch < numChannels; ++ch)
    {
        auto* data = fifoData[ch].data();

        if (scope.blockSize1 > 0)
            std::copy_n (sources[ch], scope.blockSize1, data + scope.startIndex1);

        if (scope.blockSize2 > 0)
            std::copy_n (sources[ch] + scope.blockSize1, scope.blockSize2, data + scope.startIndex2);
    }
}

LiveLoudness::Reading LiveLoudness::getReading() const noexcept
{
    Reading reading;
    // Each field is loaded on its own, so the three may come from neighbouring chunks.
    reading.current = readingCurrent.load();
    reading.shortTermLufs = shortTermLufs.load();
    reading.truePeakDbtp = truePeakDbtp.load();
    return reading;
}

juce::String LiveLoudness::format (const Reading& reading)
{
    if (! reading.current)
        return "-- LUFS";

    // Below -70 LUFS (the absolute gate) a figure means nothing to an operator.
    const auto loudness = std::isfinite (reading.shortTermLufs) && reading.shortTermLufs >= -70.0
                              ? juce::String (reading.shortTermLufs, 1) + " LUFS"
                              : juce::String ("< -70 LUFS");
    // Zero and above get a plus sign; negative values carry their own.
    const auto peak = std::isfinite (reading.truePeakDbtp)
                          ? (reading.truePeakDbtp >= 0.0 ? "+" : "") + juce::String (reading.truePeakDbtp, 1)
                          : juce::String ("-inf");
    return loudness + "  TP " + peak;
}

void LiveLoudness::run()
{
    while (! threadShouldExit())
    {
        // The frames first, then the rate: frames pushed after a `prepare` are then always
        // measured at that prepare's rate.
        const auto ready = fifo.getNumReady();

        if (const auto generation = preparedGeneration.load(); generation != measuredGeneration)
        {
            measuredGeneration = generation;
            // Discards the meter and any part chunk; the frames counted in `ready` are then
            // measured at the new rate.
            restartMeasurement (preparedRate.load());
        }

        const auto nowMs = juce::Time::getMillisecondCounterHiRes();

        if (ready > 0)
        {
            measure (ready);
            lastFramesMs = nowMs;
        }
        else if (readingCurrent.load() && nowMs - lastFramesMs > withdrawAfterMs())
        {
            // Only a current reading is withdrawn, so a gap restarts the measurement once, not at
            // every poll.
            withdrawReading();
        }

        wait (pollIntervalMs);
    }
}

double LiveLoudness::withdrawAfterMs() const noexcept
{
    const auto rate = meter != nullptr ? meter->getSampleRate() : 0.0;
    // At 48 kHz with 512-frame blocks, three blocks are 32 ms and 400 ms applies; with 48000-frame
    // blocks, 3 s applies.
    const auto blockMs = rate > 0.0 ? 1000.0 * lastPushFrames.load (std::memory_order_relaxed) / rate : 0.0;
    return std::max (gapMs, 3.0 * blockMs);
}

void LiveLoudness::restartMeasurement (double sampleRate)
{
    meter.reset();
    chunkFill = 0;
    chunkPeaks.fill (0.0);
    nextPeak = 0;
    framesMeasured.store (0);
    readingCurrent.store (false);

    // With no rate the meter stays null and `measure` only discards frames.
    if (sampleRate <= 0.0)
        return;

    meter = std::make_unique<LoudnessMeter> (numChannels, sampleRate, LoudnessMeter::Scope::live);
    // At 48 kHz a chunk is 4800 frames; the max keeps a very low rate from giving an empty chunk.
    chunkFrames = std::max (1, static_cast<int> (std::lround (sampleRate * chunkSeconds)));

    for (auto& channel : chunk)
        channel.assign (static_cast<std::size_t> (chunkFrames), 0.0f);
}

void LiveLoudness::withdrawReading()
{
    // The next audio starts a fresh measurement: the window must not hold audio from before.
    restartMeasurement (meter != nullptr ? meter->getSampleRate() : 0.0);
}

void LiveLoudness::measure (int ready)
{
    if (meter == nullptr || ! meter->isValid())
    {
        // Read anyway, so the FIFO drains and `push` does not start dropping.
        fifo.read (ready);
        return;
    }

    auto remaining = ready;

    while (remaining > 0)
    {
        // Takes only what completes the chunk: with 3000 of 4800 filled and 2400 ready, 1800
        // finish this chunk and the other 600 start the next.
        const auto take = std::min (remaining, chunkFrames - chunkFill);
        const auto scope = fifo.read (take);

        for (std::size_t ch = 0; ch < numChannels; ++ch)
        {
            const auto* data = fifoData[ch].data();
            auto* dest = chunk[ch].data() + chunkFill;
            std::copy_n (data + scope.startIndex1, scope.blockSize1, dest);
            std::copy_n (data + scope.startIndex2, scope.blockSize2, dest + scope.blockSize1);
        }

        chunkFill += take;
        remaining -= take;

        // A part chunk stays in `chunk` until a later poll completes it.
        if (chunkFill < chunkFrames)
            break;

        const std::array<const float*, numChannels> channels { chunk[0].data(), chunk[1].data() };
        meter->addFrames (channels.data(), chunkFrames);
        chunkFill = 0;

        // The ring of 100 chunk peaks of 0.1 s each holds the highest of the last 10 s; the zeros
        // left by a restart never raise it.
        chunkPeaks[nextPeak] = meter->getLastTruePeak();
        nextPeak = (nextPeak + 1) % chunkPeaks.size();
        const auto held = *std::max_element (chunkPeaks.begin(), chunkPeaks.end());

        shortTermLufs.store (meter->getShortTermLufs());
        truePeakDbtp.store (
            LoudnessMeter::amplitudeToDb (held).value_or (-std::numeric_limits<double>::infinity()));
        framesMeasured.fetch_add (static_cast<std::uint64_t> (chunkFrames));
        // Set once a chunk has been measured; until then `format` shows no figure.
        readingCurrent.store (true);
    }
}
