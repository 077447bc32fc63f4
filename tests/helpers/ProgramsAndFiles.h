#pragma once

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

/** What the tests that run programs on files share: running a program, WAV files written and
    read back, and a folder of the test's own. */
namespace programs
{
struct Run
{
    int exitCode;
    juce::String output;
};

/** Runs `command` to its end (at most `timeoutMs`) and returns its exit code and what it
    wrote to the given streams. */
inline Run run (const juce::StringArray& command,
                int streams = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr,
                int timeoutMs = 60000)
{
    juce::ChildProcess process;

    if (! process.start (command, streams))
        return { -1, "could not start " + command[0] };

    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (timeoutMs);
    // On Windows, JUCE stops reading when it finds the pipe empty and then the process ended;
    // what the process wrote between those two looks is still in the pipe: read it now.
    output += process.readAllProcessOutput();
    return { static_cast<int> (process.getExitCode()), output };
}

/** Writes `audio` as a WAV file of the given rate and depth (32 bits: float). */
inline void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, int bitsPerSample,
                      double sampleRate)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), bitsPerSample, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** A WAV file's samples, and its depth and sample type; an empty buffer when it cannot be read. */
inline juce::AudioBuffer<float> readWav (const juce::File& file, unsigned int& bitsPerSample, bool& isFloat)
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

/** A test with a fresh folder of its own, removed afterwards. */
class FolderTest : public ::testing::Test
{
protected:
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }
};
} // namespace programs
