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

AutoGainControl::BlockConstants AutoGainControl::beginBlock() const noexcept
{
    const auto a = std::exp (-1.0 / (detectorTimeConstantSeconds * sampleRate));
    return { static_cast<float> (1.0 - a), dbToGain (targetDb), dbToGain (-maxCutDb), dbToGain (maxGainDb) };
}

void AutoGainControl::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (numChannels == 0 || numSamples == 0)
        return;

    const auto k = beginBlock();
    auto* const* channels = buffer.getArrayOfWritePointers();

    // A one-channel buffer: the left channel stands in for the right in the mono mix.
    const auto* right = channels[numChannels > 1 ? 1 : 0];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto g = processFrame (channels[0][i], right[i], k);

        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= g;
    }
}
