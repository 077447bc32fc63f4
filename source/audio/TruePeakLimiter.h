#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

/**
    The chain's optional last stage: a look-ahead limiter that keeps the true peak of the output
    (the peak between the samples, as an EBU R128 meter finds it) at or below a ceiling in dBTP.

    Detector: each frame is interpolated 8 times over (a polyphase windowed-sinc FIR of 24 taps
    a phase, in the manner of ITU-R BS.1770-4 Annex 2, which asks for at least 4), and the highest
    magnitude of both channels' interpolated values gives the gain that frame needs. Gain: the
    lowest needed gain over the next `lookAheadSamples` and a few frames around it, held for
    `holdMs`, released over `releaseMs`, then averaged over the look-ahead (a moving average): the
    gain is at or below what every frame needs, reaches it before the frame, moves smoothly (no
    step, no clip of its own) and is one gain for both channels. A small `safetyMarginDb` below the
    ceiling covers what an interpolator other than the detector's (libebur128's, ffmpeg's) reads
    above it.

    The stage delays the audio by `getLatencySamples()` (constant once prepared, under 2 ms at
    every rate from 22.05 kHz up) while it is on. Off, it touches no sample: the output is its
    input, bit for bit and without delay. Switching on or off crossfades between the two over
    `crossfadeMs` (switched on, once its delay line holds the audio), so it never clicks; while the fade runs,
   the output is a mix of the undelayed and the limited signal and may pass the ceiling by what the undelayed
   one does.

    Threads: `prepare` on the thread that starts the device (it allocates); `process`, `reset`,
    `interrupt` and the setters on the audio thread (the chain hands the message thread's values
    over at the start of each block). Nothing in `process` allocates, locks or waits.
*/
class TruePeakLimiter final
{
public:
    static constexpr int oversampling = 8;
    static constexpr int tapsPerPhase = 24;
    /** The frames between a frame's arrival and the detector's reading of it: the FIR's half
        length. */
    static constexpr int detectorDelaySamples = tapsPerPhase / 2;
    /** Frames either side of each peak where the gain has already reached its value: the
        interpolators of the meters reach up to twelve frames either side (libebur128 at 2x). */
    static constexpr int peakGuardSamples = 12;
    static constexpr double lookAheadMs = 1.0;
    static constexpr double maxLatencyMs = 2.0;
    static constexpr double holdMs = 5.0;
    static constexpr double releaseMs = 25.0;
    static constexpr double crossfadeMs = 20.0;
    static constexpr float safetyMarginDb = 0.3f;
    static constexpr float firstStartCeilingDb = -1.0f;

    TruePeakLimiter();

    /** Allocates every buffer for this rate and clears the state. Device-start thread. */
    void prepare (double sampleRate);

    /** Clears the delay line, the detector and the gain; an enabled stage starts limited at
        once (no fade), a disabled one idle. */
    void reset() noexcept;

    /** The audio stopped passing through the stage (the chain is bypassed): the next block an
        enabled stage sees starts afresh, fading in from the undelayed signal. Audio thread. */
    void interrupt() noexcept;

    /** On or off; a change fades over `crossfadeMs`. Audio thread (between blocks). */
    void setEnabled (bool shouldBeEnabled) noexcept;
    /** The ceiling in dBTP. Audio thread (between blocks). */
    void setCeiling (float ceilingDb) noexcept;

    /** Processes both channels in place (a mono block passes the same pointer twice). Non-finite
        samples are taken as 0. Audio thread. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** The delay while the stage is on, in frames at the prepared rate. Any thread. */
    int getLatencySamples() const noexcept { return latencySamples.load (std::memory_order_relaxed); }

    /** True while the stage is on or still fading out: its delay is in the output. */
    bool isActive() const noexcept { return fade > 0.0f || enabled; }

    /** The gain applied to the last frame output (1 without reduction). Audio thread; tests. */
    float getLastGain() const noexcept { return lastGain; }

private:
    void clearState() noexcept;
    /** One frame through delay, detector and gain: the limited frame. */
    void limitFrame (float& left, float& right) noexcept;
    /** The gain a frame needs so that its interpolated peak `peak` stays under the ceiling. */
    float neededGain (float peak) const noexcept;

    double sampleRate = 0.0;
    std::atomic<int> latencySamples { 0 };
    int lookAheadSamples = 1, holdSamples = 0;
    float releaseCoefficient = 0.0f, fadeStep = 1.0f;

    bool enabled = false;
    float ceilingGain = 1.0f, appliedCeilingDb = 1.0f;
    /** 0: the undelayed input; 1: the limited output. */
    float fade = 0.0f;
    float lastGain = 1.0f;

    /** Taps by age (oldest first) of the eight phases, four phases per group. */
    struct alignas (16) PhaseTaps
    {
        float low[4], high[4];
    };
    std::vector<PhaseTaps> taps;

    // Detector input: each channel's last `tapsPerPhase` frames, written twice (at `historyPos`
    // and one length further) so that they always lie contiguous.
    std::vector<float> historyLeft, historyRight;
    int historyPos = 0;

    // The delay line of the audio, a power of two long.
    std::vector<float> delayLeft, delayRight;
    int delayMask = 0, delayPos = 0;

    // The lowest needed gain over the sliding window: a queue of (gain, frame) with rising gains.
    std::vector<float> minGains;
    std::vector<std::int64_t> minFrames;
    int minMask = 0, minHead = 0, minTail = 0;
    std::int64_t frameCount = 0;
    int windowSamples = 1;

    // Hold and release of the lowest gain.
    float envelope = 1.0f;
    int holdLeft = 0;

    // The moving average of the envelope over `lookAheadSamples` frames.
    std::vector<float> averageRing;
    int averagePos = 0;
    double averageSum = 0.0;

    /** Whether the state above follows the audio: false while the stage is off and idle. */
    bool running = false;
    int latency = 0;
    /** Frames the stage runs, just switched on, before its fade in starts. */
    int warmUpLeft = 0;
};
