#pragma once

#include "audio/Parameters.h"
#include "audio/StereoFrame.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

/**
    Automatic gain control: levels the signal towards a target RMS level.

    The detector is an unweighted one-pole mean square of the mono mix (time constant 0.5 s); the
    gain glides per sample towards target / rms, held between -maxCutDb and +maxGainDb. In
    near-silence (rms at or below -80 dB) it heads back to unity instead of boosting noise.

    A plain structure: the chain owns one, writes `targetDb` at the start of a block and calls
    `prepare` and `process` on the thread that owns the audio.
*/
struct AutoGainControl final
{
    /** Target RMS level of the mono mix, in dB relative to full scale. */
    float targetDb = static_cast<float> (parameters::firstStartValue (parameters::agcTarget));
    /** Largest boost, in dB. */
    float maxGainDb = 12.0f;
    /** Largest cut, in dB, as a positive number. */
    float maxCutDb = 12.0f;
    double sampleRate = 44100.0;
    /** Smoothed mean square of the mono mix (detector state). */
    float meanSquare = 0.0f;
    /** Current linear gain applied to the signal. */
    float gain = 1.0f;

    static constexpr double detectorTimeConstantSeconds = 0.5;
    /** rms at or below this (-80 dB) counts as silence. */
    static constexpr float silenceRms = 0.0001f;
    /** Per-sample glide of the gain: about 1000 samples' time constant. */
    static constexpr float gainGlide = 0.001f;

    /** Starts afresh at the given rate: mean square 0, gain 1. Target and limits stay. */
    void prepare (double newSampleRate) noexcept;

    /** Processes every sample of every channel in place. Audio thread; allocates nothing. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** What a block's frames share: the detector's coefficient, the target and the limits as
        linear values, taken from the fields at the start of the block. */
    struct BlockConstants
    {
        float alpha, target, minGain, maxGain;
    };

    BlockConstants beginBlock() const noexcept;

    /** One frame, both channels, in place; returns the gain applied. Audio thread. */
    float processFrame (float left, float right, const BlockConstants& k) noexcept
    {
        const auto x = 0.5f * (left + right);
        meanSquare = (1.0f - k.alpha) * meanSquare + k.alpha * x * x;
        const auto rms = std::sqrt (meanSquare);

        const auto wanted = rms > silenceRms ? k.target / rms : 1.0f;
        const auto limited = wanted < k.minGain ? k.minGain : std::min (wanted, k.maxGain);

        gain = (1.0f - gainGlide) * gain + gainGlide * limited;
        return gain;
    }

    /** False once the detector or the gain is no longer a finite number; `prepare` starts
        them afresh. */
    bool hasFiniteState() const noexcept { return std::isfinite (meanSquare) && std::isfinite (gain); }

    void processFrame (StereoFrame& frame, const BlockConstants& k) noexcept
    {
        frame = frame * StereoFrame::broadcast (processFrame (frame.left(), frame.right(), k));
    }
};
