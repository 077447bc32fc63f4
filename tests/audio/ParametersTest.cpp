#include "audio/Parameters.h"
#include "audio/ProcessingChain.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

TEST (Parameters, EveryValueOfTheTableLiesInItsRowsRange)
{
    std::set<std::string> keys;

    for (const auto& spec : parameters::table)
    {
        SCOPED_TRACE (spec.key);
        EXPECT_TRUE (keys.insert (spec.key).second) << "keys are unique";
        EXPECT_LT (spec.minimum, spec.maximum);
        EXPECT_GE (spec.firstStartValue, spec.minimum);
        EXPECT_LE (spec.firstStartValue, spec.maximum);
        EXPECT_EQ (parameters::constrain (*parameters::findKey (spec.key), spec.firstStartValue),
                   spec.firstStartValue);
    }

    for (const auto& preset : parameters::presets)
        for (size_t i = 0; i < parameters::numParameters; ++i)
        {
            SCOPED_TRACE (std::string (preset.name) + " " + parameters::table[i].key);
            // As the chain gets it: the control's value, narrowed to float.
            EXPECT_EQ (static_cast<float> (parameters::constrain (i, static_cast<double> (preset.values[i]))),
                       preset.values[i])
                << "a preset value the controls can show";
        }
}

// Each row reaches the setter of its own stage: checked field by field on what the chain
// reports, so that a row wired to a neighbour's setter shows.
TEST (Parameters, ApplyHandsEveryRowToItsSetter)
{
    for (const auto& preset : parameters::presets)
    {
        SCOPED_TRACE (preset.name);
        ProcessingChain chain;
        parameters::apply (chain, preset.values, true);

        const auto& v = preset.values;
        const auto p = chain.getParameters();
        EXPECT_EQ (p.inputGainDb, v[parameters::inputGain]);
        EXPECT_EQ (p.expThresholdDb, v[parameters::expThreshold]);
        EXPECT_EQ (p.expRatio, v[parameters::expRatio]);
        EXPECT_EQ (p.compThresholdDb, v[parameters::compThreshold]);
        EXPECT_EQ (p.compRatio, v[parameters::compRatio]);
        EXPECT_EQ (p.agcTargetDb, v[parameters::agcTarget]);
        EXPECT_EQ (p.limCeilingDb, v[parameters::limCeiling]);
        EXPECT_TRUE (p.bypassed);

        for (size_t band = 0; band < parameters::numBands; ++band)
            EXPECT_EQ (chain.getEqGain (static_cast<int> (band)), v[parameters::bandIndex (band)]) << band;
    }
}

TEST (Parameters, AFreshChainStartsAtTheFirstStartValues)
{
    const ProcessingChain chain;
    const auto p = chain.getParameters();
    EXPECT_EQ (p.inputGainDb, parameters::firstStartValue (parameters::inputGain));
    EXPECT_EQ (p.expThresholdDb, parameters::firstStartValue (parameters::expThreshold));
    EXPECT_EQ (p.expRatio, parameters::firstStartValue (parameters::expRatio));
    EXPECT_EQ (p.compThresholdDb, parameters::firstStartValue (parameters::compThreshold));
    EXPECT_EQ (p.compRatio, parameters::firstStartValue (parameters::compRatio));
    EXPECT_EQ (p.agcTargetDb, parameters::firstStartValue (parameters::agcTarget));
    EXPECT_EQ (p.limCeilingDb, parameters::firstStartValue (parameters::limCeiling));
    EXPECT_EQ (p.bypassed, parameters::bypassFirstStart);
}

TEST (Parameters, KeysAndPresetsAreFoundByName)
{
    EXPECT_EQ (parameters::findKey ("compRatio"), parameters::compRatio);
    EXPECT_EQ (parameters::findKey ("eq9"), parameters::bandIndex (9));
    EXPECT_FALSE (parameters::findKey ("bypass").has_value()) << "a flag, not a row";
    EXPECT_FALSE (parameters::findKey ("").has_value());

    ASSERT_NE (parameters::findPreset ("internet radio"), nullptr);
    EXPECT_STREQ (parameters::findPreset ("internet radio")->name, "INTERNET RADIO");
    EXPECT_EQ (parameters::findPreset ("CUSTOM"), nullptr);
}

// What a caller that does not check its numbers (a settings text, a remote command) could hand
// over: every row comes back inside its range, so the chain's setters, which take values as
// they come, never see a NaN or an infinity through it.
TEST (Parameters, ConstrainKeepsNonFiniteValuesOutOfEveryRow)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    for (size_t i = 0; i < parameters::numParameters; ++i)
    {
        const auto& spec = parameters::table[i];
        SCOPED_TRACE (spec.key);
        EXPECT_EQ (parameters::constrain (i, nan), spec.firstStartValue);
        EXPECT_EQ (parameters::constrain (i, inf), spec.maximum);
        EXPECT_EQ (parameters::constrain (i, -inf), spec.minimum);
        EXPECT_EQ (parameters::constrain (i, 1.0e300), spec.maximum);
        EXPECT_EQ (parameters::constrain (i, -1.0e300), spec.minimum);
    }
}
