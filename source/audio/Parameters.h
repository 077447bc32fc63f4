#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

class ProcessingChain;

/**
    The processing parameters: one table that the controls, the settings store, the presets,
    the offline renderer, the tests and the benchmarks all read.

    Every parameter is a plain float in its display unit (dB for gains, thresholds, targets and
    ceilings; N for a ratio of N:1). The order of the table is the order of a preset's columns:
    the seven knobs, then the ten equaliser bands from 31 Hz to 16 kHz. The bypass switch is a
    flag beside them, not a row.
*/
namespace parameters
{
/** One parameter: its settings key, the caption under its control, its range and step, its
    value at first start, and its unit as the value box shows it after the number (the band
    sliders' boxes are narrow and show bare numbers of dB). */
struct Spec
{
    const char* key;
    const char* caption;
    double minimum, maximum, step, firstStartValue;
    const char* unit;
};

/** Row indices of the table. */
enum Index : std::size_t
{
    inputGain,
    expThreshold,
    expRatio,
    compThreshold,
    compRatio,
    agcTarget,
    limCeiling,
    firstBand
};

constexpr std::size_t numKnobs = firstBand;
constexpr std::size_t numBands = 10;
constexpr std::size_t numParameters = numKnobs + numBands;

/** The step of every knob and band. */
constexpr double controlStep = 0.1;
/** Every band's range is -bandRangeDb to +bandRangeDb. */
constexpr double bandRangeDb = 15.0;

constexpr std::array<Spec, numParameters> table { {
    { "inputGain", "IN GAIN", -24.0, 24.0, controlStep, 0.0, " dB" },
    { "expThreshold", "THRESH", -80.0, 0.0, controlStep, -40.0, " dB" },
    { "expRatio", "RATIO", 1.0, 10.0, controlStep, 2.0, ":1" },
    { "compThreshold", "THRESH", -60.0, 0.0, controlStep, -12.0, " dB" },
    { "compRatio", "RATIO", 1.0, 20.0, controlStep, 3.0, ":1" },
    { "agcTarget", "TARGET", -30.0, 0.0, controlStep, -16.0, " LU" },
    { "limCeiling", "CEILING", -12.0, 0.0, controlStep, -1.0, " dB" },
    { "eq0", "31", -bandRangeDb, bandRangeDb, controlStep, 2.0, "" },
    { "eq1", "63", -bandRangeDb, bandRangeDb, controlStep, 3.0, "" },
    { "eq2", "125", -bandRangeDb, bandRangeDb, controlStep, 2.0, "" },
    { "eq3", "250", -bandRangeDb, bandRangeDb, controlStep, 0.0, "" },
    { "eq4", "500", -bandRangeDb, bandRangeDb, controlStep, -1.0, "" },
    { "eq5", "1k", -bandRangeDb, bandRangeDb, controlStep, 1.0, "" },
    { "eq6", "2k", -bandRangeDb, bandRangeDb, controlStep, 2.0, "" },
    { "eq7", "4k", -bandRangeDb, bandRangeDb, controlStep, 3.0, "" },
    { "eq8", "8k", -bandRangeDb, bandRangeDb, controlStep, 4.0, "" },
    { "eq9", "16k", -bandRangeDb, bandRangeDb, controlStep, 2.0, "" },
} };

/** The silence alarm's settings: rows of the same kind, kept apart from the processing rows
    (they have no control on the surface and no column in the presets). */
enum AlarmIndex : std::size_t
{
    silenceThreshold,
    silenceTime,
    silenceRecovery,
    numAlarmSettings
};

constexpr std::array<Spec, numAlarmSettings> alarmTable { {
    { "silenceThresholdDb", "THRESHOLD", -90.0, -20.0, 1.0, -50.0, " dB" },
    { "silenceSeconds", "SILENCE", 1.0, 600.0, 1.0, 10.0, " s" },
    { "silenceRecoverySeconds", "RECOVERY", 0.0, 60.0, 1.0, 2.0, " s" },
} };

/** The output stage's settings: the true-peak limiter after the chain (see TruePeakLimiter). Rows
    of the same kind, apart from the processing rows: the presets leave them alone. The switch
    is a row of 0 (off) and 1 (on). */
enum OutputIndex : std::size_t
{
    truePeakEnabled,
    truePeakCeiling,
    numOutputSettings
};

constexpr std::array<Spec, numOutputSettings> outputTable { {
    { "truePeakEnabled", "TRUE PEAK", 0.0, 1.0, 1.0, 0.0, "" },
    { "truePeakCeiling", "CEILING", -3.0, 0.0, 0.1, -1.0, " dBTP" },
} };

/** `value` as a control of row `spec` would hold it: clamped to the range and rounded to the
    step; a NaN becomes the first-start value. */
double constrain (const Spec& spec, double value) noexcept;

/** The settings key of the bypass switch, and its value at first start. */
constexpr const char* bypassKey = "bypass";
constexpr bool bypassFirstStart = false;

/** The row of band `band` (0 to 9). */
constexpr std::size_t bandIndex (std::size_t band) noexcept { return firstBand + band; }

/** The value at first start of row `index`. */
constexpr double firstStartValue (std::size_t index) noexcept { return table[index].firstStartValue; }

/** A value for every row, in table order. */
using Values = std::array<float, numParameters>;

/** Every row at its first-start value. */
constexpr Values firstStartValues() noexcept
{
    Values values {};
    for (std::size_t i = 0; i < numParameters; ++i)
        values[i] = static_cast<float> (table[i].firstStartValue);
    return values;
}

/** One of the ten fixed presets: its name as the preset box lists it, and a value per row. */
struct Preset
{
    const char* name;
    Values values;
};

constexpr std::size_t numPresets = 10;

/** The presets in the preset box's order (preset ID = position + 1). */
constexpr std::array<Preset, numPresets> presets { {
    // clang-format off
    //                   gain  exp.th  exp.r  comp.th comp.r  agc  ceiling   31 63 125 250 500 1k 2k 4k 8k 16k
    { "FM RADIO",       { 0,   -45,    2,     -20,    4,     -12, -0.5f,     2, 3, 2,  0,  -1, 1, 2, 3, 4, 2 } },
    { "INTERNET RADIO", { 0,   -50,    2,     -18,    3,     -14, -1,        2, 3, 2,  0,  -1, 1, 2, 3, 4, 2 } },
    { "DAB",            { 0,   -55,    1.5f,  -14,    2,     -16, -1,        1, 1, 0,  0,  0,  0, 1, 1, 2, 1 } },
    { "SPEECH",         { 2,   -40,    3,     -24,    4,     -14, -2,       -4,-2, 0,  1,  2,  3, 2, 1, 0,-2 } },
    { "VOICE",          { 2,   -45,    2,     -18,    3,     -14, -2,       -2,-1, 0,  1,  2,  2, 1, 0, 0,-1 } },
    { "MUSIC",          { 0,   -60,    1.5f,  -12,    2.5f,  -16, -1,        3, 2, 1,  0,  0,  0, 1, 2, 3, 2 } },
    { "STUDIO",         { 0,   -60,    1.5f,  -10,    2,     -18, -1,        0, 0, 0,  0,  0,  0, 0, 0, 0, 0 } },
    { "BROADCAST",      { 0,   -45,    2,     -18,    3.5f,  -14, -1,        2, 2, 1,  0,  0,  1, 2, 2, 3, 2 } },
    { "LIGHT",          { 0,   -60,    1.2f,  -8,     1.5f,  -20, -2,        0, 0, 0,  0,  0,  0, 0, 0, 0, 0 } },
    { "HEAVY",          { 4,   -40,    4,     -30,    8,     -10, -0.1f,     3, 4, 2,  0,  -2, 0, 2, 4, 5, 3 } },
    // clang-format on
} };

/** The row whose key is `key`, if any. */
std::optional<std::size_t> findKey (std::string_view key) noexcept;

/** The preset named `name` (any case), if any. */
const Preset* findPreset (std::string_view name) noexcept;

/** The value row `index` ends up with when set to `value`: clamped to its range and rounded to
    its step, as the controls do it (JUCE's NormalisableRange::snapToLegalValue); a NaN becomes
    the first-start value. */
double constrain (std::size_t index, double value) noexcept;

/** Hands one row's value to the chain's setter for it. Message thread. */
void apply (ProcessingChain& chain, std::size_t index, float value);

/** The output row whose key is `key`, if any. */
std::optional<std::size_t> findOutputKey (std::string_view key) noexcept;

/** Hands one output row's value to the chain. Message thread. */
void applyOutput (ProcessingChain& chain, std::size_t index, double value);

/** Hands every row's value and the bypass flag to the chain. Message thread. */
void apply (ProcessingChain& chain, const Values& values, bool bypass);
} // namespace parameters
