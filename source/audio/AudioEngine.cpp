#include "audio/AudioEngine.h"

#include "settings/SettingsFile.h"

AudioEngine::AudioEngine()
{
    const auto settings = SettingsFile::open();
    meterSensitivity.store (static_cast<float> (settings->getDoubleValue ("meterSensitivity", 0.0)));
}

AudioEngine::~AudioEngine()
{
    deviceManager.removeAudioCallback (this);
    statusText = "Stopped";
}

void AudioEngine::startAudio (const juce::XmlElement* savedState)
{
    deviceManager.removeAudioCallback (this);
    statusText = "Stopped";

    auto error = deviceManager.initialise (numInputChannelsWanted, numOutputChannelsWanted, savedState, true);

    // With no device anywhere the device manager opens nothing and reports no error: say so,
    // rather than claim that audio runs.
    if (error.isEmpty() && deviceManager.getCurrentAudioDevice() == nullptr)
        error = noDeviceError;

    // Attached whatever the outcome: a device that opens later (chosen in the audio settings)
    // must run through the chain rather than stay silent until the next start.
    deviceManager.addAudioCallback (this);

    statusText = error.isEmpty() ? juce::String ("Audio running") : "Audio error: " + error;
}

void AudioEngine::stopAudio()
{
    deviceManager.removeAudioCallback (this);
    statusText = "Stopped";
}

void AudioEngine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;

    const auto deviceBlockSize = device->getCurrentBufferSizeSamples();
    preparedBlockSize = std::max (1, deviceBlockSize);
    workBuffer.setSize (ProcessingChain::numChannels, preparedBlockSize, false, false, true);
    workBuffer.clear();
    chain.prepare (device->getCurrentSampleRate(), deviceBlockSize);
    statusText = "Running: " + device->getName();
}

void AudioEngine::audioDeviceStopped() { chain.reset(); }

void AudioEngine::audioDeviceError (const juce::String&) {}

void AudioEngine::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                    int numInputChannels, float* const* outputChannelData,
                                                    int numOutputChannels, int numSamples,
                                                    const juce::AudioIODeviceCallbackContext&)
{
    const juce::ScopedNoDenormals noDenormals;

    // Not prepared (no device start seen): nothing sensible to process.
    if (preparedBlockSize <= 0)
    {
        for (int ch = 0; ch < numOutputChannels; ++ch)
            if (outputChannelData[ch] != nullptr)
                juce::FloatVectorOperations::clear (outputChannelData[ch], std::max (0, numSamples));

        return;
    }

    // A device may deliver more samples than it announced: take them in slices of the prepared
    // length, so the work buffer is never overrun and nothing is allocated here.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto length = std::min (preparedBlockSize, numSamples - start);
        auto* const* work = workBuffer.getArrayOfWritePointers();

        for (int ch = 0; ch < ProcessingChain::numChannels; ++ch)
        {
            if (ch < numInputChannels && inputChannelData[ch] != nullptr)
                juce::FloatVectorOperations::copy (work[ch], inputChannelData[ch] + start, length);
            else
                juce::FloatVectorOperations::clear (work[ch], length);
        }

        juce::AudioBuffer<float> slice (work, ProcessingChain::numChannels, length);
        chain.process (slice);

        for (int ch = 0; ch < numOutputChannels; ++ch)
        {
            auto* out = outputChannelData[ch];

            if (out == nullptr)
                continue;

            if (ch < ProcessingChain::numChannels)
                juce::FloatVectorOperations::copy (out + start, work[ch], length);
            else
                juce::FloatVectorOperations::clear (out + start, length);
        }
    }
}
