// The offline renderer, run as the separate program it is.

#include "audio/Parameters.h"
#include "audio/ProcessingChain.h"
#include "helpers/ProgramsAndFiles.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

namespace
{
using programs::readWav;
using programs::Run;

constexpr double sampleRate = 48000.0;

Run runRenderer (const juce::StringArray& args)
{
    juce::StringArray command { VEMORA_RENDER_PATH };
    command.addArray (args);
    return programs::run (command);
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, int bitsPerSample = 24)
{
    programs::writeWav (file, audio, bitsPerSample, sampleRate);
}

/** A stereo WAV of 64-bit float samples (IEEE float, format tag 3), which JUCE cannot write. */
void writeDoubleWav (const juce::File& file, int frames)
{
    juce::MemoryOutputStream out;
    const auto dataBytes = frames * 2 * 8;
    out.write ("RIFF", 4);
    out.writeInt (36 + dataBytes);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (3); // IEEE float
    out.writeShort (2); // channels
    out.writeInt (static_cast<int> (sampleRate));
    out.writeInt (static_cast<int> (sampleRate) * 16); // bytes per second
    out.writeShort (16);                               // bytes per frame
    out.writeShort (64);                               // bits per sample
    out.write ("data", 4);
    out.writeInt (dataBytes);
    for (int i = 0; i < frames * 2; ++i)
        out.writeDouble (0.25 * std::sin (0.05 * i));
    file.replaceWithData (out.getData(), out.getDataSize());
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

using Renderer = programs::FolderTest;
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
    const auto doubles = folder.getChildFile ("doubles.wav");
    writeDoubleWav (doubles, 4800);

    // Folders given as the output are refused and left as they are, empty or not.
    const auto emptyFolder = folder.getChildFile ("empty.wav");
    emptyFolder.createDirectory();
    const auto fullFolder = folder.getChildFile ("full");
    fullFolder.createDirectory();
    fullFolder.getChildFile ("keep.txt").replaceWithText ("kept");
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
        { { in, emptyFolder.getFullPathName() }, 6, "is a folder" },
        { { in, fullFolder.getFullPathName() }, 6, "is a folder" },
        { { doubles.getFullPathName(), out }, 5, "64-bit float" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runRenderer (c.args);
        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;
        EXPECT_FALSE (juce::File (out).exists()) << "no output on an error";
    }

    EXPECT_TRUE (emptyFolder.isDirectory());
    EXPECT_EQ (emptyFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (fullFolder.getChildFile ("keep.txt").loadFileAsString(), "kept");

    // And the good case beside them: values out of range are clamped as the controls do.
    const auto run = runRenderer ({ "--set", "inputGain=99", "--set", "bypass=0", in, out });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (juce::File (out).existsAsFile());
}

// A recording cut off: the data chunk is shorter than its header declares. What is there is
// processed and written, exactly that long, with a warning; nothing is padded.
TEST_F (Renderer, AShortDataChunkIsProcessedAsFarAsItGoes)
{
    const auto in = folder.getChildFile ("cut.wav");
    const auto out = folder.getChildFile ("out.wav");
    const auto source = testsignals::sine (2, 9600, 440.0, sampleRate, 0.5);
    writeWav (in, source, 16);

    // Cut the file a little over half-way through its data, mid-frame.
    constexpr int framesKept = 5000;
    const auto headerBytes = in.getSize() - 9600 * 4;
    {
        juce::FileOutputStream stream (in);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (stream.setPosition (headerBytes + framesKept * 4 + 2));
        ASSERT_TRUE (stream.truncate().wasOk());
    }

    const auto run = runRenderer ({ "--set", "bypass=1", in.getFullPathName(), out.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains ("warning")) << run.output;
    EXPECT_TRUE (run.output.contains ("declares 9600 frames but holds 5000")) << run.output;

    unsigned int bits = 0;
    bool isFloat = false;
    const auto written = readWav (out, bits, isFloat);
    ASSERT_EQ (written.getNumSamples(), framesKept);

    // Bypassed: the frames that were there, as the 16-bit file held them.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < framesKept; ++i)
            ASSERT_NEAR (written.getSample (ch, i), source.getSample (ch, i), 1.0f / 32768.0f)
                << ch << " " << i;
}
