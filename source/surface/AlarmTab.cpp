/*
 * Builds the alarm page from parameters::alarmTable, with one rotary knob and caption per alarm
 * setting, a heading, and a row showing the log file's path. The binding's starting values fill
 * the knobs without notification, and each later change goes to the stored onChange callback along
 * with the knob's index. resized lays out the heading, one row of knob columns and the log row,
 * from top to bottom.
 */
#include "surface/AlarmTab.h"

#include "surface/Palette.h"
#include "surface/SurfaceStyle.h"
#include "surface/ValueBoxText.h"

namespace
{
constexpr int marginPx = 12;
constexpr int headingHeightPx = 24;
constexpr int knobColumnPx = 110;
constexpr int knobHeightPx = 80;
constexpr int captionHeightPx = 16;
constexpr int logRowHeightPx = 20;
} // namespace

AlarmTab::AlarmTab (Binding binding) : onChange (std::move (binding.onChange))
{
    heading.setText ("Silence alarm: input and output below the threshold for the silence time",
                     juce::dontSendNotification);
    heading.setFont (juce::Font (14.0f, juce::Font::bold));
    addAndMakeVisible (heading);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const auto& spec = parameters::alarmTable[i];
        auto& knob = knobs[i];
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false,
                              surfacestyle::valueBoxWidth (spec, surfacestyle::knobBoxWidthPx),
                              surfacestyle::valueBoxHeightPx);
        knob.setRange (spec.minimum, spec.maximum, spec.step);

        // The times span seconds to minutes: the usual ones get the first half of the turn.
        if (i == parameters::silenceTime)
            knob.setSkewFactorFromMidPoint (60.0);
        else if (i == parameters::silenceRecovery)
            knob.setSkewFactorFromMidPoint (10.0);
        knob.setTextValueSuffix (spec.unit);
        ValueBoxText::install (knob);
        // dontSendNotification keeps the starting values from being reported back through onChange
        // as if the user had turned the knobs.
        knob.setValue (binding.values[i], juce::dontSendNotification);
        knob.onValueChange = [this, i]
        {
            // The callback may be empty; i is the row in alarmTable, the same order that
            // Binding::values uses.
            if (onChange != nullptr)
                onChange (i, knobs[i].getValue());
        };
        addAndMakeVisible (knob);

        surfacestyle::styleCaption (captions[i], spec.caption);
        captions[i].setColour (juce::Label::textColourId, juce::Colour (palette::argb::black));
        addAndMakeVisible (captions[i]);
    }

    logCaption.setText ("Log:", juce::dontSendNotification);
    addAndMakeVisible (logCaption);
    logPath.setText (binding.logFile.getFullPathName(), juce::dontSendNotification);
    // A scale of 1.0 stops the label from squeezing the text, so a long path is cut short; the
    // tooltip carries it whole.
    logPath.setMinimumHorizontalScale (1.0f);
    logPath.setTooltip (binding.logFile.getFullPathName());
    addAndMakeVisible (logPath);

    // The knobs as on the surface; after the children are in, so they take it.
    setLookAndFeel (&silverLookAndFeel);
}

// The look-and-feel is a member destroyed along with this component, so it is detached first.
AlarmTab::~AlarmTab() { setLookAndFeel (nullptr); }

void AlarmTab::resized()
{
    auto area = getLocalBounds().reduced (marginPx);
    heading.setBounds (area.removeFromTop (headingHeightPx));
    area.removeFromTop (marginPx);

    auto row = area.removeFromTop (knobHeightPx + captionHeightPx);
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        // Columns are 110 px wide until the row runs out; in a narrow window the last knobs get
        // whatever width remains, down to 0.
        auto column = row.removeFromLeft (std::min (knobColumnPx, row.getWidth()));
        knobs[i].setBounds (column.removeFromTop (knobHeightPx));
        captions[i].setBounds (column);
    }

    area.removeFromTop (marginPx);
    auto logRow = area.removeFromTop (logRowHeightPx);
    logCaption.setBounds (logRow.removeFromLeft (40));
    logPath.setBounds (logRow);
}
