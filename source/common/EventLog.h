#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    An append-only text log of events ("Vemora.log"): one line each, with the local date and
    time, kept to a bounded size.

    Past `maxBytes` the log becomes the previous one, "<name>.1" (replacing an older one), and
    starts afresh. The move replaces "<name>.1" in one step, so a move that fails leaves both
    files as they were. Where it fails (on Windows a viewer holding the log open without letting
    it be moved), the log is copied over "<name>.1" and then emptied in place instead. Where
    neither can be done, lines go on being appended up to twice `maxBytes`; beyond that they are
    dropped and counted, and the next line that can be written says how many were lost. Old
    lines are never deleted for new ones.

    A failure to write costs nothing else: no retry, no wait. Message thread.
*/
class EventLog final
{
public:
    static constexpr juce::int64 defaultMaxBytes = 1024 * 1024;

    /** How the log is moved onto the previous one: true when it was. Replaced by tests. */
    using Move = std::function<bool (const juce::File& from, const juce::File& to)>;

    explicit EventLog (juce::File file, juce::int64 maxBytes = defaultMaxBytes, Move move = {});

    /** Appends `text` as one line, after the date and time. */
    void write (const juce::String& text);

    const juce::File& getFile() const noexcept { return file; }
    juce::File getPreviousFile() const { return file.getSiblingFile (file.getFileName() + ".1"); }

    /** Lines dropped since the last one written. */
    int getLinesDropped() const noexcept { return linesDropped; }

private:
    /** Moves the full log aside; false when it could not be. */
    bool rotate();
    bool append (const juce::String& line);

    juce::File file;
    juce::int64 maxBytes;
    Move move;
    int linesDropped = 0;
};
