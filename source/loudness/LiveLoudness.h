#pragma once

#include "loudness/LoudnessMeter.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/**
    The output's loudness while it plays: the short-term loudness (EBU R128, the last 3 s) and
    the highest true peak of the last 10 s, for the display box.

    The audio thread only copies each block into a lock-free FIFO (`push`: no allocation, lock
    or wait; when the FIFO is full the block is dropped and counted). A thread of its own takes
    the frames out every 50 ms and measures them in chunks of 100 ms with libebur128; after each
    chunk it publishes the reading. A reading exists while frames arrive: after 400 ms without
    any (a stopped device, a hung server) it is withdrawn, and the measurement starts afresh
    when audio returns, so a stale window is never shown as current.
*/
class LiveLoudness final : private juce::Thread
{
public:
    static constexpr int numChannels = 2;
    /** Room for 0.68 s at 192 kHz, 2.7 s at 48 kHz: many times the reader's 50 ms. */
    static constexpr int fifoFrames = 1 << 17;
    static constexpr int pollIntervalMs = 50;
    static constexpr double chunkSeconds = 0.1;
    static constexpr int peakHoldChunks = 100;
    /** How long without frames withdraws the reading, or three of the device's blocks when
        that is longer. */
    static constexpr double gapMs = 400.0;

    /** Starts the measuring thread. */
    LiveLoudness();
    ~LiveLoudness() override;

    /** The sample rate of the frames pushed from now on. The thread that starts the device,
        while no audio callback runs. */
    void prepare (double sampleRate);

    /** Copies `numFrames` frames into the FIFO. Audio thread: never allocates, locks or waits. */
    void push (const float* left, const float* right, int numFrames) noexcept;

    struct Reading
    {
        /** False while no audio arrives: nothing to show. */
        bool current = false;
        /** Minus infinity for silence. */
        double shortTermLufs = 0.0;
        /** The highest true peak of the last 10 s, in dBTP; minus infinity for silence. */
        double truePeakDbtp = 0.0;
    };

    /** The latest reading. Any thread. */
    Reading getReading() const noexcept;

    /** The display box's text for a reading: "-9.3 LUFS  TP +0.8", "-- LUFS" without audio,
        "< -70 LUFS" below the absolute gate, "TP -inf" for digital silence. */
    static juce::String format (const Reading& reading);

    /** Frames measured since the last (re)start of the measurement, and frames dropped
        because the FIFO was full. Any thread; for tests and diagnostics. */
    std::uint64_t getFramesMeasured() const noexcept { return framesMeasured.load(); }
    std::uint64_t getFramesDropped() const noexcept { return framesDropped.load(); }

private:
    void run() override;
    /** Measures `ready` frames from the FIFO, in whole chunks; a part chunk waits for more. */
    void measure (int ready);
    void restartMeasurement (double sampleRate);
    void withdrawReading();
    double withdrawAfterMs() const noexcept;

    juce::AbstractFifo fifo { fifoFrames };
    std::array<std::vector<float>, numChannels> fifoData;
    std::atomic<std::uint64_t> framesDropped { 0 };
    std::atomic<int> lastPushFrames { 0 };

    std::atomic<double> preparedRate { 0.0 };
    std::atomic<std::uint32_t> preparedGeneration { 0 };

    // Published by the measuring thread.
    std::atomic<bool> readingCurrent { false };
    std::atomic<double> shortTermLufs { 0.0 }, truePeakDbtp { 0.0 };
    std::atomic<std::uint64_t> framesMeasured { 0 };

    // The measuring thread's own.
    std::unique_ptr<LoudnessMeter> meter;
    std::uint32_t measuredGeneration = 0;
    int chunkFrames = 0;
    std::array<std::vector<float>, numChannels> chunk;
    int chunkFill = 0;
    std::array<double, peakHoldChunks> chunkPeaks {};
    std::size_t nextPeak = 0;
    double lastFramesMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiveLoudness)
};
