#include "alarm/SilenceAlarm.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** A stretch of readings: a level for some seconds, with or without audio flowing. */
struct Stretch
{
    float levelDb;
    double seconds;
    bool flows = true;
};

/** Feeds the stretches at 30 readings a second; returns the times (s) of each change. */
std::vector<std::pair<SilenceDetector::Change, double>> feed (SilenceDetector& detector,
                                                              const std::vector<Stretch>& stretches)
{
    constexpr double tick = 1.0 / 30.0;
    std::vector<std::pair<SilenceDetector::Change, double>> changes;
    double now = 0.0;

    for (const auto& stretch : stretches)
        for (const auto end = now + stretch.seconds; now < end - 1.0e-9; now += tick)
            if (const auto change = detector.update (stretch.levelDb, stretch.flows, now);
                change != SilenceDetector::Change::none)
                changes.emplace_back (change, now);

    return changes;
}
} // namespace

TEST (SilenceDetector, RaisesAfterTheTimeAndClearsAfterTheRecovery)
{
    using Change = SilenceDetector::Change;
    constexpr float programme = -12.0f, quiet = -60.0f;

    struct Case
    {
        const char* name;
        std::vector<Stretch> stretches;
        std::vector<Change> expected;
        double firstAt; // when the first change comes, s (ignored without one)
    };
    const Case cases[] {
        { "silence for the time", { { programme, 1 }, { quiet, 10.5 } }, { Change::began }, 11.0 },
        { "a gap shorter than the time", { { programme, 1 }, { quiet, 9.5 }, { programme, 5 } }, {}, 0 },
        { "gaps that add up raise nothing", { { quiet, 6 }, { programme, 0.1 }, { quiet, 6 } }, {}, 0 },
        { "recovery after its time",
          { { quiet, 10.5 }, { programme, 2.5 } },
          { Change::began, Change::ended },
          10.0 },
        { "a blip shorter than the recovery does not end it",
          { { quiet, 10.5 }, { programme, 1 }, { quiet, 5 } },
          { Change::began },
          10.0 },
        { "exactly at the threshold is programme", { { -50.0f, 20 } }, {}, 0 },
        { "no audio flowing counts nothing", { { quiet, 5 }, { quiet, 30, false }, { quiet, 5 } }, {}, 0 },
        { "a NaN level is silence",
          { { std::numeric_limits<float>::quiet_NaN(), 10.5 } },
          { Change::began },
          10.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SilenceDetector detector; // -50 dBFS, 10 s, recovery 2 s
        const auto changes = feed (detector, c.stretches);
        std::vector<Change> kinds;
        for (const auto& change : changes)
            kinds.push_back (change.first);

        EXPECT_EQ (kinds, c.expected);
        if (! changes.empty())
        {
            EXPECT_NEAR (changes.front().second, c.firstAt, 0.05);
        }
    }
}

TEST (SilenceDetector, TellsHowLongItLasted)
{
    SilenceDetector detector;
    detector.setSettings ({ -40.0f, 5.0, 0.0 });
    feed (detector, { { -80.0f, 7 } });
    ASSERT_TRUE (detector.isSilent());
    EXPECT_NEAR (detector.getSilentSeconds (7.0), 7.0, 0.05);

    // Recovery 0: the first reading above ends it; the silence lasted until then.
    EXPECT_EQ (detector.update (-20.0f, true, 9.0), SilenceDetector::Change::ended);
    EXPECT_NEAR (detector.getLastSilenceSeconds(), 9.0, 0.05);
    EXPECT_EQ (detector.getSilentSeconds (9.0), 0.0);
}

TEST (SilenceAlarm, StatusLineAndDurations)
{
    const juce::TemporaryFile log (".log");
    SilenceAlarm alarm (log.getFile());
    alarm.setSettings ({ -50.0f, 1.0, 0.0 });
    EXPECT_EQ (alarm.getStatusText (0.0), "");

    // Only the output: named as such; then the input too: the input is where it starts.
    for (double t = 0.0; t < 2.0; t += 0.1)
        alarm.update (-10.0f, -90.0f, true, t);
    EXPECT_EQ (alarm.getStatusText (2.0), "SILENCE on output for 0:02");
    for (double t = 2.0; t < 45.0; t += 0.1)
        alarm.update (-90.0f, -90.0f, true, t);
    EXPECT_EQ (alarm.getStatusText (45.0), "SILENCE on input for 0:43");
    EXPECT_TRUE (alarm.isSilent (SilenceAlarm::input) && alarm.isSilent (SilenceAlarm::output));

    for (const auto& [seconds, text] : { std::pair { 0.0, "0:00" },
                                         { 59.9, "0:59" },
                                         { 61.0, "1:01" },
                                         { 3599.0, "59:59" },
                                         { 3723.0, "1:02:03" },
                                         { -5.0, "0:00" } })
        EXPECT_EQ (SilenceAlarm::formatDuration (seconds), text);
}

TEST (SilenceAlarm, LogsEachStartAndEndAndRotatesAtItsLimit)
{
    const juce::TemporaryFile log (".log");
    const auto previous = log.getFile().getSiblingFile (log.getFile().getFileName() + ".1");
    SilenceAlarm alarm (log.getFile());
    alarm.setSettings ({ -50.0f, 1.0, 0.5 });

    double t = 0.0;
    for (; t < 2.0; t += 0.1)
        alarm.update (-70.0f, -10.0f, true, t);
    for (; t < 3.0; t += 0.1)
        alarm.update (-20.0f, -10.0f, true, t);

    juce::StringArray lines;
    lines.addLines (log.getFile().loadFileAsString().trimEnd());
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].contains ("SILENCE began on input: below -50.0 dBFS for 0:01, level -70.0 dBFS"))
        << lines[0];
    EXPECT_TRUE (lines[1].contains ("SILENCE ended on input after 0:02, level -20.0 dBFS")) << lines[1];
    // Local time with the date first.
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y-%m-%d ");
    EXPECT_TRUE (lines[0].startsWith (stamp)) << lines[0];
    EXPECT_EQ (lines[0][stamp.length() + 2], ':') << lines[0];

    // A log at its limit moves aside (replacing an older one) and starts afresh.
    previous.replaceWithText ("older\n");
    log.getFile().replaceWithText (
        juce::String::repeatedString ("x", static_cast<int> (SilenceAlarm::maxLogBytes) - 10));
    for (; t < 5.0; t += 0.1)
        alarm.update (-70.0f, -10.0f, true, t);

    EXPECT_EQ (previous.getSize(), SilenceAlarm::maxLogBytes - 10);
    EXPECT_TRUE (
        log.getFile().loadFileAsString().startsWith (juce::Time::getCurrentTime().formatted ("%Y-")));
    EXPECT_LT (log.getFile().getSize(), 200);
    previous.deleteFile();

    // A log that cannot be written changes nothing else.
    SilenceAlarm unwritable (juce::File ("/proc/vemora-no-such-folder/Vemora.log"));
    unwritable.setSettings ({ -50.0f, 1.0, 0.5 });
    for (double u = 0.0; u < 2.0; u += 0.1)
        unwritable.update (-70.0f, -70.0f, true, u);
    EXPECT_TRUE (unwritable.isSilent());
}

// The log is moved aside at its limit. Where the move fails (on Windows a viewer holding the
// log open), nothing may be lost and the log must still stay bounded.
TEST (EventLog, LosesNothingWhenTheLogCannotBeMovedAndStaysBounded)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("vemora-log", "", false);
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("Vemora.log");
    constexpr juce::int64 limit = 400;
    const auto contents = [] (const juce::File& f) { return f.loadFileAsString(); };

    {
        // The move fails: the full log is copied over the previous one and emptied in place.
        EventLog log (file, limit, [] (const juce::File&, const juce::File&) { return false; });
        log.getPreviousFile().replaceWithText ("older\n", false, false, "\n");

        for (int i = 0; contents (log.getPreviousFile()) == "older\n" && i < 100; ++i)
        {
            log.write ("line " + juce::String (i));
        }

        const auto previous = contents (log.getPreviousFile());
        const auto current = contents (file);
        EXPECT_TRUE (previous.contains ("line 0\n")) << "the full log, whole";
        EXPECT_FALSE (current.contains ("line 0\n"));
        EXPECT_EQ (juce::StringArray::fromLines (current.trimEnd()).size(), 1)
            << "the new line starts the emptied log";
        EXPECT_LE (file.getSize(), limit);
        EXPECT_EQ (log.getLinesDropped(), 0);
    }

    ASSERT_TRUE (folder.deleteRecursively() && folder.createDirectory());

#if ! JUCE_WINDOWS
    // (A folder in the way stops a rename on POSIX; Windows' ReplaceFile, as Wine has it,
    // goes through with it, so the case is made only here.)
    {
        // Neither move nor copy can be done (a folder stands where the previous log goes): the
        // log grows to twice its limit and keeps its first lines; later lines are counted, and
        // said once the log can be moved again.
        EventLog log (file, limit);
        ASSERT_TRUE (log.getPreviousFile().getChildFile ("in-the-way").create());

        for (int i = 0; i < 100; ++i)
            log.write ("line " + juce::String (i));

        EXPECT_TRUE (contents (file).contains ("line 0\n"));
        EXPECT_LE (file.getSize(), 2 * limit);
        EXPECT_GT (log.getLinesDropped(), 0);

        const auto dropped = log.getLinesDropped();
        ASSERT_TRUE (log.getPreviousFile().deleteRecursively());
        log.write ("after");

        EXPECT_TRUE (contents (log.getPreviousFile()).contains ("line 0\n")) << "the old lines kept";
        EXPECT_TRUE (contents (file).contains (juce::String (dropped) + " lines not logged"));
        EXPECT_TRUE (contents (file).trimEnd().endsWith ("after"));
        EXPECT_EQ (log.getLinesDropped(), 0);
    }
#endif

    folder.deleteRecursively();
}
