/*
 * Provides an audio device with one fixed sample rate and block size, two input and two output
 * channels and 32-bit depth, so a test can pass it to an audio callback's start without any
 * hardware. Open, start and stop do nothing, and it reports itself open but not playing.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** An audio device that only reports a name, a rate and a block size, for driving an audio
    callback's start by hand. It never runs. */
class FakeAudioDevice final : public juce::AudioIODevice
{
public:
    FakeAudioDevice (double rate, int blockSize)
        : AudioIODevice ("Fake device", "Fake"), sampleRate (rate), bufferSize (blockSize)
    {
    }

    juce::StringArray getOutputChannelNames() override { return { "out 1", "out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "in 1", "in 2" }; }
    /* Only the rate and size given to the constructor are offered, so a caller choosing from these
       lists gets exactly those. */
    juce::Array<double> getAvailableSampleRates() override { return { sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { bufferSize }; }
    int getDefaultBufferSize() override { return bufferSize; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    /* The value 3 sets bits 0 and 1, marking both named channels active. */
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    double sampleRate;
    int bufferSize;
};
