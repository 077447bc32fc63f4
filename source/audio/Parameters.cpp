/*
 * Finds parameter rows by key and presets by name, keeps values within a row's range and step, and
 * passes values on to the processing chain's setters. The key lookups scan their tables in order
 * and return the first match, or nothing if there is none. `apply` picks a setter by row index:
 * each of the seven knob rows has its own setter, and every later row goes to the equaliser as a
 * band.
 */
#include "audio/Parameters.h"

#include "audio/ProcessingChain.h"

#include <cmath>

namespace parameters
{
std::optional<std::size_t> findKey (std::string_view key) noexcept
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (key == table[i].key)
            return i;

    return std::nullopt;
}

std::optional<std::size_t> findOutputKey (std::string_view key) noexcept
{
    for (std::size_t i = 0; i < outputTable.size(); ++i)
        if (key == outputTable[i].key)
            return i;

    return std::nullopt;
}

const Preset* findPreset (std::string_view name) noexcept
{
    // The length is passed explicitly, so a view without a terminating null is read correctly.
    const auto wanted = juce::String (juce::CharPointer_UTF8 (name.data()), name.size());

    for (const auto& preset : presets)
        if (wanted.equalsIgnoreCase (preset.name))
            return &preset;

    return nullptr;
}

double constrain (std::size_t index, double value) noexcept
{
    // As for every other row: a NaN would pass the range's clamp untouched and reach the chain,
    // whose setters take values as they come.
    return constrain (table[index], value);
}

double constrain (const Spec& spec, double value) noexcept
{
    if (std::isnan (value))
        return spec.firstStartValue;

    // Clamps, then rounds to the step counted from the minimum: 3.14 on the expander ratio row
    // gives 1 + round(2.14 / 0.1) * 0.1, about 3.1.
    return juce::NormalisableRange<double> (spec.minimum, spec.maximum, spec.step).snapToLegalValue (value);
}

void apply (ProcessingChain& chain, std::size_t index, float value)
{
    switch (index)
    {
        case inputGain:
            chain.setInputGain (value);
            break;
        case expThreshold:
            chain.setExpThreshold (value);
            break;
        case expRatio:
            chain.setExpRatio (value);
            break;
        case compThreshold:
            chain.setCompThreshold (value);
            break;
        case compRatio:
            chain.setCompRatio (value);
            break;
        case agcTarget:
            chain.setAgcTarget (value);
            break;
        case limCeiling:
            chain.setLimCeiling (value);
            break;
        default:
            // Band rows map to band = index - firstBand, so row 9 becomes band 2 (125 Hz); an
            // index at or past numParameters is ignored.
            if (index < numParameters)
                chain.setEqGain (static_cast<int> (index - firstBand), value);
            break;
    }
}

void applyOutput (ProcessingChain& chain, std::size_t index, double value)
{
    // Any value of 0.5 or more counts as on, so a value between the step's 0 and 1 still resolves.
    if (index == truePeakEnabled)
        chain.setTruePeakEnabled (value >= 0.5);
    else if (index == truePeakCeiling)
        chain.setTruePeakCeiling (static_cast<float> (value));
}

void apply (ProcessingChain& chain, const Values& values, bool bypass)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        apply (chain, i, values[i]);

    chain.setBypass (bypass);
}
} // namespace parameters
