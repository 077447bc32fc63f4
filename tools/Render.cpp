// vemora-render: runs a WAV file through Vemora's processing chain, offline.
//
//   vemora-render [--preset NAME] [--set key=value ...] [--block N] [--report] in.wav out.wav
//
// The parameters start at the values of Vemora's first start; --preset applies one of the ten
// presets (by name, any case), then each --set sets one control ("inputGain", "expThreshold",
// "expRatio", "compThreshold", "compRatio", "agcTarget", "limCeiling", "eq0" to "eq9", or
// "bypass" 0/1; the output stage's "truePeakEnabled" 0/1 and "truePeakCeiling" in dBTP). Values are clamped
// to the control's range and rounded to its 0.1 step, as the controls do. --block sets the block length
// (default 480). The output is a 32-bit float WAV at the input's rate with the input's channels (mono is
// processed as one channel). It is written to a temporary file first and only replaces out.wav once complete;
// a folder is never replaced. A file whose data chunk is shorter than its header declares (a recording cut
// off) is processed as far as it goes, with a warning: the output holds exactly those frames, and the exit
// code is 0, since everything the file holds was processed.
//
// --report measures the input and the output (EBU R128, with libebur128) and, once the output is
// written, prints one JSON object to standard output:
//   {"input": {"integratedLufs": -23.0, "loudnessRangeLu": 4.1, "truePeakDbtp": -2.9,
//              "samplePeakDbfs": -3.0}, "output": {...}}
// A value that does not exist (the loudness of silence, the peak of an empty file) is null.
// While a long file is processed and standard error is a terminal, the percentage done is shown
// there.

#include "audio/Parameters.h"
#include "audio/ProcessingChain.h"
#include "loudness/LoudnessMeter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>

#if JUCE_WINDOWS
#include <io.h>
#define VEMORA_ISATTY _isatty
#define VEMORA_FILENO _fileno
#else
#include <unistd.h>
#define VEMORA_ISATTY isatty
#define VEMORA_FILENO fileno
#endif

namespace
{
enum ExitCode
{
    ok = 0,
    usageError = 1,
    inputError = 2,
    unknownPreset = 3,
    unknownKey = 4,
    unsupportedFile = 5,
    outputError = 6,
};

constexpr int defaultBlockSize = 480;
constexpr int maxBlockSize = 65536;
constexpr int spanFrames = 16384;

int fail (ExitCode code, const juce::String& message)
{
    std::cerr << "vemora-render: " << message << "\n";
    return code;
}

int usage()
{
    std::cerr << "usage: vemora-render [--preset NAME] [--set key=value ...] [--block N] [--report]"
                 " in.wav out.wav\n";
    return usageError;
}

/** The seventeen parameters, the bypass flag, and how to set them. */
struct Settings
{
    parameters::Values values = parameters::firstStartValues();
    bool bypass = parameters::bypassFirstStart;
    std::array<double, parameters::numOutputSettings> output {
        parameters::outputTable[parameters::truePeakEnabled].firstStartValue,
        parameters::outputTable[parameters::truePeakCeiling].firstStartValue
    };

    bool applyPreset (const juce::String& name)
    {
        const auto* preset = parameters::findPreset (name.toStdString());

        if (preset == nullptr)
            return false;

        values = preset->values;
        return true;
    }

    /** Sets one parameter. Returns nothing when done, otherwise the exit code, with `problem`
        saying what is wrong. */
    std::optional<ExitCode> set (const juce::String& key, const juce::String& text, juce::String& problem)
    {
        const auto trimmed = text.trim();
        const auto isNumber = trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789+-.eE") &&
                              std::isfinite (trimmed.getDoubleValue());

        if (key == parameters::bypassKey)
        {
            if (trimmed != "0" && trimmed != "1")
            {
                problem = "bypass takes 0 or 1, not \"" + text + "\"";
                return usageError;
            }

            bypass = trimmed == "1";
            return std::nullopt;
        }

        if (const auto outputIndex = parameters::findOutputKey (key.toStdString()))
        {
            if (! isNumber)
            {
                problem = key + " takes a number, not \"" + text + "\"";
                return usageError;
            }

            output[*outputIndex] =
                parameters::constrain (parameters::outputTable[*outputIndex], trimmed.getDoubleValue());
            return std::nullopt;
        }

        const auto index = parameters::findKey (key.toStdString());

        if (! index.has_value())
        {
            problem = "unknown key \"" + key + "\"";
            return unknownKey;
        }

        if (! isNumber)
        {
            problem = key + " takes a number, not \"" + text + "\"";
            return usageError;
        }

        values[*index] = static_cast<float> (parameters::constrain (*index, trimmed.getDoubleValue()));
        return std::nullopt;
    }
};

/** What a WAV file's RIFF header says of its samples and where its data lies, read by hand:
    JUCE's reader refuses some files without saying why, and takes the declared data length on
    trust. */
struct WavHeader
{
    bool isRiffWave = false;
    /** 1 integer PCM, 3 IEEE float (an extensible format's sub-format when it has one). */
    int formatTag = 0;
    int bitsPerSample = 0;
    /** Where the data chunk's samples start, or -1 when there is none. */
    juce::int64 dataStart = -1;
    juce::int64 dataDeclaredBytes = 0;
};

WavHeader readWavHeader (const juce::File& file)
{
    WavHeader header;
    juce::FileInputStream in (file);
    char id[4] {};

    const auto readId = [&] { return in.read (id, 4) == 4; };
    const auto is = [&] (const char* name) { return std::memcmp (id, name, 4) == 0; };

    if (! in.openedOk() || ! readId() || ! is ("RIFF"))
        return header;

    in.readInt();

    if (! readId() || ! is ("WAVE"))
        return header;

    header.isRiffWave = true;
    constexpr int extensibleTag = 0xfffe;

    while (readId())
    {
        const auto size = static_cast<juce::int64> (static_cast<juce::uint32> (in.readInt()));
        const auto start = in.getPosition();

        if (is ("fmt "))
        {
            header.formatTag = static_cast<juce::uint16> (in.readShort());
            in.skipNextBytes (12); // channels, rate, bytes per second, block alignment
            header.bitsPerSample = static_cast<juce::uint16> (in.readShort());

            if (header.formatTag == extensibleTag && size >= 40)
            {
                in.skipNextBytes (8); // extension size, valid bits, channel mask
                header.formatTag = static_cast<juce::uint16> (in.readShort());
            }
        }
        else if (is ("data"))
        {
            header.dataStart = start;
            header.dataDeclaredBytes = size;
            break;
        }

        if (! in.setPosition (start + size + (size & 1)))
            break;
    }

    return header;
}

/** One side of the report: {"integratedLufs": ..., ...}, two decimals, null where none. */
std::string reportObject (const LoudnessMeter::Report& report)
{
    const auto number = [] (const std::optional<double>& value)
    {
        if (! value.has_value())
            return std::string ("null");

        char text[32];
        std::snprintf (text, sizeof (text), "%.2f", *value);
        return std::string (text);
    };

    return "{\"integratedLufs\": " + number (report.integratedLufs) +
           ", \"loudnessRangeLu\": " + number (report.loudnessRangeLu) +
           ", \"truePeakDbtp\": " + number (report.truePeakDbtp) +
           ", \"samplePeakDbfs\": " + number (report.samplePeakDbfs) + "}";
}

/** The percentage done on standard error, for files of a minute or more, when it is a
    terminal: nothing goes into a log or a pipe. */
class Progress
{
public:
    Progress (juce::int64 totalFrames, double sampleRate)
        : total (totalFrames), shown (totalFrames >= static_cast<juce::int64> (60.0 * sampleRate) &&
                                      VEMORA_ISATTY (VEMORA_FILENO (stderr)) != 0)
    {
    }

    void update (juce::int64 done)
    {
        if (! shown)
            return;

        const auto percent = static_cast<int> (100 * done / std::max<juce::int64> (1, total));

        if (percent != lastPercent)
        {
            lastPercent = percent;
            std::cerr << "\rvemora-render: " << percent << " %" << std::flush;
        }
    }

    ~Progress()
    {
        if (shown && lastPercent >= 0)
            std::cerr << "\r                    \r" << std::flush;
    }

private:
    juce::int64 total;
    bool shown;
    int lastPercent = -1;
};

juce::String presetNames()
{
    juce::StringArray names;

    for (const auto& preset : parameters::presets)
        names.add (preset.name);

    return names.joinIntoString (", ");
}

int render (const juce::StringArray& args)
{
    Settings settings;
    int blockSize = defaultBlockSize;
    juce::StringArray files;
    juce::String preset;
    std::vector<std::pair<juce::String, juce::String>> sets;
    bool report = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "--preset" || arg == "--set" || arg == "--block")
        {
            if (i + 1 >= args.size())
                return fail (usageError, arg + " needs a value");

            const auto value = args[++i];

            if (arg == "--preset")
            {
                preset = value;
            }
            else if (arg == "--set")
            {
                if (! value.containsChar ('='))
                    return fail (usageError, "--set takes key=value, not \"" + value + "\"");

                sets.emplace_back (value.upToFirstOccurrenceOf ("=", false, false),
                                   value.fromFirstOccurrenceOf ("=", false, false));
            }
            else
            {
                blockSize = value.getIntValue();

                if (! value.trim().containsOnly ("0123456789") || blockSize < 1 || blockSize > maxBlockSize)
                    return fail (usageError,
                                 "--block takes a length from 1 to " + juce::String (maxBlockSize));
            }
        }
        else if (arg == "--report")
        {
            report = true;
        }
        else if (arg.startsWith ("--"))
        {
            return fail (usageError, "unknown option " + arg);
        }
        else
        {
            files.add (arg);
        }
    }

    if (files.size() != 2)
        return usage();

    // The preset first, then the single values in the order given.
    if (preset.isNotEmpty() && ! settings.applyPreset (preset))
        return fail (unknownPreset, "unknown preset \"" + preset + "\" (one of: " + presetNames() + ")");

    for (const auto& [key, value] : sets)
    {
        juce::String problem;

        if (const auto error = settings.set (key, value, problem))
            return fail (*error, problem);
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto inFile = cwd.getChildFile (files[0]);
    const auto outFile = cwd.getChildFile (files[1]);

    if (! inFile.existsAsFile())
        return fail (inputError, "no such file: " + inFile.getFullPathName());

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inFile));

    const auto header = readWavHeader (inFile);

    if (reader == nullptr)
    {
        constexpr int ieeeFloatTag = 3;

        if (header.isRiffWave && header.formatTag == ieeeFloatTag && header.bitsPerSample == 64)
            return fail (unsupportedFile, inFile.getFileName() +
                                              " holds 64-bit float samples: only files of 8 to 32 bits are"
                                              " processed (convert it to 32-bit float)");

        return fail (inputError, "cannot read " + inFile.getFullPathName() + " as a WAV file");
    }

    const auto numChannels = static_cast<int> (reader->numChannels);

    if (numChannels < 1 || numChannels > ProcessingChain::numChannels)
        return fail (unsupportedFile, inFile.getFileName() + " has " + juce::String (numChannels) +
                                          " channels: only mono and stereo files are processed");

    if (reader->sampleRate <= 0.0)
        return fail (unsupportedFile, inFile.getFileName() + " has no sample rate");

    if (! outFile.getParentDirectory().isDirectory())
        return fail (outputError, "no such folder: " + outFile.getParentDirectory().getFullPathName());

    if (outFile.isDirectory())
        return fail (outputError, outFile.getFullPathName() + " is a folder: give the output file's name");

    // A data chunk cut short: process what is there, and say so.
    auto frames = reader->lengthInSamples;
    const auto bytesPerFrame = static_cast<juce::int64> (reader->numChannels * reader->bitsPerSample / 8);

    if (header.dataStart >= 0 && bytesPerFrame > 0)
    {
        const auto held = std::max<juce::int64> (0, inFile.getSize() - header.dataStart) / bytesPerFrame;

        if (held < frames)
        {
            std::cerr << "vemora-render: warning: " << inFile.getFileName() << " declares " << frames
                      << " frames but holds " << held << ": the output has those " << held << "\n";
            frames = held;
        }
    }

    const juce::TemporaryFile temporary (outFile);
    std::unique_ptr<juce::AudioFormatWriter> writer;

    if (auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile()); stream->openedOk())
    {
        writer.reset (juce::WavAudioFormat().createWriterFor (
            stream.get(), reader->sampleRate, static_cast<unsigned int> (numChannels), 32, {}, 0));
        if (writer != nullptr)
            stream.release(); // now owned by the writer
    }

    if (writer == nullptr)
        return fail (outputError, "cannot write " + outFile.getFullPathName());

    ProcessingChain chain;
    parameters::apply (chain, settings.values, settings.bypass);
    for (size_t i = 0; i < settings.output.size(); ++i)
        parameters::applyOutput (chain, i, settings.output[i]);
    chain.prepare (reader->sampleRate, blockSize);

    // The file is read and written in spans of whole blocks (about 16k frames) and each span is
    // processed block by block: the chain sees the same blocks as with one read per block, and
    // the reader, which goes to the file on every call, makes far fewer system calls.
    const auto span = blockSize * std::max (1, spanFrames / blockSize);
    juce::AudioBuffer<float> spanBuffer (numChannels, span);

    std::unique_ptr<LoudnessMeter> inputLoudness, outputLoudness;

    if (report)
    {
        inputLoudness =
            std::make_unique<LoudnessMeter> (numChannels, reader->sampleRate, LoudnessMeter::Scope::report);
        outputLoudness =
            std::make_unique<LoudnessMeter> (numChannels, reader->sampleRate, LoudnessMeter::Scope::report);

        if (! inputLoudness->isValid() || ! outputLoudness->isValid())
            return fail (unsupportedFile, "cannot measure the loudness of " + inFile.getFileName() + " at " +
                                              juce::String (reader->sampleRate) + " Hz");
    }

    Progress progress (frames, reader->sampleRate);

    for (juce::int64 start = 0; start < frames; start += span)
    {
        const auto length = static_cast<int> (std::min<juce::int64> (span, frames - start));
        juce::AudioBuffer<float> view (spanBuffer.getArrayOfWritePointers(), numChannels, length);

        if (! reader->read (&view, 0, length, start, true, true))
            return fail (inputError, "read error in " + inFile.getFullPathName());

        if (inputLoudness != nullptr)
            inputLoudness->addFrames (view.getArrayOfReadPointers(), length);

        for (int offset = 0; offset < length; offset += blockSize)
        {
            juce::AudioBuffer<float> block (spanBuffer.getArrayOfWritePointers(), numChannels, offset,
                                            std::min (blockSize, length - offset));
            chain.process (block);
        }

        if (! writer->writeFromAudioSampleBuffer (view, 0, length))
            return fail (outputError, "write error on " + outFile.getFullPathName());

        if (outputLoudness != nullptr)
            outputLoudness->addFrames (view.getArrayOfReadPointers(), length);

        progress.update (start + length);
    }

    writer.reset(); // completes the WAV header

    if (! temporary.overwriteTargetFileWithTemporary())
        return fail (outputError, "cannot write " + outFile.getFullPathName());

    if (report)
        std::cout << "{\"input\": " << reportObject (inputLoudness->getReport())
                  << ", \"output\": " << reportObject (outputLoudness->getReport()) << "}" << std::endl;

    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return render (args);
}
