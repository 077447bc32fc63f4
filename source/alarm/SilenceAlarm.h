#pragma once

#include "alarm/SilenceDetector.h"
#include "common/EventLog.h"

#include <juce_core/juce_core.h>

#include <array>

/**
    The silence alarm: a detector on the chain's input (its first level tap) and one on its
    output (its last), the line the status and the tray show while a side is silent, and the log
    "Vemora.log" of every start and end of a silence.

    The log lies beside the settings file; one line per event, appended, in local time with the
    date, kept bounded as EventLog does (past `maxLogBytes` it becomes "Vemora.log.1"). A log
    that cannot be written changes nothing else.

    Message thread.
*/
class SilenceAlarm final
{
public:
    static constexpr const char* logFileName = "Vemora.log";
    static constexpr juce::int64 maxLogBytes = 1024 * 1024;

    enum Side
    {
        input,
        output,
        numSides
    };

    explicit SilenceAlarm (juce::File logFileToUse);

    void setSettings (const SilenceDetector::Settings& settings) noexcept;

    /** One reading of both sides' levels (dBFS) at `nowSeconds` on a steady clock; `audioFlows`
        tells whether the chain is processing at all. Logs what began or ended. */
    void update (float inputDb, float outputDb, bool audioFlows, double nowSeconds);

    bool isSilent() const noexcept;
    bool isSilent (Side side) const noexcept { return detectors[static_cast<size_t> (side)].isSilent(); }

    /** "SILENCE on input for 0:42" while the input is silent, "SILENCE on output for 0:42"
        while only the output is, empty when neither is. */
    juce::String getStatusText (double nowSeconds) const;

    const juce::File& getLogFile() const noexcept { return eventLog.getFile(); }

    /** "0:42", "12:05", "1:02:03". */
    static juce::String formatDuration (double seconds);

private:
    void log (const juce::String& line);

    EventLog eventLog;
    std::array<SilenceDetector, numSides> detectors;
};
