#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/**
    What an operator types into a value box, read as a number.

    A comma counts as the decimal separator as well as a point (a Czech keyboard's keypad types
    a comma), the unit may be typed or left out, a leading plus is allowed. Text that is not a
    number (letters, two separators, nothing) is not read at all: the value stays as it was,
    never turning into some other number. Message thread.
*/
struct ValueBoxText final
{
    /** The number in `typed`, with `unit` (the box's suffix, such as " dB" or ":1") allowed
        after it in any case and spacing; nothing when it is not a number. */
    static std::optional<double> parse (const juce::String& typed, const juce::String& unit);

    /** Makes `slider`'s value box read typed text with `parse`; text that is not a number
        leaves the value as it is. */
    static void install (juce::Slider& slider);
};
