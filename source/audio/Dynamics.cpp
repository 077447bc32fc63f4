/*
 * Gain stages for stereo dynamics: an expander, a compressor and a two-stage limiter, each holding
 * per-channel detector state as StereoFrame values. Every setter stores its field and calls
 * `update`, which turns thresholds, ratios and times into linear constants broadcast to both
 * channels. `prepare` stores the rate first because each coefficient depends on it, then runs
 * `update`, then clears the state.
 */
#include "audio/Dynamics.h"

namespace dynamics
{
// A one-pole smoothing coefficient exp(-2π·1000 / (rate·ms)). At 48 kHz and 10 ms this gives
// exp(-0.0131) ≈ 0.987. Times under a microsecond give 0, so the detector follows its input at
// once.
float ballisticsCoefficient (double sampleRate, float timeMs) noexcept
{
    const auto expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
    return timeMs < 1.0e-3f ? 0.0f : static_cast<float> (std::exp (expFactor / static_cast<double> (timeMs)));
}

// ---------------------------------------------------------------------------------------------
void Expander::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    update();
    reset();
}

void Expander::reset() noexcept
{
    rmsState = StereoFrame::broadcast (0.0f);
    envState = StereoFrame::broadcast (0.0f);
}

void Expander::setThreshold (float db) noexcept
{
    thresholdDb = db;
    update();
}

void Expander::setRatio (float newRatio) noexcept
{
    ratio = newRatio;
    update();
}

void Expander::setAttack (float ms) noexcept
{
    attackMs = ms;
    update();
}

void Expander::setRelease (float ms) noexcept
{
    releaseMs = ms;
    update();
}

void Expander::update() noexcept
{
    const auto gain = decibelsToGain (thresholdDb, -200.0f);
    threshold = StereoFrame::broadcast (gain);
    thresholdInverse = StereoFrame::broadcast (1.0f / gain);
    // The exponent is ratio minus 1, so 2:1 gives 1.
    exponent = ratio - 1.0f;
    // The RMS detector follows a rise at once and falls over 50 ms.
    rmsAttack = StereoFrame::broadcast (ballisticsCoefficient (sampleRate, 0.0f));
    rmsRelease = StereoFrame::broadcast (ballisticsCoefficient (sampleRate, 50.0f));
    attack = StereoFrame::broadcast (ballisticsCoefficient (sampleRate, attackMs));
    release = StereoFrame::broadcast (ballisticsCoefficient (sampleRate, releaseMs));
}

// ---------------------------------------------------------------------------------------------
void Compressor::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    update();
    reset();
}

void Compressor::reset() noexcept { envState = StereoFrame::broadcast (0.0f); }

void Compressor::setThreshold (float db) noexcept
{
    thresholdDb = db;
    update();
}

void Compressor::setRatio (float newRatio) noexcept
{
    ratio = newRatio;
    update();
}

void Compressor::setAttack (float ms) noexcept
{
    attackMs = ms;
    update();
}

void Compressor::setRelease (float ms) noexcept
{
    releaseMs = ms;
    update();
}

void Compressor::update() noexcept
{
    const auto gain = decibelsToGain (thresholdDb, -200.0f);
    threshold = StereoFrame::broadcast (gain);
    thresholdInverse = StereoFrame::broadcast (1.0f / gain);
    // The exponent is 1/ratio minus 1: 4:1 gives -0.75, and the limiter's 1000:1 gives about
    // -0.999.
    exponent = 1.0f / ratio - 1.0f;
    attack = StereoFrame::broadcast (ballisticsCoefficient (sampleRate, attackMs));
    release = StereoFrame::broadcast (ballisticsCoefficient (sampleRate, releaseMs));
}

// ---------------------------------------------------------------------------------------------
void Limiter::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    firstStage.prepare (sampleRate);
    secondStage.prepare (sampleRate);
    update();
    reset();
}

void Limiter::reset() noexcept
{
    firstStage.reset();
    secondStage.reset();
    // The output volume gets a 1 ms ramp at the current rate, which is why `prepare` sets the rate
    // before calling this.
    outputVolume.reset (sampleRate, 0.001);
}

void Limiter::setThreshold (float db) noexcept
{
    thresholdDb = db;
    update();
}

void Limiter::setRelease (float ms) noexcept
{
    releaseMs = ms;
    update();
}

void Limiter::update() noexcept
{
    // The first stage is fixed at -10 dB, 4:1, 2 ms and 200 ms. The second, near 1000:1 with
    // almost instant attack, does the limiting at the operator's threshold and release.
    firstStage.setThreshold (-10.0f);
    firstStage.setRatio (4.0f);
    firstStage.setAttack (2.0f);
    firstStage.setRelease (200.0f);

    secondStage.setThreshold (thresholdDb);
    secondStage.setRatio (1000.0f);
    secondStage.setAttack (0.001f);
    secondStage.setRelease (releaseMs);

    // The make-up gain: the first stage's 10 dB at 4:1, and the threshold's distance from full
    // scale.
    const auto ratioInverse = 1.0f / 4.0f;
    // 10^(10·0.75/40) ≈ 1.54, about +3.75 dB. A -6 dB threshold then multiplies this by about 2.
    auto gain =
        static_cast<float> (std::pow (10.0, 10.0 * (1.0 - static_cast<double> (ratioInverse)) / 40.0));
    gain *= decibelsToGain (-thresholdDb, -100.0f);
    outputVolume.setTargetValue (gain);
}
} // namespace dynamics
