// The offline renderer, run as the separate program it is.

#include "audio/Parameters.h"
#include "audio/ProcessingChain.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;

struct Run
{
    int exitCode;
    juce::String output;
};

Run runRenderer (const juce::StringArray& args)
{
    juce::StringArray command { VEMORA_RENDER_PATH };
    command.addArray (args);
    juce::ChildProcess process;

    if (! process.start (command))
        return { -1, "could not start" };

    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    // On Windows, JUCE stops reading when it finds the pipe empty and then the process ended;
    // what the process wrote between those two looks is still in the pipe: read it now.
    output += process.readAllProcessOutput();
    return { static_cast<int> (process.getExitCode()), output };
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, int bitsPerSample = 24)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), bitsPerSample, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> readWav (const juce::File& file, unsigned int& bitsPerSample, bool& isFloat)
{
    const std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return {};

    bitsPerSample = reader->bitsPerSample;
    isFloat = reader->usesFloatingPointData;
    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels),
                                    static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

/** What the app's chain makes of `audio` with SPEECH, eq0 at 3.0 and blocks of 256. */
juce::AudioBuffer<float> speechReference (juce::AudioBuffer<float> audio)
{
    ProcessingChain chain;
    auto values = parameters::findPreset ("SPEECH")->values;
    values[parameters::bandIndex (0)] = 3.0f;
    parameters::apply (chain, values, false);
    chain.prepare (sampleRate, 256);
    testsignals::processInBlocks (chain, audio, 256);
    return audio;
}

class Renderer : public ::testing::Test
{
protected:
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }
};
} // namespace

TEST_F (Renderer, ProcessesStereoAndMonoExactlyAsTheChainDoes)
{
    // 24-bit input: what the renderer reads back is what the reference gets. The length is
    // several of the renderer's reading spans and ends in a part block.
    const auto programme =
        testsignals::sweep (2, 2 * static_cast<int> (sampleRate) + 100, 40.0, 12000.0, sampleRate, 0.7);

    for (const auto channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        const auto in = folder.getChildFile ("in.wav");
        const auto out = folder.getChildFile ("out.wav");
        juce::AudioBuffer<float> source (channels, programme.getNumSamples());
        for (int ch = 0; ch < channels; ++ch)
            source.copyFrom (ch, 0, programme, ch, 0, programme.getNumSamples());
        writeWav (in, source);

        unsigned int bits = 0;
        bool isFloat = false;
        const auto asRead = readWav (in, bits, isFloat);

        const auto run = runRenderer ({ "--preset", "speech", "--set", "eq0=3.04", "--block", "256",
                                        in.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto rendered = readWav (out, bits, isFloat);
        EXPECT_EQ (bits, 32u);
        EXPECT_TRUE (isFloat);
        ASSERT_EQ (rendered.getNumChannels(), channels);
        ASSERT_EQ (rendered.getNumSamples(), programme.getNumSamples());
        EXPECT_EQ (testsignals::maxDifference (rendered, speechReference (asRead)), 0.0f);
    }
}

TEST_F (Renderer, SaysWhatIsWrongWithAnExitCodeOfItsOwn)
{
    const auto stereo = folder.getChildFile ("stereo.wav");
    writeWav (stereo, testsignals::sine (2, 4800, 440.0, sampleRate, 0.5));
    const auto threeChannels = folder.getChildFile ("three.wav");
    writeWav (threeChannels, testsignals::sine (3, 4800, 440.0, sampleRate, 0.5));
    const auto notWav = folder.getChildFile ("text.wav");
    notWav.replaceWithText ("not audio");
    const auto out = folder.getChildFile ("out.wav").getFullPathName();
    const auto in = stereo.getFullPathName();

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* says;
    };
    const Case cases[] {
        { {}, 1, "usage" },
        { { in }, 1, "usage" },
        { { "--loud", in, out }, 1, "unknown option" },
        { { "--block", "0", in, out }, 1, "--block" },
        { { "--block", "12x", in, out }, 1, "--block" },
        { { "--set", "inputGain", in, out }, 1, "key=value" },
        { { "--set", "inputGain=loud", in, out }, 1, "takes a number" },
        { { "--set", "inputGain=nan", in, out }, 1, "takes a number" },
        { { "--set", "bypass=yes", in, out }, 1, "bypass" },
        { { folder.getChildFile ("missing.wav").getFullPathName(), out }, 2, "no such file" },
        { { notWav.getFullPathName(), out }, 2, "cannot read" },
        { { "--preset", "ROCK", in, out }, 3, "unknown preset" },
        { { "--set", "volume=3", in, out }, 4, "unknown key" },
        { { threeChannels.getFullPathName(), out }, 5, "3 channels" },
        { { in, folder.getChildFile ("no/such/folder/out.wav").getFullPathName() }, 6, "no such folder" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runRenderer (c.args);
        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        EXPECT_FALSE (juce::File (out).exists()) << "no output on an error";
    }

    // And the good case beside them: values out of range are clamped as the controls do.
    const auto run = runRenderer ({ "--set", "inputGain=99", "--set", "bypass=0", in, out });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (juce::File (out).existsAsFile());
}
