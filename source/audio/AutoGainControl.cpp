#include "audio/AutoGainControl.h"

#include <cmath>

namespace
{
/** dB to linear gain, with -100 dB or less meaning 0. */
float dbToGain (float db) noexcept { return juce::Decibels::decibelsToGain (db, -100.0f); }
} // namespace

void AutoGainControl::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    meanSquare = 0.0f;
    gain = 1.0f;
}

void AutoGainControl::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels == 0 || numSamples == 0)
        return;

    const auto a = std::exp (-1.0 / (detectorTimeConstantSeconds * sampleRate));
    const auto alpha = static_cast<float> (1.0 - a);
    const auto target = dbToGain (targetDb);
    const auto minGain = dbToGain (-maxCutDb);
    const auto maxGain = dbToGain (maxGainDb);

    auto* const* channels = buffer.getArrayOfWritePointers();
    const auto* left = channels[0];
    // A one-channel buffer: the left channel stands in for the right.
    const auto* right = numChannels > 1 ? channels[1] : channels[0];

    auto ms = meanSquare;
    auto g = gain;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = 0.5f * (left[i] + right[i]);
        ms = (1.0f - alpha) * ms + alpha * x * x;
        const auto rms = std::sqrt (ms);

        const auto wanted = rms > silenceRms ? target / rms : 1.0f;
        const auto limited = wanted < minGain ? minGain : std::min (wanted, maxGain);

        g = (1.0f - gainGlide) * g + gainGlide * limited;

        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= g;
    }

    meanSquare = ms;
    gain = g;
}
