#pragma once

#include "audio/StereoFrame.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>

/**
    The expander, compressor and limiter of the chain, both channels at once, one frame at a
    time, so that the chain can run every stage in one pass over a block.

    Each gives, sample for sample, what the JUCE class of the same role gives
    (`juce::dsp::NoiseGate`, `Compressor`, `Limiter`): the same ballistics filters (one-pole,
    attack when the level rises, release when it falls, time constant exp(-2 pi 1000 / (rate
    ms))), the same gain computers and the same arithmetic in the same order, in single
    precision. What differs is only the shape of the loop: the two channels run side by side,
    in the lanes of one register (`StereoFrame`), instead of one whole block after the other.
    The gain's power is taken, per channel, only where a gain other than 1 is needed, as JUCE
    does too. The tests hold every preset against the JUCE classes at several block lengths.

    Set-up (`prepare`, the setters) runs on the thread that owns the chain's audio, between
    frames; `processFrame` on the audio thread. Nothing allocates.
*/
namespace dynamics
{
/** The one-pole coefficient of a ballistics time, as JUCE computes it: 0 below 1 microsecond. */
float ballisticsCoefficient (double sampleRate, float timeMs) noexcept;

/** A level in dB as a gain, as juce::Decibels does in single precision. */
inline float decibelsToGain (float db, float minusInfinityDb) noexcept
{
    return db > minusInfinityDb ? std::pow (10.0f, db * 0.05f) : 0.0f;
}

/** Both channels' ballistics step: the peak (|x|) or mean-square (x * x) level in, the
    smoothed level out; the attack coefficient where the level rises above the state. */
inline StereoFrame ballistics (StereoFrame level, StereoFrame& state, StereoFrame attack,
                               StereoFrame release) noexcept
{
    const auto cte = StereoFrame::select (StereoFrame::greater (level, state), attack, release);
    const auto result = level + cte * (state - level);
    state = result;
    return result;
}

/** (ratio)^exponent in the lanes not set in `unity`, 1 in the others: std::pow per channel,
    only where it is needed. */
inline StereoFrame gainWhereNeeded (StereoFrame unity, StereoFrame ratio, float exponent) noexcept
{
    const auto lanes = StereoFrame::lanesSet (unity);

    if (lanes == 3)
        return StereoFrame::broadcast (1.0f);

    return StereoFrame::of ((lanes & 1) != 0 ? 1.0f : std::pow (ratio.left(), exponent),
                            (lanes & 2) != 0 ? 1.0f : std::pow (ratio.right(), exponent));
}

/** Downward expander: an RMS detector (attack 0, release 50 ms), then a peak ballistics filter
    with the expander's attack and release; below the threshold the gain is
    (level / threshold)^(ratio - 1). */
class Expander
{
public:
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    void setThreshold (float thresholdDb) noexcept;
    void setRatio (float ratio) noexcept;
    void setAttack (float ms) noexcept;
    void setRelease (float ms) noexcept;

    void processFrame (StereoFrame& x) noexcept
    {
        const auto rms = StereoFrame::sqrt (ballistics (x * x, rmsState, rmsAttack, rmsRelease));
        const auto env = ballistics (StereoFrame::abs (rms), envState, attack, release);
        const auto gain =
            gainWhereNeeded (StereoFrame::greater (env, threshold), env * thresholdInverse, exponent);
        x = gain * x;
    }

    /** False once a detector state is no longer a finite number; `reset` starts it afresh. */
    bool hasFiniteState() const noexcept
    {
        return StereoFrame::isFinite (rmsState) && StereoFrame::isFinite (envState);
    }

private:
    void update() noexcept;

    double sampleRate = 44100.0;
    float thresholdDb = -100.0f, ratio = 10.0f, attackMs = 1.0f, releaseMs = 100.0f;
    float exponent = 0.0f;
    StereoFrame threshold {}, thresholdInverse {}, rmsAttack {}, rmsRelease {}, attack {}, release {};
    StereoFrame rmsState {}, envState {};
};

/** Downward compressor: a peak ballistics filter; at or above the threshold the gain is
    (level / threshold)^(1 / ratio - 1). */
class Compressor
{
public:
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    void setThreshold (float thresholdDb) noexcept;
    void setRatio (float ratio) noexcept;
    void setAttack (float ms) noexcept;
    void setRelease (float ms) noexcept;

    void processFrame (StereoFrame& x) noexcept
    {
        const auto env = ballistics (StereoFrame::abs (x), envState, attack, release);
        const auto gain =
            gainWhereNeeded (StereoFrame::less (env, threshold), env * thresholdInverse, exponent);
        x = gain * x;
    }

    /** False once the detector state is no longer a finite number. */
    bool hasFiniteState() const noexcept { return StereoFrame::isFinite (envState); }

private:
    void update() noexcept;

    double sampleRate = 44100.0;
    float thresholdDb = 0.0f, ratio = 1.0f, attackMs = 1.0f, releaseMs = 100.0f;
    float exponent = 0.0f;
    StereoFrame threshold {}, thresholdInverse {}, attack {}, release {};
    StereoFrame envState {};
};

/** Peak limiter: a soft first stage (-10 dB, 4:1, 2 ms / 200 ms), a hard second stage at the
    threshold (1000:1, attack 1 microsecond, the limiter's release), the make-up gain of both
    (gliding over 1 ms when the threshold moves) and a clip at full scale. The clip takes a NaN
    to 0, never to full scale: whatever went wrong before it, the output carries no DC. */
class Limiter
{
public:
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    void setThreshold (float thresholdDb) noexcept;
    void setRelease (float ms) noexcept;

    void processFrame (StereoFrame& x) noexcept
    {
        firstStage.processFrame (x);
        secondStage.processFrame (x);
        const auto scaled =
            StereoFrame::zeroWhereNaN (x * StereoFrame::broadcast (outputVolume.getNextValue()));
        x = StereoFrame::max (StereoFrame::broadcast (-1.0f),
                              StereoFrame::min (scaled, StereoFrame::broadcast (1.0f)));
    }

    /** False once a detector state or the make-up gain is no longer a finite number. */
    bool hasFiniteState() const noexcept
    {
        return firstStage.hasFiniteState() && secondStage.hasFiniteState() &&
               std::isfinite (outputVolume.getCurrentValue());
    }

private:
    void update() noexcept;

    double sampleRate = 44100.0;
    float thresholdDb = -10.0f, releaseMs = 100.0f;
    Compressor firstStage, secondStage;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputVolume;
};
} // namespace dynamics
