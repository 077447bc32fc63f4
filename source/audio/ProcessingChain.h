#pragma once

#include "audio/AutoGainControl.h"
#include "audio/Dynamics.h"
#include "audio/Equaliser.h"
#include "audio/Parameters.h"
#include "audio/TruePeakLimiter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

/**
    The signal path: input gain, downward expander, compressor, ten-band equaliser, automatic gain
    control and limiter, in that order, with a bypass switch and five level taps.

    Threads: the setters run on the message thread while `process` may run on the audio thread.
    Scalar parameters cross as atomics that `process` picks up at the start of each block; the
    equaliser hands its coefficients over as complete sets (see Equaliser). `prepare` and `reset` run on
    the thread that starts and stops the device, never at the same time as `process`.

    The values last set through the setters survive `prepare`: after a device restart the audio
    does what the controls show.
*/
class ProcessingChain final
{
public:
    static constexpr int numBands = Equaliser::numBands;
    static_assert (numBands == static_cast<int> (parameters::numBands));
    static constexpr int numTaps = 5;
    static constexpr int numChannels = 2;
    /** The floor of the level taps, in dBFS; a silent block reads this. */
    static constexpr float tapFloorDb = -100.0f;
    /** A held level that no block has raised since it was taken. */
    static constexpr float notHeld = -std::numeric_limits<float>::infinity();

    static constexpr double gainRampSeconds = 0.02;
    static constexpr float expanderAttackMs = 1.0f;
    static constexpr float expanderReleaseMs = 100.0f;
    static constexpr float compressorAttackMs = 10.0f;
    static constexpr float compressorReleaseMs = 100.0f;
    static constexpr float limiterReleaseMs = 50.0f;

    /** Input samples are held within +-inputLimit (+12 dBFS) before any stage sees them. No
        converter delivers more than full scale and a float path seldom carries overs beyond a
        few dB; a larger sample is a fault (integers handed over as floats, garbage in a
        buffer). The detectors square their input, so a huge sample would overflow them to
        infinity and NaN, and a merely very large one would hold the AGC down for seconds. */
    static constexpr float inputLimit = 4.0f;

    ProcessingChain();

    /** Prepares every stage for two channels at this rate. Device-start thread. Block sizes
        below 1 count as 1. */
    void prepare (double newSampleRate, int maximumBlockSize);

    /** Processes the buffer in place: its first two channels, all its samples. Audio thread;
        allocates, locks and waits for nothing. Non-finite input samples (NaN, infinities) are
        taken as 0, in bypass as well; processed, samples beyond +-inputLimit are taken as the
        limit. Should a stage's state still become non-finite, that stage starts afresh at the
        end of the block, and the output never carries a NaN or DC for it. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Clears the stages' envelopes, smoothing and filter states; the AGC keeps its state.
        Device-stop thread. */
    void reset() noexcept;

    /** @name Parameters. Message thread (checked, see ThreadRules). No range checks: the
        controls keep values in range. */
    /** @{ */
    /** Input gain in dB; -100 or below is silence. Glides over 0.02 s once prepared. */
    void setInputGain (float gainDb) noexcept;
    void setExpThreshold (float thresholdDb) noexcept;
    /** Expander ratio N for N:1. */
    void setExpRatio (float ratio) noexcept;
    void setCompThreshold (float thresholdDb) noexcept;
    /** Compressor ratio N for N:1. */
    void setCompRatio (float ratio) noexcept;
    /** AGC target RMS level in dB. */
    void setAgcTarget (float targetDb) noexcept;
    /** Limiter threshold in dB. */
    void setLimCeiling (float ceilingDb) noexcept;
    /** Gain of one band in dB; a band outside 0 to 9 is ignored. */
    void setEqGain (int band, float gainDb);
    /** When on, `process` leaves the audio untouched and the taps read -100. */
    void setBypass (bool shouldBypass) noexcept;
    /** The true-peak limiter after the limiter (see TruePeakLimiter): on or off, fading over
        20 ms; and its ceiling in dBTP. */
    void setTruePeakEnabled (bool shouldBeEnabled) noexcept;
    void setTruePeakCeiling (float ceilingDb) noexcept;
    /** @} */

    /** The delay the chain adds to the audio, in frames at the prepared rate: the true-peak
        limiter's while it is switched on and the chain is not bypassed, otherwise 0. Any
        thread. */
    int getLatencySamples() const noexcept;
    /** The true-peak limiter's delay when on, in frames at the prepared rate. Any thread. */
    int getTruePeakLatencySamples() const noexcept { return truePeak.getLatencySamples(); }
    /** Whether the true-peak limiter is switched on, and its ceiling (the values last set).
        Any thread. */
    bool isTruePeakEnabled() const noexcept { return truePeakEnabled.load(); }
    float getTruePeakCeiling() const noexcept { return truePeakCeilingDb.load(); }

    /** Level tap `index` (0 to 4) in dBFS, floored at -100: the last block's peak. Any
        thread. */
    float getLevelDb (int index) const noexcept;

    /** The highest peak of tap `index` (0 to 4) in dBFS over the blocks since the last call
        for that tap; when no block came since, the last block's (a long block's audio lasts
        longer than a tick). What a meter shows: a reader 30 times a second would otherwise see
        one block in three of 10 ms, and miss the peaks of the others. One reader only (the
        surface's tick). Any thread. */
    float takeLevelDb (int index) noexcept;

    /** How many blocks `process` has taken so far (wrapping), bypassed ones included: the
        taps hold the last block's levels, which a reader can tell from current ones by this
        count. Any thread. */
    std::uint32_t getBlockCount() const noexcept { return blockCount.load (std::memory_order_relaxed); }

    /** How long the longest block `prepare` was given lasts, in ms; 0 before a `prepare`. Any
        thread. */
    double getPreparedBlockMs() const noexcept { return preparedBlockMs.load (std::memory_order_relaxed); }

    /** The values last set through the setters (or the initial ones). Any thread. */
    struct Parameters
    {
        float inputGainDb, expThresholdDb, expRatio, compThresholdDb, compRatio, agcTargetDb, limCeilingDb;
        bool bypassed;
    };
    Parameters getParameters() const noexcept;

    /** The band gain last set for `band`, in dB. Message thread. */
    float getEqGain (int band) const noexcept;

private:
    /** Sets every NaN and infinity among the samples to 0 and leaves the rest bit for bit. */
    static void replaceNonFinite (float* samples, int numSamples) noexcept;

    /** Peak levels, in dBFS, after the input gain, the compressor, the equaliser, the AGC and
        the limiter. Written by the audio thread once per block; read through `getLevelDb`. */
    std::array<std::atomic<float>, numTaps> levelsDb;
    /** The highest of those since `takeLevelDb` last read each; `notHeld` when none came. */
    std::array<std::atomic<float>, numTaps> heldLevelsDb;
    std::atomic<std::uint32_t> blockCount { 0 };
    std::atomic<double> preparedBlockMs { 0.0 };

    void applyParameters (bool force) noexcept;
    void storeTap (int index, float peak) noexcept;
    /** Starts every stage whose state is no longer finite afresh. */
    void resetNonFiniteStages() noexcept;

    /** Input gain to limiter in one pass over the block, frame by frame, with the five level
        taps. */
    template <bool stereo>
    void runStages (float* left, float* right, int numSamples) noexcept;

    // The stages, audio thread.
    double sampleRate = 0.0;
    /** The input gain as a linear factor, gliding to each new value. */
    juce::SmoothedValue<float> inputGain;
    dynamics::Expander expander;
    dynamics::Compressor compressor;
    Equaliser equaliser;
    AutoGainControl agc;
    dynamics::Limiter limiter;
    TruePeakLimiter truePeak;
    /** The values the audio thread has handed to the stages. Audio thread (and the
        device-start thread, which never overlaps it). */
    Parameters applied {};

    static constexpr float firstStart (parameters::Index index) noexcept
    {
        return static_cast<float> (parameters::firstStartValue (index));
    }

    // The hand-over from the message thread, starting at the values of a first start.
    std::atomic<float> inputGainDb { firstStart (parameters::inputGain) };
    std::atomic<float> expThresholdDb { firstStart (parameters::expThreshold) };
    std::atomic<float> expRatio { firstStart (parameters::expRatio) };
    std::atomic<float> compThresholdDb { firstStart (parameters::compThreshold) };
    std::atomic<float> compRatio { firstStart (parameters::compRatio) };
    std::atomic<float> agcTargetDb { firstStart (parameters::agcTarget) };
    std::atomic<float> limCeilingDb { firstStart (parameters::limCeiling) };
    std::atomic<bool> bypassed { parameters::bypassFirstStart };
    std::atomic<bool> truePeakEnabled {
        parameters::outputTable[parameters::truePeakEnabled].firstStartValue != 0.0
    };
    std::atomic<float> truePeakCeilingDb { static_cast<float> (
        parameters::outputTable[parameters::truePeakCeiling].firstStartValue) };
};
