#pragma once

#include "audio/ProcessingChain.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

/**
    Joins the sound card to the processing chain: the one audio callback of its device manager.

    Each block it copies input channels 0 and 1 into a two-channel work buffer, lets the chain
    process it in place and writes it to output channels 0 and 1; further outputs get silence.

    Threads: the constructor, `startAudio`, `stopAudio`, `getStatusText` and the destructor run
    on the message thread; `audioDeviceAboutToStart` and `audioDeviceStopped` on the thread that
    starts and stops the device (the message thread here); the IO callback on the audio thread.
*/
class AudioEngine final : public juce::AudioIODeviceCallback
{
public:
    static constexpr int numInputChannelsWanted = 2;
    static constexpr int numOutputChannelsWanted = 2;
    /** The reason shown when the device manager finds no device to open at all. */
    static constexpr const char* noDeviceError = "No audio device found";

    /** Reads "meterSensitivity" from the settings file; opens no device. */
    AudioEngine();
    ~AudioEngine() override;

    /** Opens the device described by the saved state (may be null), falling back to the default
        device, and runs the chain on it. Message thread.

        The engine stays registered with the device manager even when the device cannot be
        opened, so that a device chosen later in the audio settings runs through the chain. */
    void startAudio (const juce::XmlElement* savedState);

    /** Detaches the engine from the device; the device stays open. Message thread. */
    void stopAudio();

    /** One line on the state of the audio path. Message thread. */
    juce::String getStatusText() const { return statusText; }

    /** The settings value "meterSensitivity" in dB, read once at construction. Any thread. */
    float getMeterSensitivity() const noexcept { return meterSensitivity.load(); }

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    /** Device errors after the start are not acted on here. */
    void audioDeviceError (const juce::String& errorMessage) override;

    std::atomic<float> meterSensitivity { 0.0f };
    juce::AudioDeviceManager deviceManager;
    ProcessingChain chain;

private:
    /** The prepared block length; longer device blocks are processed in slices of it. */
    int preparedBlockSize = 0;
    juce::AudioBuffer<float> workBuffer;
    juce::String statusText { "Stopped" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioEngine)
};
