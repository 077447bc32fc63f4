#include "common/EventLog.h"

EventLog::EventLog (juce::File fileToUse, juce::int64 maximumBytes, Move moveToUse)
    : file (std::move (fileToUse)), maxBytes (maximumBytes), move (std::move (moveToUse))
{
    if (move == nullptr)
        move = [] (const juce::File& from, const juce::File& to) { return from.replaceFileIn (to); };
}

void EventLog::write (const juce::String& text)
{
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S") + "  ";
    auto line = stamp + text + "\n";

    if (linesDropped > 0)
        line = stamp + juce::String (linesDropped) +
               " lines not logged (the log could not be moved aside)\n" + line;

    const auto bytes = static_cast<juce::int64> (line.getNumBytesAsUTF8());
    const auto size = file.getSize();

    if (size + bytes > maxBytes && size > 0 && ! rotate() && size + bytes > 2 * maxBytes)
    {
        ++linesDropped;
        return;
    }

    if (append (line))
        linesDropped = 0;
    else
        ++linesDropped;
}

bool EventLog::rotate()
{
    const auto previous = getPreviousFile();

    if (move (file, previous))
        return true;

    // The log cannot be moved: copy it over the previous one (through a temporary file, so that
    // the previous one stays whole should the copy fail), then empty it where it is.
    const juce::TemporaryFile copy (previous);

    // Tried once: TemporaryFile's own replacing waits and tries again.
    if (! file.copyFileTo (copy.getFile()) || copy.getFile().getSize() != file.getSize() ||
        ! copy.getFile().replaceFileIn (previous))
        return false;

    juce::FileOutputStream out (file);

    if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
        return false;

    out.flush();
    return out.getStatus().wasOk();
}

bool EventLog::append (const juce::String& line)
{
    juce::FileOutputStream out (file);

    if (! out.openedOk())
        return false;

    out.writeText (line, false, false, "\n");
    out.flush();
    return out.getStatus().wasOk();
}
