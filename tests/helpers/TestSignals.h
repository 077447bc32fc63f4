#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

/** Signals and measurements shared by the audio tests. */
namespace testsignals
{
constexpr double pi = 3.14159265358979323846;

/** A sine of the given amplitude in every channel. */
inline juce::AudioBuffer<float> sine (int numChannels, int numSamples, double frequencyHz, double sampleRate,
                                      double amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto value =
            static_cast<float> (amplitude * std::sin (2.0 * pi * frequencyHz * i / sampleRate));

        for (int ch = 0; ch < numChannels; ++ch)
            buffer.setSample (ch, i, value);
    }

    return buffer;
}

/** Repeatable white noise in [-amplitude, amplitude], different in each channel. */
inline juce::AudioBuffer<float> noise (int numChannels, int numSamples, float amplitude, juce::int64 seed = 1)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

/** RMS of one channel over [start, start + length), in double precision. */
inline double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    double sum = 0.0;

    for (int i = start; i < start + length; ++i)
    {
        const auto x = static_cast<double> (buffer.getSample (channel, i));
        sum += x * x;
    }

    return std::sqrt (sum / length);
}

inline double toDb (double linear) { return 20.0 * std::log10 (linear); }

/** How far, in dB, the difference between `signal` and `reference` lies under `reference`'s own
    level, in one channel over [start, start + length): 30 means the level within 0.3 dB. */
inline double differenceBelowDb (const juce::AudioBuffer<float>& signal,
                                 const juce::AudioBuffer<float>& reference, int channel, int start,
                                 int length)
{
    double difference = 0.0;

    for (int i = start; i < start + length; ++i)
    {
        const auto d = static_cast<double> (signal.getSample (channel, i) - reference.getSample (channel, i));
        difference += d * d;
    }

    return toDb (rms (reference, channel, start, length)) - toDb (std::sqrt (difference / length));
}

/** The mean (the DC) of one channel over [start, start + length). */
inline double mean (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    double sum = 0.0;

    for (int i = start; i < start + length; ++i)
        sum += static_cast<double> (buffer.getSample (channel, i));

    return sum / length;
}

/** Runs `process` over the buffer in blocks of `blockSize`, each block a view of the buffer. */
template <typename Processor>
void processInBlocks (Processor& processor, juce::AudioBuffer<float>& buffer, int blockSize)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto length = std::min (blockSize, buffer.getNumSamples() - start);
        std::vector<float*> channels;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            channels.push_back (buffer.getWritePointer (ch, start));

        juce::AudioBuffer<float> view (channels.data(), buffer.getNumChannels(), length);
        processor.process (view);
    }
}

/** Largest absolute difference between two buffers of the same shape. */
inline float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

    return largest;
}
/** True when every sample is a finite number (maxDifference does not see NaNs). */
inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;

    return true;
}

/** A logarithmic sweep from `fromHz` to `toHz` over the whole buffer, in every channel. */
inline juce::AudioBuffer<float> sweep (int numChannels, int numSamples, double fromHz, double toHz,
                                       double sampleRate, double amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    const auto seconds = numSamples / sampleRate;
    const auto k = std::log (toHz / fromHz);
    double phase = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto hz = fromHz * std::exp (k * (i / sampleRate) / seconds);
        phase += 2.0 * pi * hz / sampleRate;
        const auto value = static_cast<float> (amplitude * std::sin (phase));

        for (int ch = 0; ch < numChannels; ++ch)
            buffer.setSample (ch, i, value);
    }

    return buffer;
}
} // namespace testsignals
