// The offline renderer, run as the separate program it is.

#include "audio/Parameters.h"
#include "audio/ProcessingChain.h"
#include "helpers/ProgramsAndFiles.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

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

/** One chunk of a hand-made WAV file: its id, its body and the size its header gives (the
    body's own size unless told). */
struct Chunk
{
    const char* id;
    juce::MemoryBlock body;
    std::optional<juce::uint32> sizeField = std::nullopt;
};

/** A RIFF (or RF64) file of the given chunks, bodies padded to an even length. */
juce::MemoryBlock riffFile (const char* riffId, const std::vector<Chunk>& chunks)
{
    juce::MemoryOutputStream out;
    out.write (riffId, 4);
    out.writeInt (0); // patched below
    out.write ("WAVE", 4);

    for (const auto& chunk : chunks)
    {
        out.write (chunk.id, 4);
        out.writeInt (
            static_cast<int> (chunk.sizeField.value_or (static_cast<juce::uint32> (chunk.body.getSize()))));
        out << chunk.body;
        if ((chunk.body.getSize() & 1) != 0)
            out.writeByte (0);
    }

    juce::MemoryBlock file (out.getData(), out.getDataSize());
    const auto riffSize =
        std::strcmp (riffId, "RIFF") == 0 ? static_cast<juce::uint32> (file.getSize() - 8) : 0xffffffffu;
    // An RF64 file's real size goes in its ds64 chunk, the first (after the 20 bytes before it).
    if (std::strcmp (riffId, "RIFF") != 0 && file.getSize() >= 28)
        for (int b = 0; b < 8; ++b)
            static_cast<juce::uint8*> (file.getData())[20 + b] =
                static_cast<juce::uint8> (((file.getSize() - 8) >> (8 * b)) & 0xff);

    for (int b = 0; b < 4; ++b)
        static_cast<juce::uint8*> (file.getData())[4 + b] =
            static_cast<juce::uint8> ((riffSize >> (8 * b)) & 0xff);
    return file;
}

/** A fmt chunk's body: 16 bytes, or 40 with the extensible sub-format whose tag is given. */
juce::MemoryBlock fmtBody (int tag, int channels, int bitsPerSample, int blockAlign, int subFormatTag = 0)
{
    juce::MemoryOutputStream out;
    out.writeShort (static_cast<short> (tag));
    out.writeShort (static_cast<short> (channels));
    out.writeInt (static_cast<int> (sampleRate));
    out.writeInt (static_cast<int> (sampleRate) * blockAlign);
    out.writeShort (static_cast<short> (blockAlign));
    out.writeShort (static_cast<short> (bitsPerSample));

    if (subFormatTag != 0)
    {
        constexpr unsigned char guidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        out.writeShort (22);
        out.writeShort (static_cast<short> (bitsPerSample));
        out.writeInt (3); // front left and right
        out.writeShort (static_cast<short> (subFormatTag));
        out.write (guidTail, sizeof (guidTail));
    }

    return { out.getData(), out.getDataSize() };
}

/** `fmt` with the sample rate field set to `rate`. */
juce::MemoryBlock withRate (juce::MemoryBlock fmt, juce::uint32 rate)
{
    for (int b = 0; b < 4; ++b)
        static_cast<juce::uint8*> (fmt.getData())[4 + b] =
            static_cast<juce::uint8> ((rate >> (8 * b)) & 0xff);
    return fmt;
}

/** `audio` as interleaved little-endian samples: integers of 8 to 32 bits, or 32-bit float. */
juce::MemoryBlock sampleBytes (const juce::AudioBuffer<float>& audio, int bitsPerSample, bool isFloat)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        {
            const auto value = static_cast<double> (audio.getSample (ch, i));
            const auto integer =
                static_cast<juce::int64> (std::lround (value * std::ldexp (1.0, bitsPerSample - 1)));

            if (isFloat)
                out.writeFloat (audio.getSample (ch, i));
            else if (bitsPerSample == 8)
                out.writeByte (static_cast<char> (integer + 128));
            else
                for (int b = 0; b < bitsPerSample / 8; ++b)
                    out.writeByte (static_cast<char> ((integer >> (8 * b)) & 0xff));
        }
    }

    return { out.getData(), out.getDataSize() };
}

/** An RF64 ds64 chunk's body giving `dataBytes` for the data chunk (riffFile fills in the RIFF
    size). */
juce::MemoryBlock ds64Body (juce::int64 dataBytes)
{
    juce::MemoryOutputStream out;
    out.writeInt64 (0);
    out.writeInt64 (dataBytes);
    out.writeInt64 (0);
    out.writeInt (0);
    return { out.getData(), out.getDataSize() };
}

/** The first `bytes` of `block`. */
juce::MemoryBlock firstBytes (const juce::MemoryBlock& block, size_t bytes)
{
    return { block.getData(), std::min (bytes, block.getSize()) };
}

juce::MemoryBlock contentsOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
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
        { { "--report", in, "-" }, 1, "--report prints on standard output" },
        { { folder.getChildFile ("missing.wav").getFullPathName(), out }, 2, "no such file" },
        { { notWav.getFullPathName(), out }, 2, "cannot read" },
        { { "--preset", "ROCK", in, out }, 3, "unknown preset" },
        { { "--set", "volume=3", in, out }, 4, "unknown key" },
        { { threeChannels.getFullPathName(), out }, 5, "3 channels" },
        { { in, folder.getChildFile ("no/such/folder/out.wav").getFullPathName() }, 6, "no such folder" },
        { { in, emptyFolder.getFullPathName() }, 6, "is a folder" },
        { { in, fullFolder.getFullPathName() }, 6, "is a folder" },
        { { doubles.getFullPathName(), out }, 5, "64-bit float" },
        { { in, out + "/" }, 6, "is not a folder" },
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

    // A file marked read-only is not replaced, as cp would not replace it (root may write any
    // file, so there the mark says nothing).
    {
        const auto readOnly = folder.getChildFile ("read-only.wav");
        readOnly.replaceWithText ("kept");
        readOnly.setReadOnly (true);

        if (readOnly.hasWriteAccess())
        {
            std::cout << "[ note     ] read-only files are writable here (root): not checked\n";
        }
        else
        {
            const auto run = runRenderer ({ in, readOnly.getFullPathName() });
            EXPECT_EQ (run.exitCode, 6) << run.output;
            EXPECT_TRUE (run.output.contains ("is read-only")) << run.output;
            EXPECT_EQ (readOnly.loadFileAsString(), "kept");
        }

        readOnly.setReadOnly (false);
    }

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

// Headers as writers leave them, good and bad. What the file holds is rendered (bypassed, so
// the output is the input) to its last whole frame and never padded; a header that cannot be
// made sense of, or samples of a kind not read, are refused with their exit code and a reason,
// never rendered as nothing or as silence.
TEST_F (Renderer, ReadsWhatTheFileHoldsAndRefusesHeadersItCannotMakeSenseOf)
{
    constexpr int frames = 9600, cutFrames = 5000;
    const auto source = testsignals::sine (2, frames, 440.0, sampleRate, 0.5);
    const auto pcm16 = sampleBytes (source, 16, false);
    const auto cut16 = firstBytes (pcm16, cutFrames * 4 + 2); // cut mid-frame
    const auto fmt16 = fmtBody (1, 2, 16, 4);

    // What JUCE's own writer leaves while its file is open: the data chunk declares 0 bytes.
    const auto recording = folder.getChildFile ("recording.wav");
    {
        auto* stream = new juce::FileOutputStream (recording);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream, sampleRate, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (source, 0, frames);
        stream->flush();
        ASSERT_TRUE (recording.copyFileTo (folder.getChildFile ("unfinished.wav")));
    }

    struct Case
    {
        const char* name;
        juce::MemoryBlock file;
        int exitCode;
        const char* says; // in what it prints ("" for nothing in particular)
        int framesOut;    // with exit code 0
        int bits = 16;    // of the samples in the file
    };
    const std::vector<Case> cases {
        { "plain", riffFile ("RIFF", { { "fmt ", fmt16 }, { "data", pcm16 } }), 0, "", frames },
        { "recorder still writing", contentsOf (folder.getChildFile ("unfinished.wav")), 0,
          "declares 0 frames but holds 9600", frames },
        { "data declares 0 bytes", riffFile ("RIFF", { { "fmt ", fmt16 }, { "data", pcm16, 0u } }), 0,
          "declares 0 frames but holds 9600", frames },
        { "cut off", riffFile ("RIFF", { { "fmt ", fmt16 }, { "data", cut16, frames * 4u } }), 0,
          "declares 9600 frames but holds 5000", cutFrames },
        { "an empty data chunk, then a LIST chunk",
          riffFile ("RIFF", { { "fmt ", fmt16 }, { "data", {} }, { "LIST", { "INFO", 4 } } }), 0, "", 0 },
        { "metadata after the data",
          riffFile ("RIFF", { { "fmt ", fmt16 }, { "data", pcm16 }, { "LIST", { "INFOabcd", 8 } } }), 0, "",
          frames },
        { "RF64",
          riffFile ("RF64",
                    { { "ds64", ds64Body (frames * 4) }, { "fmt ", fmt16 }, { "data", pcm16, 0xffffffffu } }),
          0, "", frames },
        { "RF64 cut off",
          riffFile ("RF64",
                    { { "ds64", ds64Body (frames * 4) }, { "fmt ", fmt16 }, { "data", cut16, 0xffffffffu } }),
          0, "declares 9600 frames but holds 5000", cutFrames },
        { "RF64 declaring 0 bytes",
          riffFile ("RF64", { { "ds64", ds64Body (0) }, { "fmt ", fmt16 }, { "data", pcm16, 0xffffffffu } }),
          0, "declares 0 frames but holds 9600", frames },
        { "8-bit",
          riffFile ("RIFF", { { "fmt ", fmtBody (1, 2, 8, 2) }, { "data", sampleBytes (source, 8, false) } }),
          0, "", frames, 8 },
        { "32-bit integer",
          riffFile ("RIFF",
                    { { "fmt ", fmtBody (1, 2, 32, 8) }, { "data", sampleBytes (source, 32, false) } }),
          0, "", frames, 32 },
        { "extensible 24-bit",
          riffFile ("RIFF", { { "fmt ", fmtBody (0xfffe, 2, 24, 6, 1) },
                              { "data", sampleBytes (source, 24, false) } }),
          0, "", frames, 24 },
        { "extensible float",
          riffFile ("RIFF", { { "fmt ", fmtBody (0xfffe, 2, 32, 8, 3) },
                              { "data", sampleBytes (source, 32, true) } }),
          0, "", frames, 32 },
        { "data before fmt", riffFile ("RIFF", { { "data", pcm16 }, { "fmt ", fmt16 } }), 2,
          "before its format chunk", 0 },
        { "fmt size 0xFFFFFFF0", riffFile ("RIFF", { { "fmt ", fmt16, 0xfffffff0u }, { "data", pcm16 } }), 2,
          "format chunk (fmt) declares 4294967280 bytes", 0 },
        { "fmt too short", riffFile ("RIFF", { { "fmt ", firstBytes (fmt16, 14) }, { "data", pcm16 } }), 2,
          "too short", 0 },
        { "no fmt", riffFile ("RIFF", { { "LIST", { "INFO", 4 } }, { "data", pcm16 } }), 2,
          "before its format", 0 },
        { "no data", riffFile ("RIFF", { { "fmt ", fmt16 } }), 2, "no data chunk", 0 },
        { "no channels", riffFile ("RIFF", { { "fmt ", fmtBody (1, 0, 16, 0) }, { "data", pcm16 } }), 2,
          "no channels", 0 },
        { "no sample rate", riffFile ("RIFF", { { "fmt ", withRate (fmt16, 0) }, { "data", pcm16 } }), 2,
          "no usable sample rate", 0 },
        { "a sample rate past 2^31 Hz",
          riffFile ("RIFF", { { "fmt ", withRate (fmt16, 0x80000000u) }, { "data", pcm16 } }), 2,
          "no usable sample rate", 0 },
        { "RF64 declaring 2^63 bytes or more",
          riffFile ("RF64", { { "ds64", ds64Body (-1) }, { "fmt ", fmt16 }, { "data", pcm16, 0xffffffffu } }),
          0, "but holds 9600", frames },
        { "frame size not the samples'",
          riffFile ("RIFF", { { "fmt ", fmtBody (1, 2, 16, 6) }, { "data", pcm16 } }), 2, "6 bytes a frame",
          0 },
        { "12 bits in a 16-bit file",
          riffFile ("RIFF", { { "fmt ", fmtBody (1, 2, 12, 4) }, { "data", pcm16 } }), 5,
          "12-bit integer samples", 0 },
        { "65535 channels", riffFile ("RIFF", { { "fmt ", fmtBody (1, 0xffff, 16, 4) }, { "data", pcm16 } }),
          5, "65535 channels", 0 },
        { "16-bit float", riffFile ("RIFF", { { "fmt ", fmtBody (3, 2, 16, 4) }, { "data", pcm16 } }), 5,
          "16-bit float samples", 0 },
        { "A-law", riffFile ("RIFF", { { "fmt ", fmtBody (6, 2, 8, 2) }, { "data", pcm16 } }), 5,
          "WAV format 0x0006", 0 },
        { "extensible A-law",
          riffFile ("RIFF", { { "fmt ", fmtBody (0xfffe, 2, 8, 2, 6) }, { "data", pcm16 } }), 5,
          "WAV format 0x0006", 0 },
        { "RIFX (big-endian)", riffFile ("RIFX", { { "fmt ", fmt16 }, { "data", pcm16 } }), 2, "no RIFF", 0 },
    };

    const auto in = folder.getChildFile ("in.wav");
    const auto out = folder.getChildFile ("out.wav");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (in.replaceWithData (c.file.getData(), c.file.getSize()));
        out.deleteFile();

        const auto run = runRenderer ({ "--set", "bypass=1", in.getFullPathName(), out.getFullPathName() });
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE (run.output.contains (c.says)) << run.output;

        if (c.exitCode != 0)
        {
            EXPECT_FALSE (out.exists()) << "no output on an error";
            continue;
        }

        // A warning whenever the frames taken are not those declared, and only then.
        EXPECT_EQ (run.output.contains ("warning"), juce::String (c.says).isNotEmpty()) << run.output;

        unsigned int bits = 0;
        bool isFloat = false;
        const auto written = readWav (out, bits, isFloat);
        EXPECT_EQ (written.getNumSamples(), c.framesOut);

        // The frames the file held, as exact as its samples' depth.
        if (written.getNumSamples() == c.framesOut && c.framesOut > 0)
        {
            juce::AudioBuffer<float> held (2, c.framesOut);
            for (int ch = 0; ch < 2; ++ch)
                held.copyFrom (ch, 0, source, ch, 0, c.framesOut);
            EXPECT_LE (testsignals::maxDifference (written, held), std::ldexp (1.0f, 1 - c.bits));
        }
    }
}

// The output names the input file by another spelling or through a link: refused before
// anything is written, the input left as it was and no file left behind.
TEST_F (Renderer, RefusesAnOutputThatIsTheInputFile)
{
    const auto in = folder.getChildFile ("self.wav");
    writeWav (in, testsignals::sine (2, 4800, 440.0, sampleRate, 0.5));
    const auto before = contentsOf (in);
    const auto path = in.getFullPathName();
    const auto separator = juce::File::getSeparatorString();

    struct Case
    {
        const char* name;
        juce::String output;
    };
    std::vector<Case> cases {
        { "the same path", path },
        { "another spelling", folder.getFullPathName() + separator + "." + separator + ".." + separator +
                                  folder.getFileName() + separator + "self.wav" },
    };

    // Links, where the file system makes them (a Windows account may lack the right to make a
    // symbolic link).
    std::error_code error;
    const auto symbolic = folder.getChildFile ("symbolic.wav");
    std::filesystem::create_symlink (path.toStdString(), symbolic.getFullPathName().toStdString(), error);
    if (! error)
        cases.push_back ({ "a symbolic link", symbolic.getFullPathName() });
    else
#if JUCE_WINDOWS
        std::cout << "(not checked: cannot make a symbolic link here: " << error.message() << ")\n";
#else
        ADD_FAILURE() << "cannot make a symbolic link here: " << error.message();
#endif

    const auto hard = folder.getChildFile ("hard.wav");
    std::filesystem::create_hard_link (path.toStdString(), hard.getFullPathName().toStdString(), error);
    if (! error)
        cases.push_back ({ "a hard link", hard.getFullPathName() });
    else
#if JUCE_WINDOWS
        std::cout << "(not checked: cannot make a hard link here: " << error.message() << ")\n";
#else
        ADD_FAILURE() << "cannot make a hard link here: " << error.message();
#endif

    const auto filesBefore = folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runRenderer ({ "--set", "bypass=1", path, c.output });
        EXPECT_EQ (run.exitCode, 6) << run.output;
        EXPECT_TRUE (run.output.contains ("is the input file")) << run.output;
        EXPECT_TRUE (contentsOf (in) == before) << "the input is as it was";
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), filesBefore);
    }

    if (symbolic.exists())
    {
        EXPECT_TRUE (symbolic.isSymbolicLink());
    }
}

// Loud audio then a long stretch of digital silence, in blocks long enough for the equaliser's
// ringing to decay below 1e-38 within one block: without flush-to-zero the output carries
// denormal numbers (and every stage computes with them, slowly).
TEST_F (Renderer, LeavesNoDenormalInTheOutputAfterLoudAudio)
{
    constexpr int loudFrames = 4800, silentFrames = 96000;
    auto programme = testsignals::noise (2, loudFrames + silentFrames, 0.9f);
    programme.clear (loudFrames, silentFrames);
    const auto in = folder.getChildFile ("in.wav");
    const auto out = folder.getChildFile ("out.wav");
    writeWav (in, programme, 32);

    for (const auto block : { "480", "65536" })
    {
        SCOPED_TRACE (block);
        const auto run = runRenderer (
            { "--set", "expRatio=1", "--block", block, in.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        unsigned int bits = 0;
        bool isFloat = false;
        const auto rendered = readWav (out, bits, isFloat);
        ASSERT_EQ (rendered.getNumSamples(), programme.getNumSamples());

        int denormals = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < rendered.getNumSamples(); ++i)
                denormals += std::fpclassify (rendered.getSample (ch, i)) == FP_SUBNORMAL ? 1 : 0;

        EXPECT_EQ (denormals, 0);
        EXPECT_GT (testsignals::rms (rendered, 0, 0, loudFrames), 0.01) << "the loud part came through";
    }
}

// Finite samples far beyond full scale in a float file: the output stays finite, within full
// scale and free of DC, and a second after the fault it is the programme as a clean file gives
// it, the level within 0.3 dB (one sample of 2e19 used to turn every later output sample into
// exactly +1.0; a burst held at +12 dBFS still lifts the AGC's slow level detector a little).
TEST_F (Renderer, HugeSamplesLeaveNoTraceAfterASecond)
{
    constexpr int faultAt = 48000, faultLength = 480;
    const auto programme = testsignals::sine (2, 4 * 48000, 440.0, sampleRate, 0.5);

    struct Case
    {
        const char* name;
        float (*sample) (int i); // the fault's i-th sample
    };
    const Case cases[] {
        { "one sample of 2e19", [] (int i) { return i == 0 ? 2.0e19f : std::nanf (""); } },
        { "a ramp from 1e3 to the largest float",
          [] (int i)
          {
              return static_cast<float> (
                  1.0e3 * std::pow (static_cast<double> (std::numeric_limits<float>::max()) / 1.0e3,
                                    i / (faultLength - 1.0)));
          } },
        { "16-bit integers handed over as floats",
          [] (int i) { return std::round (32767.0f * std::sin (0.3f * static_cast<float> (i))); } },
    };

    const auto in = folder.getChildFile ("in.wav");
    const auto out = folder.getChildFile ("out.wav");
    unsigned int bits = 0;
    bool isFloat = false;

    writeWav (in, programme, 32);
    ASSERT_EQ (runRenderer ({ in.getFullPathName(), out.getFullPathName() }).exitCode, 0);
    const auto clean = readWav (out, bits, isFloat);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto faulty = programme;
        for (int i = 0; i < faultLength; ++i)
            if (const auto value = c.sample (i); ! std::isnan (value))
                for (int ch = 0; ch < 2; ++ch)
                    faulty.setSample (ch, faultAt + i, value);

        writeWav (in, faulty, 32);
        const auto run = runRenderer ({ in.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        const auto rendered = readWav (out, bits, isFloat);
        ASSERT_EQ (rendered.getNumSamples(), programme.getNumSamples());
        ASSERT_TRUE (testsignals::allFinite (rendered));
        EXPECT_LE (rendered.getMagnitude (0, rendered.getNumSamples()), 1.0f);

        const auto from = faultAt + faultLength + 48000;
        const auto length = rendered.getNumSamples() - from;

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_GT (testsignals::differenceBelowDb (rendered, clean, ch, from, length), 30.0)
                << "the level within 0.3 dB of the clean render's";
            EXPECT_LT (std::abs (testsignals::mean (rendered, ch, from, length)), 1.0e-3) << "no DC";
        }
    }
}

// The true-peak limiter looks ahead and so delays the audio: the renderer takes the delay out,
// so that the output lines up with the input and ends where it ends. Where nothing comes near
// the ceiling the stage only delays, and the output is the one without it, sample for sample.
TEST_F (Renderer, TheTruePeakLimitersDelayIsTakenOut)
{
    // Quiet enough that the output peaks some 20 dB under the ceiling.
    const auto programme = testsignals::sweep (2, 48000 + 123, 40.0, 12000.0, sampleRate, 0.03);
    const auto in = folder.getChildFile ("in.wav");
    const auto out = folder.getChildFile ("out.wav");
    writeWav (in, programme, 32);
    unsigned int bits = 0;
    bool isFloat = false;

    std::vector<juce::AudioBuffer<float>> outputs;
    for (const auto* enabled : { "truePeakEnabled=0", "truePeakEnabled=1" })
    {
        const auto run = runRenderer ({ "--set", "agcTarget=-30", "--set", "limCeiling=0", "--set", enabled,
                                        "--set", "truePeakCeiling=0", "--block", "333", in.getFullPathName(),
                                        out.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        outputs.push_back (readWav (out, bits, isFloat));
        ASSERT_EQ (outputs.back().getNumSamples(), programme.getNumSamples()) << enabled;
    }

    EXPECT_LT (outputs[0].getMagnitude (0, outputs[0].getNumSamples()), 0.3f);
    EXPECT_GT (outputs[0].getMagnitude (0, outputs[0].getNumSamples() - 10, 10), 0.001f)
        << "audio to the end";
    EXPECT_LT (testsignals::maxDifference (outputs[0], outputs[1]), 1.0e-6f);
}

#if ! JUCE_WINDOWS
/** Whether `path` names a character device (links followed). */
bool isCharacterDevice (const char* path)
{
    struct stat info
    {
    };
    return stat (path, &info) == 0 && S_ISCHR (info.st_mode);
}

// Outputs that are not regular files. A link is written at its target, through a temporary file
// beside it, and stays a link; a named pipe and standard output carry the WAV as a stream, the
// same bytes as a file gets (the header's sizes from the input's frame count); a write error on a
// stream is exit code 6 and the device stays a device.
TEST_F (Renderer, WritesThroughLinksPipesAndStandardOutput)
{
    const auto in = folder.getChildFile ("in.wav");
    writeWav (in, testsignals::sine (2, 24000, 440.0, sampleRate, 0.5), 16);
    const auto asFile = folder.getChildFile ("file.wav");
    ASSERT_EQ (runRenderer ({ in.getFullPathName(), asFile.getFullPathName() }).exitCode, 0);
    const auto expected = contentsOf (asFile);
    ASSERT_GT (expected.getSize(), 24000u * 8u);

    // A link to an existing file, and one to a file not made yet, in another folder.
    const auto targets = folder.getChildFile ("targets");
    ASSERT_TRUE (targets.createDirectory());
    const auto oldTarget = targets.getChildFile ("old.wav");
    oldTarget.replaceWithText ("old content");
    const auto newTarget = targets.getChildFile ("new.wav");

    for (const auto& target : { oldTarget, newTarget })
    {
        SCOPED_TRACE (target.getFileName());
        const auto link = folder.getChildFile ("link-" + target.getFileName());
        ASSERT_TRUE (target.createSymbolicLink (link, true));
        const auto run = runRenderer ({ in.getFullPathName(), link.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (link.isSymbolicLink());
        EXPECT_EQ (contentsOf (target), expected);
        EXPECT_EQ (targets.getNumberOfChildFiles (juce::File::findFiles), target == oldTarget ? 1 : 2)
            << "nothing left beside the target";
    }

    // A named pipe with a reader that copies what comes through into a file.
    {
        const auto pipe = folder.getChildFile ("pipe.wav");
        const auto copy = folder.getChildFile ("copied.wav");
        ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
        juce::ChildProcess reader;
        ASSERT_TRUE (reader.start (juce::StringArray { "dd", "if=" + pipe.getFullPathName(),
                                                       "of=" + copy.getFullPathName(), "status=none" },
                                   0));
        const auto run = runRenderer ({ in.getFullPathName(), pipe.getFullPathName() });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        const auto finished = reader.waitForProcessToFinish (60000);
        if (! finished)
            reader.kill(); // still waiting for a writer: our own reader, ended by its pid
        ASSERT_TRUE (finished);
        EXPECT_EQ (contentsOf (copy), expected);

        struct stat info
        {
        };
        EXPECT_TRUE (lstat (pipe.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode))
            << "the pipe is still a pipe";
    }

    // "-": standard output, into the pipe that the test reads.
    {
        juce::ChildProcess renderer;
        ASSERT_TRUE (renderer.start (juce::StringArray { VEMORA_RENDER_PATH, in.getFullPathName(), "-" },
                                     juce::ChildProcess::wantStdOut));
        juce::MemoryOutputStream received;
        char chunk[65536];

        for (;;)
        {
            const auto count = renderer.readProcessOutput (chunk, sizeof (chunk));
            if (count <= 0)
                break;
            received.write (chunk, static_cast<size_t> (count));
        }

        ASSERT_TRUE (renderer.waitForProcessToFinish (60000));
        EXPECT_EQ (renderer.getExitCode(), 0u);
        EXPECT_EQ (received.getMemoryBlock(), expected);
    }

    // A device that refuses every write.
    {
        const auto run = runRenderer ({ in.getFullPathName(), "/dev/full" });
        EXPECT_EQ (run.exitCode, 6) << run.output;
        EXPECT_TRUE (run.output.contains ("write error on /dev/full")) << run.output;
        EXPECT_TRUE (isCharacterDevice ("/dev/full"));
    }
}
#endif
