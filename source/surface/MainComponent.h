#pragma once

#include "audio/AudioEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The control surface: the content of the main window. Owns the audio engine, starts it with
    the stored device setup and shows the engine's status. Message thread.
*/
class MainComponent final : public juce::Component, private juce::Timer
{
public:
    static constexpr int initialWidth = 1111;
    static constexpr int initialHeight = 175;
    static constexpr int timerHz = 30;

    /** The device setup used when none is stored: Windows' low-latency audio with the Realtek
        speaker output and microphone-array input, 48 kHz, 480 samples. Where these do not exist
        the device manager falls back to the default devices. */
    static constexpr const char* defaultDeviceSetup =
        "<DEVICESETUP deviceType=\"Windows Audio (Low Latency Mode)\""
        " audioOutputDeviceName=\"Reproduktory (Realtek High Definition Audio)\""
        " audioInputDeviceName=\"Pole mikrofonu (Realtek High Definition Audio)\""
        " audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"480\"/>";

    /** Builds the surface. With a non-null `externalChain` the controls and meters work on that
        chain instead of the engine's own; the engine is still started. */
    explicit MainComponent (ProcessingChain* externalChain);
    ~MainComponent() override;

    /** The chain the controls drive and the meters read. */
    ProcessingChain& activeChain() noexcept;

    /** The engine that owns the audio device. */
    AudioEngine& getEngine() noexcept { return engine; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;
    void loadState();

    ProcessingChain* const externalChain;
    bool savePending = false;
    bool applyingPreset = false;
    int saveCountdown = 0;
    AudioEngine engine;
    juce::Label titleLabel, statusLabel, displayBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
