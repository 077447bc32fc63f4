#pragma once

#include "audio/Parameters.h"
#include "surface/SilverLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/**
    The "OUTPUT" page of the settings window: the true-peak limiter after the chain, switched
    on and off with a toggle and its ceiling turned with a knob, both in the surface's style,
    and the delay it adds while on.

    Each change reports the new value through the binding at once (the surface keeps it, hands
    it to the chain and saves it). Message thread.
*/
class OutputTab final : public juce::Component
{
public:
    struct Binding
    {
        /** In the row order of `parameters::outputTable`. */
        std::array<double, parameters::numOutputSettings> values {
            parameters::outputTable[parameters::truePeakEnabled].firstStartValue,
            parameters::outputTable[parameters::truePeakCeiling].firstStartValue
        };
        std::function<void (size_t index, double value)> onChange;
        /** The stage's delay when on, in frames, and the rate it is counted at; 0 when no
            device runs. */
        int latencySamples = 0;
        double sampleRate = 0.0;
    };

    explicit OutputTab (Binding binding);
    ~OutputTab() override;

    void resized() override;

    juce::ToggleButton& getSwitch() noexcept { return enableSwitch; }
    juce::Slider& getCeilingKnob() noexcept { return ceilingKnob; }
    juce::Label& getLatencyLabel() noexcept { return latency; }

    /** The latency line for a delay of `samples` frames at `sampleRate`. */
    static juce::String latencyText (int samples, double sampleRate);

private:
    SilverLookAndFeel silverLookAndFeel;
    juce::ToggleButton enableSwitch;
    juce::Slider ceilingKnob;
    juce::Label heading, ceilingCaption, latency;
    std::function<void (size_t, double)> onChange;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputTab)
};
