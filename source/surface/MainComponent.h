#pragma once

#include "application/AppTrayIcon.h"
#include "audio/AudioEngine.h"
#include "surface/SilverLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/**
    The control surface: the content of the main window. Owns the audio engine, the look and
    feel and every control; each control drives one setter of the active chain, and the whole
    state is restored from and saved to the settings file.

    Split over units: this one builds the surface and wires the controls; MainComponentState
    restores and saves, MainComponentPresets applies presets, MainComponentLayout places and
    paints. Message thread only.
*/
class MainComponent final : public juce::Component, public juce::Timer
{
public:
    static constexpr int initialWidth = 1111;
    static constexpr int initialHeight = 175;
    static constexpr int timerHz = 30;
    /** Timer ticks from the last change to the save: about half a second. */
    static constexpr int saveDelayTicks = 15;

    static constexpr int numPanels = 6;
    static constexpr int numMeteredPanels = 5;
    static constexpr int numLedSegments = 12;
    /** The smallest weight a divider drag may leave either neighbour. */
    static constexpr float smallestDragWeight = 0.3f;
    static constexpr int numBands = ProcessingChain::numBands;
    static constexpr int numKnobs = 7;
    /** Preset box item IDs: 1 to 10 the presets, 11 "CUSTOM", 0 nothing selected. */
    static constexpr int numPresets = 10;
    static constexpr int customPresetId = 11;

    /** The device setup used when none is stored: Windows' low-latency audio with the Realtek
        speaker output and microphone-array input, 48 kHz, 480 samples. Where these do not exist
        the device manager falls back to the default devices. */
    static constexpr const char* defaultDeviceSetup =
        "<DEVICESETUP deviceType=\"Windows Audio (Low Latency Mode)\""
        " audioOutputDeviceName=\"Reproduktory (Realtek High Definition Audio)\""
        " audioInputDeviceName=\"Pole mikrofonu (Realtek High Definition Audio)\""
        " audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"480\"/>";

    /** A knob's settings key, its range and its value at first start. */
    struct KnobRange
    {
        const char* key;
        double minimum, maximum, defaultValue;
    };
    /** The seven knobs in preset-column order. */
    static constexpr std::array<KnobRange, numKnobs> knobRanges { {
        { "inputGain", -24.0, 24.0, 0.0 },
        { "expThreshold", -80.0, 0.0, -40.0 },
        { "expRatio", 1.0, 10.0, 2.0 },
        { "compThreshold", -60.0, 0.0, -12.0 },
        { "compRatio", 1.0, 20.0, 3.0 },
        { "agcTarget", -30.0, 0.0, -16.0 },
        { "limCeiling", -12.0, 0.0, -1.0 },
    } };
    /** Every band's range is -eqRangeDb to +eqRangeDb. */
    static constexpr double eqRangeDb = 15.0;
    /** The step of every knob and band. */
    static constexpr double controlStep = 0.1;
    /** The presets' names, row = preset ID - 1 ("CUSTOM" is not a preset). */
    static constexpr std::array<const char*, numPresets> presetNames { "FM RADIO", "INTERNET RADIO", "DAB",
                                                                       "SPEECH",   "VOICE",          "MUSIC",
                                                                       "STUDIO",   "BROADCAST",      "LIGHT",
                                                                       "HEAVY" };

    /** One preset: the seven knobs (input gain, expander threshold and ratio, compressor
        threshold and ratio, AGC target, limiter ceiling) and the ten band gains. */
    using PresetValues = std::array<float, numKnobs + numBands>;
    /** The presets, row = preset ID - 1. */
    static const std::array<PresetValues, numPresets> presetTable;

    /** Stored defaults of the panel weights, as 32-bit floats. */
    static constexpr std::array<float, numPanels> defaultPanelWeights {
        0.8450049757957458f, 1.4366669654846191f, 1.4810559749603271f,
        0.8781819939613342f, 0.8560330271720886f, 5.378055095672607f
    };
    /** Stored defaults of the band gains, in dB. */
    static constexpr std::array<float, numBands> defaultEqGains { 2, 3, 2, 0, -1, 1, 2, 3, 4, 2 };

    /** Builds the surface, restores the stored state and starts the audio. With a non-null
        `externalChain` the controls and meters work on that chain instead of the engine's own;
        the engine is still started. */
    explicit MainComponent (ProcessingChain* externalChain);

    /** Saves at once, stops the audio and tears down. */
    ~MainComponent() override;

    /** The chain the controls drive and the meters read. */
    ProcessingChain& activeChain() noexcept;

    /** Sets the seventeen controls from the preset's row; IDs outside 1 to 10 change nothing. */
    void applyPreset (int presetId);

    /** Restores every control, the preset, the layout and the lock, then starts the audio. */
    void loadState();

    /** Writes every key of the state to the settings file. */
    void saveState();

    /** Arms a save 15 ticks ahead, re-arming it on every further call. */
    void scheduleSave();

    /** Flips the layout lock; locking also ends edit mode. Run from the tray menu. */
    void toggleLayoutLock();

    /** Draws one twelve-segment LED bar for a level in dBFS, shifted by the meter sensitivity. */
    void drawLedBar (juce::Graphics& g, juce::Rectangle<int> bar, float levelDb) const;

    /** How many of a bar's segments a level in dBFS lights, with the meter sensitivity. */
    int litSegmentsFor (float levelDb) const noexcept;

    /** The lit segments of metered panel `panel` (0 to 4) for the levels read last. */
    int litSegmentsOfPanel (int panel) const noexcept;

    /** The bar of metered panel `panel` (0 to 4): the right edge of the panel. */
    juce::Rectangle<int> getLedBarBounds (int panel) const noexcept;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // The parts of the surface, for the application's wiring and for tests.
    AudioEngine& getEngine() noexcept { return engine; }
    bool isSavePending() const noexcept { return savePending; }
    const std::array<juce::Rectangle<int>, numPanels>& getPanelBounds() const noexcept { return panelBounds; }
    const std::array<float, numPanels>& getPanelWeights() const noexcept { return panelWeights; }
    bool isLayoutLocked() const noexcept { return layoutLocked; }
    bool isEditing() const noexcept { return editLayoutButton.getToggleState(); }
    const std::array<float, ProcessingChain::numTaps>& getMeterLevels() const noexcept { return meterLevels; }

    /** The seven knobs in preset-column order. */
    std::array<juce::Slider*, numKnobs> getKnobs() noexcept;
    juce::Slider& getEqSlider (int band) noexcept { return eqSliders[static_cast<size_t> (band)]; }
    juce::ComboBox& getPresetBox() noexcept { return presetBox; }
    juce::ToggleButton& getBypassButton() noexcept { return bypassButton; }
    juce::ToggleButton& getEditLayoutButton() noexcept { return editLayoutButton; }
    juce::TextButton& getTrayButton() noexcept { return trayButton; }
    juce::TextButton& getSettingsButton() noexcept { return settingsButton; }
    AppTrayIcon* getTrayIcon() noexcept { return trayIcon.get(); }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::Label& getDisplayBox() noexcept { return displayBox; }

private:
    /** The control index used by the start-up guard: 0 to 6 the knobs, 7 to 16 the bands. */
    using ControlIndex = int;

    void setupKnob (juce::Slider& knob, juce::Label& caption, const juce::String& captionText,
                    const KnobRange& range, const juce::String& suffix, std::function<void (float)> setter);
    void controlChanged (ControlIndex index, const juce::Slider& control);
    /** The seven knobs, then the ten band sliders: the preset table's column order. */
    std::array<juce::Slider*, numKnobs + numBands> getPresetControls() noexcept;
    void rememberControlValues();
    static bool weightsAreUsable (const std::array<float, numPanels>& weights) noexcept;
    void openAudioSettings();
    /** Hides the main window (to the tray) and shows it again where it was. */
    void hideWindow();
    void showWindow();

    ProcessingChain* const externalChain;
    bool savePending = false;
    bool applyingPreset = false;
    int saveCountdown = 0;
    AudioEngine engine;
    SilverLookAndFeel silverLookAndFeel;
    juce::Label titleLabel, statusLabel, displayBox;
    juce::Slider inputGainKnob;
    juce::Label inputGainLabel;
    juce::ToggleButton bypassButton { "IN/OUT" };
    juce::TextButton settingsButton { "SETTINGS" }, trayButton { "TO TRAY" }, aboutButton { "ABOUT" };
    juce::ToggleButton editLayoutButton { "EDIT LAYOUT" };
    bool layoutLocked = false;
    int dragIndex = -1;
    float dragStartLeft = 0.0f, dragStartRight = 0.0f;
    int dragStartX = 0;
    std::array<float, numPanels> panelWeights { 1.0f, 1.625f, 1.625f, 1.0f, 1.0f, 4.625f };
    std::unique_ptr<AppTrayIcon> trayIcon;
    juce::Slider expThresholdKnob, expRatioKnob;
    juce::Label expThresholdLabel, expRatioLabel;
    juce::Slider compThresholdKnob, compRatioKnob;
    juce::Label compThresholdLabel, compRatioLabel;
    juce::Slider agcTargetKnob;
    juce::Label agcTargetLabel;
    juce::Slider limCeilingKnob;
    juce::Label limCeilingLabel;
    std::array<juce::Slider, numBands> eqSliders;
    std::array<juce::Label, numBands> eqLabels;
    const std::array<juce::String, numBands> eqBandNames { "31", "63", "125", "250", "500",
                                                           "1k", "2k", "4k",  "8k",  "16k" };
    juce::ComboBox presetBox;
    juce::Label presetLabel;
    std::array<juce::Rectangle<int>, numPanels> panelBounds {};
    std::array<float, ProcessingChain::numTaps> meterLevels { -100.0f, -100.0f, -100.0f, -100.0f, -100.0f };
    /** The lit segments each bar was last repainted for (-1: not yet). The meter tick repaints
        only bars whose picture changes, not the whole surface. */
    std::array<int, numMeteredPanels> litSegmentsShown { -1, -1, -1, -1, -1 };

    /** The value of each control when its change callback last ran, or when construction
        ended. A callback that finds the control still at that value reports no change by hand:
        that is what the controls' deferred notifications of start-up do, whenever they arrive,
        so they never switch the preset box to "CUSTOM". Comparing values rather than watching
        the clock means a late notification cannot be taken for a hand move, nor the reverse. */
    std::array<double, numKnobs + numBands> lastNotifiedValues {};
    /** Where the main window was when it was last hidden. */
    juce::Rectangle<int> hiddenWindowBounds;
    /** The audio settings dialog while it is open. */
    juce::Component::SafePointer<juce::DialogWindow> settingsDialog;
    /** The last seen bounds of the top-level window, for the bounds watch; empty until the
        first timer tick. */
    juce::String windowBoundsText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
