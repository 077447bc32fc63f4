#pragma once

#include "audio/ProcessingChain.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>

/**
    Joins the sound card to the processing chain: the one audio callback of its device manager.

    Each block it copies input channels 0 and 1 into a two-channel work buffer, lets the chain
    process it in place and writes it to output channels 0 and 1; further outputs get silence.

    While started it watches the device twice a second (`checkDevice`). A device that stops
    without being asked to (a JACK server that quits, a card that is pulled out), reports an error
    or delivers no audio for a while is shown as "Audio error: " and the reason, and the engine
    then tries every two seconds to open the saved device again, or the default device when the
    saved one is gone, until one runs. A start that finds no device at all is retried the same
    way. A device the operator deliberately set to none is left alone.

    Threads: the constructor, `startAudio`, `stopAudio`, `checkDevice`, `getStatusText` and the
    destructor run on the message thread (the four operations check it); `audioDeviceAboutToStart`
    and `audioDeviceStopped` on the thread that starts and stops the device (the message thread,
    or the driver's own thread when the device goes away); `audioDeviceError` on any thread; the
    IO callback on the audio thread. What the device threads report crosses to the message thread
    as atomics.
*/
class AudioEngine final : public juce::AudioIODeviceCallback, private juce::Timer
{
public:
    static constexpr int numInputChannelsWanted = 2;
    static constexpr int numOutputChannelsWanted = 2;
    /** The reason shown when the device manager finds no device to open at all. */
    static constexpr const char* noDeviceError = "No audio device found";
    static constexpr int watchIntervalMs = 500;
    /** Watch ticks between two attempts to reopen a lost device. */
    static constexpr int ticksBetweenRetries = 4;
    /** Watch ticks without a single audio callback after which a running device counts as lost. */
    static constexpr int ticksWithoutAudio = 6;

    /** The device setup used when none is stored: Windows' low-latency audio with the Realtek
        speaker output and microphone-array input, 48 kHz, 480 samples. Where these do not exist
        the device manager falls back to the default devices. */
    static constexpr const char* defaultDeviceSetup =
        "<DEVICESETUP deviceType=\"Windows Audio (Low Latency Mode)\""
        " audioOutputDeviceName=\"Reproduktory (Realtek High Definition Audio)\""
        " audioInputDeviceName=\"Pole mikrofonu (Realtek High Definition Audio)\""
        " audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"480\"/>";

    /** The settings key of the device manager's state. */
    static constexpr const char* deviceStateKey = "audioState";

    /** The device setup stored under "audioState" in `settings`, or the default one when none
        is stored or it does not parse. */
    static std::unique_ptr<juce::XmlElement> storedDeviceSetup (const juce::PropertiesFile& settings);

    /** Opens no device. */
    AudioEngine();
    ~AudioEngine() override;

    /** Opens the device described by the saved state (may be null), falling back to the default
        device, and runs the chain on it. Message thread.

        The engine stays registered with the device manager even when the device cannot be
        opened, so that a device chosen later in the audio settings runs through the chain. */
    void startAudio (const juce::XmlElement* savedState);

    /** Detaches the engine from the device; the device stays open. Message thread. */
    void stopAudio();

    /** One look at the device: notices a lost device and, once lost, tries to reopen one every
        `ticksBetweenRetries` calls. Called by the engine's own timer; tests may call it. */
    void checkDevice();

    /** True while the engine is started but has no running device and keeps trying to open one. */
    bool isReopening() const noexcept { return reopening; }

    /** How long the audio callbacks took, as fractions of the time their blocks last. */
    struct CallbackTiming
    {
        long callbacks = 0;
        /** The longest single callback. */
        double longestFraction = 0.0;
        /** All callbacks' time over all their blocks' time. */
        double meanFraction = 0.0;
    };

    /** The timing since the last reset. Any thread. */
    CallbackTiming getCallbackTiming() const noexcept;
    /** Starts the timing afresh. Any thread; a callback running meanwhile may land on either side. */
    void resetCallbackTiming() noexcept;

    /** One line on the state of the audio path. Message thread (checked). */
    juce::String getStatusText() const;

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    /** Kept for the next `checkDevice`, which shows it and reopens the device. */
    void audioDeviceError (const juce::String& errorMessage) override;

    juce::AudioDeviceManager deviceManager;
    ProcessingChain chain;

private:
    void timerCallback() override { checkDevice(); }
    /** The work of the IO callback: the chain over the delivered samples. */
    void processCallback (const float* const* inputChannelData, int numInputChannels,
                          float* const* outputChannelData, int numOutputChannels, int numSamples) noexcept;
    void beginReopening (const juce::String& reason);
    void reopen();
    bool operatorChoseNoDevice() const;
    /** The message of the last `audioDeviceError` not yet taken, or an empty string. */
    juce::String takeReportedError();

    /** The prepared block length; longer device blocks are processed in slices of it. */
    int preparedBlockSize = 0;
    juce::AudioBuffer<float> workBuffer;
    juce::String statusText { "Stopped" };

    // Written by the device's threads, read by `checkDevice`.
    std::atomic<bool> deviceRunning { false };
    std::atomic<std::uint32_t> callbackCount { 0 };
    /** Callback timing, in high-resolution ticks; the sample rate the blocks are timed at. */
    std::atomic<juce::int64> busyTicks { 0 }, blockTicks { 0 }, timedCallbacks { 0 };
    std::atomic<double> longestFraction { 0.0 };
    std::atomic<double> timedSampleRate { 0.0 };
    /** 0: no message; 1: being written; 2: a message waits in `reportedError`. A second error
        before the first is taken is dropped: one is enough to act on. */
    std::atomic<int> reportedErrorState { 0 };
    std::array<char, 256> reportedError {};

    // Message thread only.
    bool attached = false;
    bool reopening = false;
    bool wasRunning = false;
    int ticksUntilRetry = 0;
    int ticksSinceLastCallback = 0;
    std::uint32_t lastCallbackCount = 0;
    std::unique_ptr<juce::XmlElement> stateToReopen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioEngine)
};
