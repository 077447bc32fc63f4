// Vemora's loudness figures held against ffmpeg's EBU R128 meter (the ebur128 filter, an
// implementation of its own) on the same audio: vemora-render's report on its input and output
// files, and the live reading on a programme written to a file.

#include "helpers/ProgramsAndFiles.h"
#include "helpers/TestSignals.h"
#include "loudness/LiveLoudness.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace
{
constexpr double sampleRate = 48000.0;

/** What ffmpeg's meter says about a file (or the part of it from `startSeconds`). */
struct FfmpegReading
{
    /** Integrated and short-term loudness at the end, with three decimals (the filter's frame
        metadata); -70 means none. */
    double integratedLufs = 0.0, shortTermLufs = 0.0;
    /** The summary's true peak in dBFS (one decimal), empty for "-inf". */
    std::optional<double> truePeakDb;
};

FfmpegReading ffmpegMeter (const juce::File& file, double startSeconds = 0.0)
{
    const auto metadata = file.getSiblingFile (file.getFileNameWithoutExtension() + "-r128.txt");
    const auto trim =
        startSeconds > 0.0 ? "atrim=start=" + juce::String (startSeconds) + "," : juce::String();
    const auto [exitCode, log] = programs::run (
        { "ffmpeg", "-nostats", "-hide_banner", "-i", file.getFullPathName(), "-af",
          trim + "ebur128=peak=true:metadata=1,ametadata=print:file=" + metadata.getFullPathName(), "-f",
          "null", "-" },
        juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr, 120000);
    EXPECT_EQ (exitCode, 0) << log;

    FfmpegReading reading;
    juce::StringArray lines;
    lines.addLines (metadata.loadFileAsString());

    for (const auto& line : lines)
    {
        if (line.startsWith ("lavfi.r128.I="))
            reading.integratedLufs = line.fromFirstOccurrenceOf ("=", false, false).getDoubleValue();
        else if (line.startsWith ("lavfi.r128.S="))
            reading.shortTermLufs = line.fromFirstOccurrenceOf ("=", false, false).getDoubleValue();
    }

    // "True peak:" then "Peak: -0.6 dBFS" in the summary.
    const auto peak = log.fromLastOccurrenceOf ("True peak:", false, false)
                          .fromFirstOccurrenceOf ("Peak:", false, false)
                          .upToFirstOccurrenceOf ("dBFS", false, false)
                          .trim();
    EXPECT_TRUE (peak.isNotEmpty()) << log;

    if (peak != "-inf")
        reading.truePeakDb = peak.getDoubleValue();

    metadata.deleteFile();
    return reading;
}

void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    programs::writeWav (file, audio, 32, sampleRate);
}

/** The highest absolute sample of a WAV file, in dBFS. */
double samplePeakDb (const juce::File& file)
{
    unsigned int bitsPerSample = 0;
    bool isFloat = false;
    const auto audio = programs::readWav (file, bitsPerSample, isFloat);
    return testsignals::toDb (audio.getMagnitude (0, audio.getNumSamples()));
}

std::optional<double> number (const juce::var& value)
{
    if (value.isVoid() || ! (value.isDouble() || value.isInt() || value.isInt64()))
        return std::nullopt;

    return static_cast<double> (value);
}

using LoudnessAgainstFfmpeg = programs::FolderTest;
} // namespace

TEST_F (LoudnessAgainstFfmpeg, TheRenderersReportAgreesWithFfmpegsMeter)
{
    const auto pink = folder.getChildFile ("pink.wav");
    const auto noise = programs::run ({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                        "anoisesrc=color=pink:amplitude=0.3:duration=10:seed=3", "-ac", "2",
                                        "-ar", "48000", "-c:a", "pcm_f32le", pink.getFullPathName() });
    ASSERT_EQ (noise.exitCode, 0) << noise.output;

    const auto sine = folder.getChildFile ("sine.wav");
    writeFloatWav (sine, testsignals::sine (2, 10 * 48000, 1000.0, sampleRate, 0.1));
    const auto silence = folder.getChildFile ("silence.wav");
    juce::AudioBuffer<float> quiet (2, 5 * 48000);
    quiet.clear();
    writeFloatWav (silence, quiet);

    const struct
    {
        juce::File input;
        juce::StringArray options;
    } cases[] {
        { pink, {} },
        { sine, {} },
        { silence, {} },
        { pink, { "--preset", "HEAVY" } },
        { sine, { "--preset", "SPEECH" } },
        { pink, { "--set", "bypass=1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.input.getFileName() + " " + c.options.joinIntoString (" ")).toStdString());
        const auto output = folder.getChildFile ("out.wav");
        juce::StringArray command { VEMORA_RENDER_PATH, "--report" };
        command.addArray (c.options);
        command.add (c.input.getFullPathName());
        command.add (output.getFullPathName());

        // Standard output only: the report.
        const auto [exitCode, json] = programs::run (command, juce::ChildProcess::wantStdOut);
        ASSERT_EQ (exitCode, 0) << json;

        const auto report = juce::JSON::parse (json);
        ASSERT_TRUE (report.isObject()) << json;

        for (const auto& [side, file] : { std::pair { "input", c.input }, std::pair { "output", output } })
        {
            SCOPED_TRACE (side);
            const auto figures = report[side];
            const auto reference = ffmpegMeter (file);
            const auto integrated = number (figures["integratedLufs"]);
            const auto range = number (figures["loudnessRangeLu"]);
            const auto truePeak = number (figures["truePeakDbtp"]);
            const auto samplePeak = number (figures["samplePeakDbfs"]);

            // Silence: ffmpeg shows its floor and "-inf"; the report has no figures at all.
            if (reference.integratedLufs <= -70.0)
            {
                EXPECT_FALSE (integrated || range || truePeak || samplePeak) << json;
                EXPECT_FALSE (reference.truePeakDb.has_value());
                continue;
            }

            ASSERT_TRUE (integrated && range && truePeak && samplePeak) << json;
            EXPECT_NEAR (*integrated, reference.integratedLufs, 0.1);
            ASSERT_TRUE (reference.truePeakDb.has_value());
            EXPECT_NEAR (*truePeak, *reference.truePeakDb, 0.3);
            EXPECT_NEAR (*samplePeak, samplePeakDb (file), 0.01);
            EXPECT_GE (*range, 0.0);
        }
    }
}

TEST_F (LoudnessAgainstFfmpeg, TheLiveReadingAgreesWithFfmpegsMeterOverTheSameAudio)
{
    // 14 s: a peak of +0 dBFS in the first second, then noise, then a sine 10 dB louder for
    // the last 5 s. At the end the short-term loudness is the sine's and the true peak is the
    // last 10 s's: the noise's and the sine's, not the first second's.
    auto audio = testsignals::noise (2, 14 * 48000, 0.1f, 11);
    audio.setSample (0, 24000, 1.0f);
    const auto loud = testsignals::sine (2, 5 * 48000, 440.0, sampleRate, 0.3);

    for (int ch = 0; ch < 2; ++ch)
        audio.copyFrom (ch, 9 * 48000, loud, ch, 0, loud.getNumSamples());

    LiveLoudness live;
    live.prepare (sampleRate);

    for (int start = 0; start < audio.getNumSamples(); start += 480)
    {
        live.push (audio.getReadPointer (0, start), audio.getReadPointer (1, start), 480);

        if ((start / 480) % 100 == 99)
            juce::Thread::sleep (100); // about as fast as a device delivers it, ten times over
    }

    for (int i = 0; i < 1000 && live.getFramesMeasured() < static_cast<std::uint64_t> (audio.getNumSamples());
         ++i)
        juce::Thread::sleep (10);

    ASSERT_EQ (live.getFramesMeasured(), static_cast<std::uint64_t> (audio.getNumSamples()));
    ASSERT_EQ (live.getFramesDropped(), 0u);
    const auto reading = live.getReading();

    const auto file = folder.getChildFile ("programme.wav");
    writeFloatWav (file, audio);
    const auto whole = ffmpegMeter (file);
    const auto lastTenSeconds = ffmpegMeter (file, 4.0);

    EXPECT_NEAR (reading.shortTermLufs, whole.shortTermLufs, 0.1);
    ASSERT_TRUE (lastTenSeconds.truePeakDb.has_value());
    EXPECT_NEAR (reading.truePeakDbtp, *lastTenSeconds.truePeakDb, 0.3);
    EXPECT_LT (reading.truePeakDbtp, -3.0);
}
