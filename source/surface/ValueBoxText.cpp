/*
 * Reads text typed into a value box as a number: `parse` trims it, drops an optional trailing unit
 * and a leading plus, and then accepts only digits with at most one point or comma. `install` puts
 * `parse` into a slider, where unreadable text gives back the slider's current value.
 */
#include "surface/ValueBoxText.h"

std::optional<double> ValueBoxText::parse (const juce::String& typed, const juce::String& unit)
{
    auto text = typed.trim();
    const auto bareUnit = unit.trim();

    // For example, "-3,5 dB" with unit " dB" loses "dB" and the space before it, leaving "-3,5",
    // which is read as -3.5.
    if (bareUnit.isNotEmpty() && text.endsWithIgnoreCase (bareUnit))
        text = text.dropLastCharacters (bareUnit.length()).trimEnd();

    if (text.startsWithChar ('+'))
        text = text.substring (1);

    const auto negative = text.startsWithChar ('-');
    const auto digits = negative ? text.substring (1) : text;

    // Digits with at most one separator, a point or a comma, and at least one digit.
    int separators = 0, numerals = 0;

    for (const auto c : digits)
    {
        if (c == '.' || c == ',')
            ++separators;
        else if (juce::CharacterFunctions::isDigit (c))
            ++numerals;
        else
            return std::nullopt;
    }

    if (separators > 1 || numerals == 0)
        return std::nullopt;

    const auto value = digits.replaceCharacter (',', '.').getDoubleValue();
    return negative ? -value : value;
}

void ValueBoxText::install (juce::Slider& slider)
{
    slider.valueFromTextFunction = [&slider] (const juce::String& text)
    { return parse (text, slider.getTextValueSuffix()).value_or (slider.getValue()); };
}
