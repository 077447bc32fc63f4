/*
 * Feeds each reading of the input and output levels to one detector per side and turns the began
 * and ended changes it returns into log lines; the status text and duration formatting only read
 * the detectors' state. Both detectors always share the settings passed to setSettings.
 */
#include "alarm/SilenceAlarm.h"

#include <algorithm>
#include <cmath>

namespace
{
// Any value other than input, numSides included, is named "output".
const char* sideName (int side) { return side == SilenceAlarm::input ? "input" : "output"; }

juce::String levelText (float levelDb) { return juce::String (levelDb, 1) + " dBFS"; }
} // namespace

SilenceAlarm::SilenceAlarm (juce::File logFileToUse) : eventLog (std::move (logFileToUse), maxLogBytes) {}

void SilenceAlarm::setSettings (const SilenceDetector::Settings& settings) noexcept
{
    for (auto& detector : detectors)
        detector.setSettings (settings);
}

void SilenceAlarm::update (float inputDb, float outputDb, bool audioFlows, double nowSeconds)
{
    // Indexed by Side, so levels[side] lines up with detectors[side] in the loop below.
    const float levels[numSides] { inputDb, outputDb };

    for (int side = 0; side < numSides; ++side)
    {
        auto& detector = detectors[static_cast<size_t> (side)];
        const auto& settings = detector.getSettings();

        // Each side is updated on its own, so one call can log both a began and an ended, input
        // first.
        switch (detector.update (levels[side], audioFlows, nowSeconds))
        {
            case SilenceDetector::Change::began:
                // The began line gives the configured threshold and silence length, not a measured
                // time; the level is this reading's.
                log (juce::String ("SILENCE began on ") + sideName (side) + ": below " +
                     levelText (settings.thresholdDb) + " for " + formatDuration (settings.silenceSeconds) +
                     ", level " + levelText (levels[side]));
                break;
            case SilenceDetector::Change::ended:
                log (juce::String ("SILENCE ended on ") + sideName (side) + " after " +
                     formatDuration (detector.getLastSilenceSeconds()) + ", level " +
                     levelText (levels[side]));
                break;
            case SilenceDetector::Change::none:
                break;
        }
    }
}

bool SilenceAlarm::isSilent() const noexcept { return isSilent (input) || isSilent (output); }

juce::String SilenceAlarm::getStatusText (double nowSeconds) const
{
    // Where the silence starts: a silent input silences the output too, so the input is named
    // whenever it is silent (the log has both sides). Kept short for the status line.
    for (const auto side : { input, output })
        if (isSilent (side))
            return juce::String ("SILENCE on ") + sideName (side) + " for " +
                   formatDuration (detectors[static_cast<size_t> (side)].getSilentSeconds (nowSeconds));

    // Neither side silent: empty, which callers take as no alarm.
    return {};
}

juce::String SilenceAlarm::formatDuration (double seconds)
{
    // Negative input clamps to 0 and fractions are dropped; 3723.9 gives total 3723, h 1, m 2, s
    // 3, so "1:02:03", while 42.5 gives "0:42" because minutes are unpadded without hours.
    const auto total = static_cast<long long> (std::floor (std::max (0.0, seconds)));
    const auto h = total / 3600, m = (total / 60) % 60, s = total % 60;
    const auto two = [] (long long n) { return juce::String (n).paddedLeft ('0', 2); };

    return h > 0 ? juce::String (h) + ":" + two (m) + ":" + two (s) : juce::String (m) + ":" + two (s);
}

void SilenceAlarm::log (const juce::String& text) { eventLog.write (text); }
