#pragma once

#include "audio/Parameters.h"
#include "surface/SilverLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

/** Sizes, fonts and layout helpers that the surface's panels and top strip share. Message thread. */
namespace surfacestyle
{
constexpr int knobBoxWidthPx = 45;
constexpr int bandBoxWidthPx = 32;
constexpr int valueBoxHeightPx = 14;
constexpr float captionFontHeight = 10.0f;
constexpr int captionBorderPx = 1;

/** The value box's text of `value` for the parameter row `spec`, as the slider shows it. */
inline juce::String valueText (const parameters::Spec& spec, double value)
{
    return juce::String (value, 1) + spec.unit;
}

/** The wider of the texts at the two ends of the range: with one decimal and figures of equal
    width, no value in between is wider. */
inline juce::String longestValueText (const parameters::Spec& spec)
{
    const auto font = SilverLookAndFeel::getValueBoxFont();
    const auto low = valueText (spec, spec.minimum);
    const auto high = valueText (spec, spec.maximum);
    return font.getStringWidthFloat (low) >= font.getStringWidthFloat (high) ? low : high;
}

/** The width a value box needs to show the row's longest value whole. */
inline int valueBoxNeed (const parameters::Spec& spec)
{
    const auto textWidth = SilverLookAndFeel::getValueBoxFont().getStringWidthFloat (longestValueText (spec));
    return static_cast<int> (std::ceil (textWidth)) + 2 * SilverLookAndFeel::valueBoxBorderPx;
}

/** A value box as wide as `usualWidthPx`, or wider where the row's longest value needs it
    (a slider narrower than its box cuts the box to its own width). */
inline int valueBoxWidth (const parameters::Spec& spec, int usualWidthPx)
{
    return std::max (usualWidthPx, valueBoxNeed (spec));
}

/** The width `label` needs to show `text` whole: the text in the font the label draws with,
    and the label's border. */
inline int labelWidthFor (const juce::Label& label, const juce::String& text)
{
    const auto font = label.getLookAndFeel().getLabelFont (const_cast<juce::Label&> (label));
    return static_cast<int> (std::ceil (font.getStringWidthFloat (text))) +
           label.getBorderSize().getLeftAndRight();
}

/** The width a caption needs to show its text whole. */
inline int captionWidth (const juce::String& text)
{
    return static_cast<int> (
               std::ceil (juce::Font (captionFontHeight, juce::Font::plain).getStringWidthFloat (text))) +
           2 * captionBorderPx;
}

/** Takes up to `amount` pixels from the left of `area`, never more than it has. */
inline juce::Rectangle<int> takeLeft (juce::Rectangle<int>& area, int amount)
{
    return area.removeFromLeft (std::clamp (amount, 0, area.getWidth()));
}

/** Takes up to `amount` pixels from the right of `area`, never more than it has. */
inline juce::Rectangle<int> takeRight (juce::Rectangle<int>& area, int amount)
{
    return area.removeFromRight (std::clamp (amount, 0, area.getWidth()));
}

/** A small centred caption under a control, in the look-and-feel's label colour. */
inline void styleCaption (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (juce::Font (captionFontHeight, juce::Font::plain));
    label.setBorderSize (juce::BorderSize<int> (captionBorderPx));
}
} // namespace surfacestyle
