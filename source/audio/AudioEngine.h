#pragma once

#include "audio/DriverProbe.h"
#include "audio/ProcessingChain.h"
#include "loudness/LiveLoudness.h"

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
    without being asked to (a JACK server that quits, a card that is pulled out), reports an error,
    or still claims to run but delivers no audio for `stallAfterMs` (or four of its blocks, when
    that is longer) is shown as "Audio error: " and the reason. The engine then tries every two
    seconds to open the saved device again, or the default device when the saved one is gone,
    until one runs. A start that finds no device at all is retried the same way. Once audio
    flows again, whether through a reopen or on its own (a hung server that goes on), the
    status reads "Running: " and the device's name again; after a reported error only a device
    started since counts. A device the operator deliberately set to none is left alone. While
    the operator has the audio settings open (`holdRetries`), faults are still shown and
    recoveries noticed, but nothing is closed, reopened or scanned under the operator.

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
    /** How long a running device may deliver no audio before it counts as stalled; a device
        with long blocks gets four of its blocks' time when that is longer. */
    static constexpr double stallAfterMs = 3000.0;
    static constexpr double stallAfterBlocks = 4.0;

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

    /** One look at the device: notices a lost, stalled or failing device and, once it has
        one, tries to reopen one every `ticksBetweenRetries` calls, until audio flows again.
        Called by the engine's own timer; tests may call it with their own clock, in ms. */
    void checkDevice();
    void checkDevice (double nowMs);

    /** True while the engine is started but has no device delivering audio and keeps trying
        to open one. Message thread. */
    bool isReopening() const noexcept { return reopening; }

    /** While held, retries neither close, reopen nor scan devices: the operator is choosing
        one in the audio settings. Holds nest; the last release lets the retries go on from
        the device setup the operator left. Message thread. */
    void holdRetries();
    void releaseRetries();
    bool areRetriesHeld() const noexcept { return retryHolds > 0; }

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
    /** The output's loudness, fed with every processed block. */
    LiveLoudness loudness;

private:
    void timerCallback() override { checkDevice(); }
    /** The work of the IO callback: the chain over the delivered samples. */
    void processCallback (const float* const* inputChannelData, int numInputChannels,
                          float* const* outputChannelData, int numOutputChannels, int numSamples) noexcept;
    /** Shows the fault and starts the retries. `needsRestart`: audio that keeps flowing does not
        end the fault, only a device started since does (a reported error). */
    void beginReopening (const juce::String& reason, bool needsRestart);
    /** A retry that is due: held, waiting for the driver to answer, or `reopen`. */
    void retry();
    void reopen();
    /** How long without a callback counts as a stall, for the device as last started. */
    double stallTimeoutMs() const noexcept;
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
    /** Device starts so far, and the length of the last started device's blocks in ms. */
    std::atomic<std::uint32_t> deviceStarts { 0 };
    std::atomic<double> blockDurationMs { 0.0 };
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
    /** Read by `audioDeviceAboutToStart` too, which runs on the message thread as well except
        where a driver restarts its device by itself. */
    std::atomic<bool> reopening { false };
    bool wasRunning = false;
    bool needsRestart = false;
    std::uint32_t startsAtFault = 0;
    int ticksUntilRetry = 0;
    int retryHolds = 0;
    std::uint32_t lastCallbackCount = 0;
    /** When the callbacks were last seen moving (or the device last seen not running). */
    double lastAudioSeenMs = 0.0;
    std::unique_ptr<juce::XmlElement> stateToReopen;
    DriverProbe driverProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioEngine)
};
