// The true-peak limiter held against ffmpeg's EBU R128 meter (the ebur128 filter, whose true
// peak comes from its own resampler to 192 kHz): vemora-render with the stage on, every preset,
// a table of programmes, at 44.1, 48 and 96 kHz. Its own report (libebur128) is checked beside.

#include "audio/Parameters.h"
#include "helpers/ProgramsAndFiles.h"
#include "helpers/TestProgrammes.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>

namespace
{
/** The highest true peak ffmpeg's meter finds in a file, in dBTP: the largest of the per-frame
    readings it writes as metadata (linear, three decimals), which are finer than its summary's
    one decimal of dB.

    The file is measured after 10 ms of digital silence, as a player plays it. ffmpeg's meter
    otherwise starts its interpolation without the silence that precedes any file, and reads a
    file that begins at full level higher than the same audio after silence (seen: 0.765 for
    0.717, with libebur128 agreeing with the latter). The renderer takes the true-peak limiter's
    delay out, so its output begins with the programme's first sample, not with silence. */
double ffmpegTruePeakDb (const juce::File& file)
{
    const auto metadata = file.getSiblingFile (file.getFileNameWithoutExtension() + "-tp.txt");
    const auto [exitCode, log] = programs::run (
        { "ffmpeg", "-nostats", "-hide_banner", "-i", file.getFullPathName(), "-af",
          "adelay=10ms:all=1,ebur128=peak=true:metadata=1,ametadata=print:file=" + metadata.getFullPathName(),
          "-f", "null", "-" },
        juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr, 120000);
    EXPECT_EQ (exitCode, 0) << log;

    juce::StringArray lines;
    lines.addLines (metadata.loadFileAsString());
    metadata.deleteFile();
    double highest = 0.0;

    for (const auto& line : lines)
        if (line.startsWith ("lavfi.r128.true_peak="))
            highest = std::max (highest, line.fromFirstOccurrenceOf ("=", false, false).getDoubleValue());

    EXPECT_GT (highest, 0.0) << log;
    return 20.0 * std::log10 (highest);
}

using TruePeakAgainstFfmpeg = programs::FolderTest;
} // namespace

TEST_F (TruePeakAgainstFfmpeg, EveryPresetAndProgrammeStaysUnderTheCeilingByFfmpegsMeter)
{
    constexpr double ceilingDb = -1.0;
    constexpr double seconds = 3.0;
    double worstFfmpeg = -100.0, worstReport = -100.0;
    int overshootingWithoutTheStage = 0;

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto kind : testprogrammes::all)
        {
            const auto input = folder.getChildFile ("programme.wav");
            programs::writeWav (input, testprogrammes::make (kind, rate, seconds), 32, rate);

            for (const auto& preset : parameters::presets)
            {
                SCOPED_TRACE (std::string (preset.name) + ", " + testprogrammes::name (kind) + ", " +
                              std::to_string (rate) + " Hz");
                const auto output = folder.getChildFile ("out.wav");
                const auto [exitCode, json] = programs::run (
                    { VEMORA_RENDER_PATH, "--report", "--preset", preset.name, "--set", "truePeakEnabled=1",
                      "--set", "truePeakCeiling=" + juce::String (ceilingDb, 1), input.getFullPathName(),
                      output.getFullPathName() },
                    juce::ChildProcess::wantStdOut);
                ASSERT_EQ (exitCode, 0) << json;

                const auto report = juce::JSON::parse (json);
                const auto reported = static_cast<double> (report["output"]["truePeakDbtp"]);
                const auto ffmpeg = ffmpegTruePeakDb (output);

                EXPECT_LE (ffmpeg, ceilingDb);
                EXPECT_LE (reported, ceilingDb);
                worstFfmpeg = std::max (worstFfmpeg, ffmpeg);
                worstReport = std::max (worstReport, reported);

                // The same programme without the stage, once per rate and programme for the
                // first preset and HEAVY: the table has overs to catch.
                if (&preset == &parameters::presets.front() || &preset == &parameters::presets.back())
                {
                    const auto [code, plain] =
                        programs::run ({ VEMORA_RENDER_PATH, "--preset", preset.name, input.getFullPathName(),
                                         output.getFullPathName() });
                    ASSERT_EQ (code, 0) << plain;
                    if (ffmpegTruePeakDb (output) > ceilingDb + 0.5)
                        ++overshootingWithoutTheStage;
                }
            }
        }
    }

    EXPECT_GE (overshootingWithoutTheStage, 12);
    std::cout << std::fixed << std::setprecision (2)
              << "[ figures ] highest true peak with the stage on at -1.0 dBTP: ffmpeg " << worstFfmpeg
              << " dBTP, vemora-render --report (libebur128) " << worstReport << " dBTP\n";
}

// The switch and the ceiling are settings keys of the renderer, clamped like every other value.
TEST_F (TruePeakAgainstFfmpeg, TheRendererTakesTheOutputKeys)
{
    const auto input = folder.getChildFile ("tone.wav");
    programs::writeWav (input, testprogrammes::make (testprogrammes::Kind::highTone, 48000.0, 2.0), 32,
                        48000.0);
    const auto output = folder.getChildFile ("out.wav");

    const struct
    {
        juce::StringArray sets;
        int exitCode;
        double highestDbtp;
    } cases[] {
        { { "truePeakEnabled=1", "truePeakCeiling=-2.5" }, 0, -2.5 },
        { { "truePeakEnabled=1", "truePeakCeiling=-9" }, 0, -3.0 }, // clamped to -3
        { { "truePeakEnabled=1", "truePeakCeiling=0.4" }, 0, 0.0 }, // clamped to 0
        { { "truePeakCeiling=loud" }, 1, 0.0 },
        { { "truePeakEnabled=yes" }, 1, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sets.joinIntoString (" ").toStdString());
        juce::StringArray command { VEMORA_RENDER_PATH, "--preset", "HEAVY" };
        for (const auto& set : c.sets)
            command.addArray ({ "--set", set });
        command.addArray ({ input.getFullPathName(), output.getFullPathName() });

        const auto [exitCode, text] = programs::run (command);
        ASSERT_EQ (exitCode, c.exitCode) << text;

        if (c.exitCode == 0)
        {
            const auto peak = ffmpegTruePeakDb (output);
            EXPECT_LE (peak, c.highestDbtp);
            EXPECT_GT (peak, c.highestDbtp - 1.0) << "limited to this ceiling, not another";
        }
    }
}
