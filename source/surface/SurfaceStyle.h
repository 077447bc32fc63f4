#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

/** Sizes, fonts and layout helpers that the surface's panels and top strip share. Message thread. */
namespace surfacestyle
{
constexpr int knobBoxWidthPx = 45;
constexpr int bandBoxWidthPx = 32;
constexpr int valueBoxHeightPx = 14;
constexpr float captionFontHeight = 10.0f;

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
}
} // namespace surfacestyle
