#pragma once

#include "audio/Parameters.h"
#include "surface/SilverLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/**
    The "ALARM" page of the settings window: the silence alarm's threshold, silence time and
    recovery time as knobs in the surface's style, and where its log is written.

    Each turn reports the new value through the binding at once (the surface keeps it and saves
    it). Message thread.
*/
class AlarmTab final : public juce::Component
{
public:
    struct Binding
    {
        /** In the row order of `parameters::alarmTable`. */
        std::array<double, parameters::numAlarmSettings> values { parameters::alarmTable[0].firstStartValue,
                                                                  parameters::alarmTable[1].firstStartValue,
                                                                  parameters::alarmTable[2].firstStartValue };
        std::function<void (size_t index, double value)> onChange;
        juce::File logFile;
    };

    explicit AlarmTab (Binding binding);
    ~AlarmTab() override;

    void resized() override;

    juce::Slider& getKnob (size_t index) noexcept { return knobs[index]; }
    juce::Label& getLogPathLabel() noexcept { return logPath; }

private:
    SilverLookAndFeel silverLookAndFeel;
    std::array<juce::Slider, parameters::numAlarmSettings> knobs;
    std::array<juce::Label, parameters::numAlarmSettings> captions;
    juce::Label heading, logCaption, logPath;
    std::function<void (size_t, double)> onChange;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlarmTab)
};
