#pragma once

#include "surface/AboutTab.h"
#include "surface/AlarmTab.h"
#include "surface/OutputTab.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

/**
    The content of the audio settings dialog: the rack face with a light inner panel, the tabs
    "AUDIO HARDWARE" (the device selector, live on the engine's device manager), "ALARM" (the
    silence alarm's settings), "OUTPUT" (the true-peak limiter after the chain) and "ABOUT", and
    a "Save and Close" button. Its destructor runs the close callback, so every way of closing
    the dialog reports it the same way. Message thread.
*/
class SettingsWrapper final : public juce::Component
{
public:
    /** The settings window's look: LookAndFeel_V4 with black labels and tab texts, and dark
        combo boxes and buttons with white text. */
    class SettingsLAF final : public juce::LookAndFeel_V4
    {
    public:
        SettingsLAF();
        ~SettingsLAF() override;
    };

    static constexpr int initialWidth = 700;
    static constexpr int initialHeight = 500;

    SettingsWrapper (juce::AudioDeviceManager& deviceManager, bool showAudioTab,
                     std::function<void()> onClose, AlarmTab::Binding alarm = {},
                     OutputTab::Binding output = {});
    ~SettingsWrapper() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The device selector, or null when the audio page is left out. */
    juce::AudioDeviceSelectorComponent* getDeviceSelector() const noexcept { return deviceSelector.get(); }
    juce::TabbedComponent& getTabs() noexcept { return tabs; }
    AlarmTab& getAlarmTab() noexcept { return *alarmTab; }
    OutputTab& getOutputTab() noexcept { return *outputTab; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }

private:
    std::function<void()> onClose;
    SettingsLAF laf;
    std::unique_ptr<juce::AudioDeviceSelectorComponent> deviceSelector;
    std::unique_ptr<AlarmTab> alarmTab;
    std::unique_ptr<OutputTab> outputTab;
    std::unique_ptr<AboutTab> aboutTab;
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    juce::TextButton saveButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWrapper)
};

/** Opens the audio settings dialog on the engine's device manager, modal, and returns at once;
    the dialog deletes itself when closed, and `onClose` runs then. Returns the dialog, so that
    an owner that goes away first (the main surface at quit) can close it before the engine. */
juce::DialogWindow* openAudioSettings (juce::AudioDeviceManager& deviceManager, bool showAudioTab,
                                       std::function<void()> onClose, AlarmTab::Binding alarm = {},
                                       OutputTab::Binding output = {});
