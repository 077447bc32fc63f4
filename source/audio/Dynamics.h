#pragma once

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
    precision. What differs is only the shape of the loop: the two channels' recursions run side
    by side instead of one whole block after the other, and the gain's power is taken only
    where a gain other than 1 is needed, as JUCE does too. The tests hold every preset against
    the JUCE classes at several block lengths.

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

/** One channel's ballistics step: the peak (|x|) or mean-square (x * x) level in, the
    smoothed level out. */
inline float ballistics (float level, float& state, float attack, float release) noexcept
{
    const auto cte = level > state ? attack : release;
    const auto result = level + cte * (state - level);
    state = result;
    return result;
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

    template <int numChannels>
    void processFrame (float* frame) noexcept
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto x = frame[ch];
            const auto rms = std::sqrt (ballistics (x * x, rmsState[ch], rmsAttack, rmsRelease));
            const auto env = ballistics (std::abs (rms), envState[ch], attack, release);
            const auto gain = env > threshold ? 1.0f : std::pow (env * thresholdInverse, exponent);
            frame[ch] = gain * x;
        }
    }

private:
    void update() noexcept;

    double sampleRate = 44100.0;
    float thresholdDb = -100.0f, ratio = 10.0f, attackMs = 1.0f, releaseMs = 100.0f;
    float threshold = 0.0f, thresholdInverse = 0.0f, exponent = 0.0f;
    float rmsAttack = 0.0f, rmsRelease = 0.0f, attack = 0.0f, release = 0.0f;
    float rmsState[2] {}, envState[2] {};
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

    template <int numChannels>
    void processFrame (float* frame) noexcept
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto x = frame[ch];
            const auto env = ballistics (std::abs (x), envState[ch], attack, release);
            const auto gain = env < threshold ? 1.0f : std::pow (env * thresholdInverse, exponent);
            frame[ch] = gain * x;
        }
    }

private:
    void update() noexcept;

    double sampleRate = 44100.0;
    float thresholdDb = 0.0f, ratio = 1.0f, attackMs = 1.0f, releaseMs = 100.0f;
    float threshold = 1.0f, thresholdInverse = 1.0f, exponent = 0.0f;
    float attack = 0.0f, release = 0.0f;
    float envState[2] {};
};

/** Peak limiter: a soft first stage (-10 dB, 4:1, 2 ms / 200 ms), a hard second stage at the
    threshold (1000:1, attack 1 microsecond, the limiter's release), the make-up gain of both
    (gliding over 1 ms when the threshold moves) and a clip at full scale. */
class Limiter
{
public:
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    void setThreshold (float thresholdDb) noexcept;
    void setRelease (float ms) noexcept;

    template <int numChannels>
    void processFrame (float* frame) noexcept
    {
        firstStage.processFrame<numChannels> (frame);
        secondStage.processFrame<numChannels> (frame);
        const auto volume = outputVolume.getNextValue();

        for (int ch = 0; ch < numChannels; ++ch)
            frame[ch] = juce::jlimit (-1.0f, 1.0f, frame[ch] * volume);
    }

private:
    void update() noexcept;

    double sampleRate = 44100.0;
    float thresholdDb = -10.0f, releaseMs = 100.0f;
    Compressor firstStage, secondStage;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputVolume;
};
} // namespace dynamics
