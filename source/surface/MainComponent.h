#pragma once

#include "alarm/SilenceAlarm.h"
#include "audio/AudioEngine.h"
#include "audio/TapFreshness.h"
#include "settings/SettingsStore.h"
#include "surface/EqualiserPanel.h"
#include "surface/KnobPanel.h"
#include "surface/SilverLookAndFeel.h"
#include "surface/TopStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/**
    The control surface: the content of the main window. It places the top strip and the six
    panels, wires every control to its setter of the chain it is given, restores every control,
    the preset, the layout and its lock from the settings and saves them there, and moves the
    LED bars and the status line 30 times a second.

    It owns none of what it works on: the application hands it the chain the controls drive,
    the engine whose status and device it shows, and the settings store (see App).

    Split over units: this one builds the surface and wires the controls; MainComponentState
    restores and saves, MainComponentPresets applies presets, MainComponentLayout places the
    panels and lets the operator drag their dividers. Message thread only.
*/
class MainComponent final : public juce::Component, public juce::Timer
{
public:
    static constexpr int initialWidth = 1111;
    static constexpr int initialHeight = 175;
    static constexpr int timerHz = 30;
    /** Timer ticks from the last change to the save: about half a second. */
    static constexpr int saveDelayTicks = 15;

    /** Panels in their order on the surface and in the settings keys "flex0" to "flex5":
        INPUT, EXPANDER, COMPRESSOR, AUTO GAIN, LIMITER, 10-BAND EQ. The first five have an LED
        bar. */
    static constexpr int numPanels = 6;
    static constexpr int numMeteredPanels = 5;
    /** The smallest weight a divider drag may leave either neighbour. */
    static constexpr float smallestDragWeight = 0.3f;
    static constexpr int numBands = static_cast<int> (parameters::numBands);
    static constexpr int numKnobs = static_cast<int> (parameters::numKnobs);
    static constexpr int numPresets = static_cast<int> (parameters::numPresets);
    static constexpr int customPresetId = EqualiserPanel::customPresetId;

    /** Stored defaults of the panel weights, as 32-bit floats. */
    static constexpr std::array<float, numPanels> defaultPanelWeights {
        0.8450049757957458f, 1.4366669654846191f, 1.4810559749603271f,
        0.8781819939613342f, 0.8560330271720886f, 5.378055095672607f
    };

    /** Builds the surface and restores the stored state: the controls, then the chain through
        their (deferred) change notifications. Starts no audio: the engine's owner does. When
        `chain` is not the engine's own, the audio settings window leaves out its audio page. */
    MainComponent (ProcessingChain& chain, AudioEngine& engine, SettingsStore& settings);

    /** Saves at once and tears down. */
    ~MainComponent() override;

    /** The chain the controls drive and the meters read. */
    ProcessingChain& activeChain() noexcept { return chain; }

    /** Sets the seventeen controls from the preset's row; IDs outside 1 to 10 change nothing. */
    void applyPreset (int presetId);

    /** Restores every control, the preset, the layout, the lock and the meter sensitivity. */
    void loadState();

    /** Writes every key of the state to the settings file. When that fails, the status line
        reads `notSavedPrefix` and why, and the save is tried again every `saveRetryTicks`
        (and at the next change) until it succeeds. */
    void saveState();
    static constexpr const char* notSavedPrefix = "Settings not saved: ";
    static constexpr int saveRetryTicks = 5 * timerHz;
    /** Why the last save failed, after `notSavedPrefix`; empty when it succeeded. */
    const juce::String& getSaveError() const noexcept { return saveError; }

    /** When the settings file could not be read as the run started, the surface shows the
        first-start values, saves nothing in this run and the status line reads
        `notReadablePrefix` and why (after a notice, a failed save, a device error and the
        silence alarm, which matter more at the moment they stand). */
    static constexpr const char* notReadablePrefix = "Settings not readable: ";

    /** Arms a save 15 ticks ahead, re-arming it on every further call. */
    void scheduleSave();

    /** Shows `text` in the status line for a while (about ten seconds) instead of the engine's
        status, which then returns. */
    void showNotice (const juce::String& text);
    static constexpr int noticeTicks = 10 * timerHz;

    /** Flips the layout lock; locking also ends edit mode. Run from the tray menu. */
    void toggleLayoutLock();

    /** Runs when the operator presses TO TRAY; nothing happens while it is empty. */
    std::function<void()> onHideToTray;

    /** Runs when the silence alarm's line changes (each second while it stands), with the line,
        or an empty text when the alarm ends. */
    std::function<void (const juce::String&)> onAlarmChanged;

    /** The silence alarm's settings (row order of `parameters::alarmTable`), as restored and
        clamped. */
    const std::array<double, parameters::numAlarmSettings>& getAlarmSettings() const noexcept
    {
        return alarmSettings;
    }
    /** Sets one, clamped to its row, and arms a save. */
    void setAlarmSetting (size_t index, double value);
    const SilenceAlarm& getSilenceAlarm() const noexcept { return silenceAlarm; }

    /** The output stage's settings (row order of `parameters::outputTable`), as restored and
        clamped, and handed to the chain. */
    const std::array<double, parameters::numOutputSettings>& getOutputSettings() const noexcept
    {
        return outputSettings;
    }
    /** Sets one, clamped to its row, hands it to the chain and arms a save. */
    void setOutputSetting (size_t index, double value);

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // The parts of the surface, for the application's wiring and for tests.
    bool isSavePending() const noexcept { return savePending; }
    /** The panels' frames, in this component. */
    const std::array<juce::Rectangle<int>, numPanels>& getPanelBounds() const noexcept { return panelBounds; }
    const std::array<float, numPanels>& getPanelWeights() const noexcept { return panelWeights; }
    bool isLayoutLocked() const noexcept { return layoutLocked; }
    bool isEditing() const noexcept { return topStrip.getEditLayoutButton().getToggleState(); }
    const std::array<float, ProcessingChain::numTaps>& getMeterLevels() const noexcept { return meterLevels; }
    /** The settings value "meterSensitivity" in dB as restored (0 when missing or not finite). */
    float getMeterSensitivity() const noexcept { return meterSensitivity; }

    /** The seven knobs in preset-column order. */
    std::array<juce::Slider*, numKnobs> getKnobs() noexcept;
    juce::Slider& getEqSlider (int band) noexcept { return equaliserPanel.getBandSlider (band); }
    juce::ComboBox& getPresetBox() noexcept { return equaliserPanel.getPresetBox(); }
    juce::ToggleButton& getBypassButton() noexcept { return *inputPanel.getBypassButton(); }
    juce::ToggleButton& getEditLayoutButton() noexcept { return topStrip.getEditLayoutButton(); }
    juce::TextButton& getTrayButton() noexcept { return topStrip.getTrayButton(); }
    juce::TextButton& getSettingsButton() noexcept { return topStrip.getSettingsButton(); }
    juce::TextButton& getAboutButton() noexcept { return topStrip.getAboutButton(); }
    juce::Label& getPresetLabel() noexcept { return equaliserPanel.getPresetLabel(); }
    juce::Label& getBandLabel (int band) noexcept { return equaliserPanel.getBandLabel (band); }
    /** The knob panels in order (INPUT, EXPANDER, COMPRESSOR, AUTO GAIN, LIMITER). */
    std::array<KnobPanel*, numMeteredPanels> getKnobPanels() noexcept;
    juce::Label& getTitleLabel() noexcept { return topStrip.getTitleLabel(); }
    juce::Label& getStatusLabel() noexcept { return topStrip.getStatusLabel(); }
    juce::Label& getDisplayBox() noexcept { return topStrip.getDisplayBox(); }
    /** The LED bar of metered panel `panel` (0 to 4). */
    LedMeter& getMeter (int panel) noexcept;

private:
    /** The seven knobs, then the ten band sliders: the parameter table's order. */
    std::array<juce::Slider*, parameters::numParameters> getParameterControls() noexcept;
    std::array<RackPanel*, numPanels> getPanels() noexcept;
    std::array<const RackPanel*, numPanels> getPanels() const noexcept;
    /** The panels' widths in a row `rowWidth` wide: by weight, but none narrower than its
        controls need while the row has the room. */
    std::array<int, numPanels> panelWidths (int rowWidth) const;
    void controlChanged (size_t index, const juce::Slider& control);
    void rememberControlValues();
    static bool weightsAreUsable (const std::array<float, numPanels>& weights) noexcept;
    void openAudioSettings();
    void applyAlarmSettings();
    void applyOutputSettings();

    ProcessingChain& chain;
    AudioEngine& engine;
    SettingsStore& settings;

    bool savePending = false;
    bool applyingPreset = false;
    int saveCountdown = 0;
    bool layoutLocked = false;
    juce::String notice;
    int noticeTicksLeft = 0;
    juce::String saveError;
    int saveRetryCountdown = 0;
    std::array<double, parameters::numAlarmSettings> alarmSettings {};
    std::array<double, parameters::numOutputSettings> outputSettings {};
    SilenceAlarm silenceAlarm;
    juce::String alarmText;
    float meterSensitivity = 0.0f;

    SilverLookAndFeel silverLookAndFeel;
    TopStrip topStrip;
    KnobPanel inputPanel { "INPUT", { parameters::inputGain }, true };
    KnobPanel expanderPanel { "EXPANDER", { parameters::expThreshold, parameters::expRatio }, false };
    KnobPanel compressorPanel { "COMPRESSOR", { parameters::compThreshold, parameters::compRatio }, false };
    KnobPanel agcPanel { "AUTO GAIN", { parameters::agcTarget }, false };
    KnobPanel limiterPanel { "LIMITER", { parameters::limCeiling }, false };
    EqualiserPanel equaliserPanel;

    int dragIndex = -1;
    float dragStartLeft = 0.0f, dragStartRight = 0.0f;
    int dragStartX = 0;
    std::array<float, numPanels> panelWeights { 1.0f, 1.625f, 1.625f, 1.0f, 1.0f, 4.625f };
    std::array<juce::Rectangle<int>, numPanels> panelBounds {};
    std::array<float, ProcessingChain::numTaps> meterLevels { -100.0f, -100.0f, -100.0f, -100.0f, -100.0f };
    TapFreshness tapFreshness;

    /** The value of each control when its change callback last ran, or when construction
        ended. A callback that finds the control still at that value reports no change by hand:
        that is what the controls' deferred notifications of start-up do, whenever they arrive,
        so they never switch the preset box to "CUSTOM". Comparing values rather than watching
        the clock means a late notification cannot be taken for a hand move, nor the reverse. */
    std::array<double, parameters::numParameters> lastNotifiedValues {};
    /** Shows the tooltips of the surface's controls (the status line's whole text). */
    juce::TooltipWindow tooltipWindow;
    /** The audio settings dialog while it is open. */
    juce::Component::SafePointer<juce::DialogWindow> settingsDialog;
    /** The last seen bounds of the top-level window, for the bounds watch; empty until the
        first timer tick. */
    juce::String windowBoundsText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
