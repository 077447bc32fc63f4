/*
 * Builds the settings page for the true-peak limiter: a heading, an on/off toggle, a ceiling knob
 * with its caption, and a line giving the delay the stage adds. The constructor fills the controls
 * from the binding's values without notifying, so only later changes by the operator call
 * `onChange`, with the `outputTable` row index and the new value. The toggle reports 1.0 or 0.0.
 * `resized` stacks the heading, then a row holding the switch column and the knob column, then the
 * latency line. The destructor clears the look-and-feel that the constructor sets.
 */
#include "surface/OutputTab.h"

#include "surface/Palette.h"
#include "surface/SurfaceStyle.h"

namespace
{
constexpr int marginPx = 12;
constexpr int headingHeightPx = 24;
constexpr int switchWidthPx = 110;
constexpr int switchHeightPx = 24;
constexpr int knobColumnPx = 110;
constexpr int knobHeightPx = 80;
constexpr int captionHeightPx = 16;
constexpr int latencyRowHeightPx = 20;
} // namespace

// Only `onChange` is moved out of the binding, so `binding.values` and the latency fields can
// still be read below.
OutputTab::OutputTab (Binding binding) : onChange (std::move (binding.onChange))
{
    heading.setText ("True-peak limiter after the chain: the output stays at or below the ceiling",
                     juce::dontSendNotification);
    heading.setFont (juce::Font (14.0f, juce::Font::bold));
    addAndMakeVisible (heading);

    const auto& switchSpec = parameters::outputTable[parameters::truePeakEnabled];
    enableSwitch.setButtonText (switchSpec.caption);
    // Any stored value of 0.5 or more shows as on, so 0.7 reads as on and 0.3 as off.
    enableSwitch.setToggleState (binding.values[parameters::truePeakEnabled] >= 0.5,
                                 juce::dontSendNotification);
    enableSwitch.onClick = [this]
    {
        if (onChange != nullptr)
            onChange (parameters::truePeakEnabled, enableSwitch.getToggleState() ? 1.0 : 0.0);
    };
    addAndMakeVisible (enableSwitch);

    const auto& spec = parameters::outputTable[parameters::truePeakCeiling];
    ceilingKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    ceilingKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, false,
                                 surfacestyle::valueBoxWidth (spec, surfacestyle::knobBoxWidthPx),
                                 surfacestyle::valueBoxHeightPx);
    ceilingKnob.setRange (spec.minimum, spec.maximum, spec.step);
    ceilingKnob.setTextValueSuffix (spec.unit);
    ceilingKnob.setNumDecimalPlacesToDisplay (1);
    // Set after `setRange`, so a stored value outside the range or between steps is clamped and
    // snapped to the knob's range. The callback is not assigned yet, so nothing is reported.
    ceilingKnob.setValue (binding.values[parameters::truePeakCeiling], juce::dontSendNotification);
    ceilingKnob.onValueChange = [this]
    {
        if (onChange != nullptr)
            onChange (parameters::truePeakCeiling, ceilingKnob.getValue());
    };
    addAndMakeVisible (ceilingKnob);

    surfacestyle::styleCaption (ceilingCaption, spec.caption);
    ceilingCaption.setColour (juce::Label::textColourId, juce::Colour (palette::argb::black));
    addAndMakeVisible (ceilingCaption);

    latency.setText (latencyText (binding.latencySamples, binding.sampleRate), juce::dontSendNotification);
    latency.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (latency);

    // The controls as on the surface; after the children are in, so they take it. The switch's
    // box and tick dark, as they stand on the settings window's light panel.
    setLookAndFeel (&silverLookAndFeel);
    enableSwitch.setColour (juce::ToggleButton::textColourId, juce::Colour (palette::argb::black));
    enableSwitch.setColour (juce::ToggleButton::tickColourId, juce::Colour (palette::argb::black));
    enableSwitch.setColour (juce::ToggleButton::tickDisabledColourId,
                            juce::Colour (palette::argb::darkControl));
}

// Clears the pointer before the `silverLookAndFeel` member is destroyed, so no component is left
// referring to it.
OutputTab::~OutputTab() { setLookAndFeel (nullptr); }

juce::String OutputTab::latencyText (int samples, double sampleRate)
{
    // With no running device both values are 0, and this fixed line avoids dividing by a zero
    // rate.
    if (samples <= 0 || sampleRate <= 0.0)
        return "Delay while on: under 2 ms";

    // For example, 96 samples at 48000 Hz give "96 samples (2.00 ms at 48.0 kHz)": 1000 × 96 /
    // 48000 = 2.00.
    return "Delay while on: " + juce::String (samples) + " samples (" +
           juce::String (1000.0 * samples / sampleRate, 2) + " ms at " +
           juce::String (sampleRate / 1000.0, 1) + " kHz)";
}

void OutputTab::resized()
{
    auto area = getLocalBounds().reduced (marginPx);
    heading.setBounds (area.removeFromTop (headingHeightPx));
    area.removeFromTop (marginPx);

    auto row = area.removeFromTop (knobHeightPx + captionHeightPx);
    // Each column is capped at what is left of the row, so on a narrow tab the knob column shrinks
    // or gets nothing. The switch is centred vertically in the taller row.
    auto switchColumn = row.removeFromLeft (std::min (switchWidthPx, row.getWidth()));
    enableSwitch.setBounds (switchColumn.withSizeKeepingCentre (
        switchColumn.getWidth(), std::min (switchHeightPx, switchColumn.getHeight())));
    auto knobColumn = row.removeFromLeft (std::min (knobColumnPx, row.getWidth()));
    // The knob takes the top 80 px of its column, and the caption gets the remaining 16 px below
    // it.
    ceilingKnob.setBounds (knobColumn.removeFromTop (knobHeightPx));
    ceilingCaption.setBounds (knobColumn);

    area.removeFromTop (marginPx);
    latency.setBounds (area.removeFromTop (latencyRowHeightPx));
}
