// vemora-render: runs a WAV file through Vemora's processing chain, offline.
//
//   vemora-render [--preset NAME] [--set key=value ...] [--block N] [--report] in.wav out.wav
//   vemora-render --help      (prints this synopsis and exits 0)
//
// The parameters start at the values of Vemora's first start; --preset applies one of the ten
// presets (by name, any case), then each --set sets one control ("inputGain", "expThreshold",
// "expRatio", "compThreshold", "compRatio", "agcTarget", "limCeiling", "eq0" to "eq9", or
// "bypass" 0/1; the output stage's "truePeakEnabled" 0/1 and "truePeakCeiling" in dBTP). Values are clamped
// to the control's range and rounded to its 0.1 step, as the controls do. --block sets the block length
// (default 480). The chain runs with denormal numbers flushed to zero, as on the audio thread.
//
// The input: a RIFF or RF64 WAV file of one or two channels of 8, 16, 24 or 32-bit integer or
// 32-bit float samples (plain or WAVE_FORMAT_EXTENSIBLE). Its chunks are walked here, not left
// to JUCE's reader: a header without a usable fmt chunk before the data (none, too short,
// running past the end of the file, no channels, no rate, a frame size that is not the
// samples') is refused with exit code 2, and other sample formats (12 bits, 64-bit float,
// A-law...) or more channels with exit code 5, each with the reason. Where the data chunk
// declares 0 bytes (a recorder that has not closed its file), more than the file holds (a
// recording cut off) or a size that wrapped past 4 GB, the data runs to the end of the file
// (a 0-byte data chunk followed by whole chunks is empty): the output holds exactly the whole
// frames there, a warning says how many, and the exit code is 0, since everything the file
// holds was processed. RF64 files follow the same rule with their ds64 size.
//
// The output is a 32-bit float WAV at the input's rate with the input's channels (mono is
// processed as one channel). An output that names the input file, by any spelling or link
// (same device and inode; volume and file index on Windows), is refused with exit code 6
// before anything is written. A regular file is written to a temporary file beside it first
// and only replaces it once complete; a symbolic link is followed and its target replaced the
// same way, the link staying; a folder is never replaced. A device, a named pipe or "-"
// (standard output: `vemora-render in.wav - | next-tool`) is written straight through as a
// stream, the header's sizes given by the input's frame count, in the same bytes a file gets;
// a write error there (a full device, a reader gone) is exit code 6.
//
// --report measures the input and the output (EBU R128, with libebur128) and, once the output is
// written, prints one JSON object to standard output:
//   {"input": {"integratedLufs": -23.0, "loudnessRangeLu": 4.1, "truePeakDbtp": -2.9,
//              "samplePeakDbfs": -3.0}, "output": {...}}
// A value that does not exist (the loudness of silence, the peak of an empty file) is null.
// With "-" as the output, standard output carries the audio: --report is then refused (exit
// code 1) rather than mixed into it. While a long file is processed and standard error is a
// terminal, the percentage done is shown there.
//
// Exit codes: 1 usage, 2 input missing or unreadable, 3 unknown preset, 4 unknown key, 5 a file
// it does not process, 6 output not writable, a folder, or the input file.

#include "audio/Parameters.h"
#include "audio/ProcessingChain.h"
#include "loudness/LoudnessMeter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <optional>
#include <vector>

#if JUCE_WINDOWS
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#define VEMORA_ISATTY _isatty
#define VEMORA_FILENO _fileno
#else
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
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

// The synopsis, as the manual page vemora-render(1) gives it (a test holds the two together).
constexpr const char* synopsis =
    "usage: vemora-render [--preset NAME] [--set key=value ...] [--block N] [--report] in.wav out.wav\n"
    "       vemora-render --help\n";

int usage()
{
    std::cerr << synopsis;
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

/** A sample format the renderer takes: 8, 16, 24 or 32-bit integer, or 32-bit float. */
enum class SampleFormat
{
    integer,
    ieeeFloat,
};

/** Where a WAV file's samples lie and what they are, found by walking its chunks by hand. JUCE's
    reader takes the declared data length on trust (a recording not closed yet declares 0 bytes,
    one cut off declares more than it holds, and a size past 4 GB wraps), reads a data chunk
    placed before the fmt chunk as empty, and renders sample formats it cannot convert as
    silence. */
struct WavLayout
{
    int channels = 0;
    double sampleRate = 0.0;
    /** The bits of one sample's container (an extensible format's valid bits may be fewer: they
        are read in their container, as JUCE does). */
    int bitsPerSample = 0;
    SampleFormat format = SampleFormat::integer;
    juce::int64 dataStart = 0;
    /** The frames the header declares, and the frames taken (to the end of the file when the
        declared size is 0, more than the file holds, or wrapped past 4 GB). */
    juce::int64 declaredFrames = 0;
    juce::int64 frames = 0;

    int bytesPerFrame() const noexcept { return channels * bitsPerSample / 8; }
};

/** Why a file is not rendered: the exit code and what is wrong with it. */
struct WavProblem
{
    ExitCode code;
    juce::String reason;
};

constexpr juce::int64 fourGigabytes = juce::int64 (1) << 32;
constexpr juce::uint32 rf64SizeMarker = 0xffffffffu;
constexpr int pcmTag = 1;
constexpr int ieeeFloatTag = 3;
constexpr int extensibleTag = 0xfffe;

/** Whether the bytes from `position` to `fileSize` are whole chunks (a printable four-letter id
    and a size that lands inside the file), ending exactly at the end of the file or one pad
    byte short of it. A data chunk that declares 0 bytes and is followed by such chunks is truly
    empty; audio almost never looks like this. */
bool isChunksToTheEnd (juce::InputStream& in, juce::int64 position, juce::int64 fileSize)
{
    if (position >= fileSize)
        return false;

    while (position + 8 <= fileSize)
    {
        char id[4] {};

        if (! in.setPosition (position) || in.read (id, 4) != 4)
            return false;

        for (const auto c : id)
            if (c < ' ' || c > '~')
                return false;

        const auto size = static_cast<juce::int64> (static_cast<juce::uint32> (in.readInt()));
        const auto next = position + 8 + size + (size & 1);

        if (next == fileSize || (next == fileSize + 1 && (size & 1) != 0))
            return true;

        if (next > fileSize)
            return false;

        position = next;
    }

    return false;
}

/** Reads what `in` (a file of `fileSize` bytes) holds, or why it is not rendered. */
std::optional<WavProblem> readWavLayout (juce::InputStream& in, juce::int64 fileSize, WavLayout& layout)
{
    char id[4] {};
    const auto readId = [&] { return in.read (id, 4) == 4; };
    const auto is = [&] (const char* name) { return std::memcmp (id, name, 4) == 0; };
    const auto unreadable = [] (const juce::String& why) { return WavProblem { inputError, why }; };

    if (fileSize < 12 || ! readId() || ! (is ("RIFF") || is ("RF64") || is ("BW64")))
        return unreadable ("it has no RIFF or RF64 header");

    const auto isRf64 = ! is ("RIFF");
    in.readInt(); // the RIFF size: recorders that are not finished leave it wrong, and no use

    if (! readId() || ! is ("WAVE"))
        return unreadable ("it is a RIFF file but not a WAVE file");

    // RF64 (and BW64) keep the 64-bit sizes in a ds64 chunk that comes first.
    juce::int64 rf64DataBytes = 0;

    if (isRf64)
    {
        constexpr juce::uint32 ds64MinimumBytes = 28;

        if (! readId() || ! is ("ds64"))
            return unreadable ("it is an RF64 file without a ds64 chunk");

        const auto size = static_cast<juce::uint32> (in.readInt());

        if (size < ds64MinimumBytes || 20 + static_cast<juce::int64> (size) > fileSize)
            return unreadable ("its ds64 chunk is too short or cut off");

        in.readInt64(); // the RIFF size
        rf64DataBytes = in.readInt64();

        if (! in.setPosition (20 + static_cast<juce::int64> (size) + (size & 1)))
            return unreadable ("its ds64 chunk is cut off");
    }

    bool haveFormat = false;
    int formatTag = 0, blockAlign = 0;
    juce::int64 declaredBytes = -1;

    while (in.getPosition() + 8 <= fileSize && readId())
    {
        const auto size32 = static_cast<juce::uint32> (in.readInt());
        const auto size = static_cast<juce::int64> (size32);
        const auto body = in.getPosition();

        if (is ("fmt "))
        {
            constexpr juce::int64 plainBytes = 16, extensibleBytes = 40;

            if (size < plainBytes)
                return unreadable ("its format chunk (fmt) is too short");

            if (body + size > fileSize)
                return unreadable ("its format chunk (fmt) declares " + juce::String (size) +
                                   " bytes, more than the file holds");

            formatTag = static_cast<juce::uint16> (in.readShort());
            layout.channels = static_cast<juce::uint16> (in.readShort());
            layout.sampleRate = static_cast<double> (static_cast<juce::uint32> (in.readInt()));
            in.readInt(); // bytes per second
            blockAlign = static_cast<juce::uint16> (in.readShort());
            layout.bitsPerSample = static_cast<juce::uint16> (in.readShort());

            if (formatTag == extensibleTag)
            {
                if (size < extensibleBytes)
                    return unreadable ("its extensible format chunk (fmt) is too short");

                in.skipNextBytes (8); // extension size, valid bits, channel mask

                // The sub-format GUID: a plain format tag in its first two bytes, then the fixed
                // tail 0000-0000-0010-800000aa00389b71.
                constexpr unsigned char guidTail[14] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                         0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
                const auto subFormat = static_cast<juce::uint16> (in.readShort());
                unsigned char tail[14] {};
                in.read (tail, sizeof (tail));
                formatTag = std::memcmp (tail, guidTail, sizeof (tail)) == 0 ? subFormat : -1;
            }

            haveFormat = true;
        }
        else if (is ("data"))
        {
            if (! haveFormat)
                return unreadable ("its data chunk comes before its format chunk (fmt)");

            declaredBytes = isRf64 && size32 == rf64SizeMarker ? rf64DataBytes : size;

            // A 64-bit size past the largest file: more than any file holds.
            if (declaredBytes < 0)
                declaredBytes = std::numeric_limits<juce::int64>::max();

            layout.dataStart = body;
            break;
        }

        if (! in.setPosition (body + size + (size & 1)))
            break;
    }

    if (! haveFormat)
        return unreadable ("it has no format chunk (fmt)");

    if (declaredBytes < 0)
        return unreadable ("it has no data chunk");

    if (layout.channels == 0)
        return unreadable ("its format chunk gives no channels");

    // JUCE's reader took the rate as a signed 32-bit number and refused what it made negative;
    // so does this (the writer stores the rate in the same field).
    if (layout.sampleRate <= 0.0 || layout.sampleRate > std::numeric_limits<juce::int32>::max())
        return unreadable ("its format chunk gives no usable sample rate");

    if (layout.channels > ProcessingChain::numChannels)
        return WavProblem { unsupportedFile, "it has " + juce::String (layout.channels) +
                                                 " channels: only mono and stereo files are processed" };

    const auto bits = layout.bitsPerSample;

    if (formatTag == pcmTag && (bits == 8 || bits == 16 || bits == 24 || bits == 32))
        layout.format = SampleFormat::integer;
    else if (formatTag == ieeeFloatTag && bits == 32)
        layout.format = SampleFormat::ieeeFloat;
    else if (formatTag == ieeeFloatTag && bits == 64)
        return WavProblem { unsupportedFile, "it holds 64-bit float samples: only files of 8 to 32 bits are "
                                             "processed (convert it to 32-bit float)" };
    else
        return WavProblem {
            unsupportedFile,
            "it holds " +
                (formatTag == pcmTag         ? juce::String (bits) + "-bit integer samples"
                 : formatTag == ieeeFloatTag ? juce::String (bits) + "-bit float samples"
                 : formatTag < 0             ? juce::String ("samples of an unknown extensible format")
                                             : "samples of WAV format 0x" +
                                       juce::String::toHexString (formatTag).paddedLeft ('0', 4)) +
                ": only 8, 16, 24 and 32-bit integer and 32-bit float samples are processed"
        };

    if (blockAlign != layout.bytesPerFrame())
        return unreadable ("its format chunk gives " + juce::String (blockAlign) + " bytes a frame for " +
                           juce::String (layout.channels) + " channels of " + juce::String (bits) + " bits");

    // How far the data goes. A recorder that has not closed its file yet leaves 0 bytes
    // declared; a file cut off declares more than it holds; a RIFF writer past 4 GB leaves the
    // size modulo 4 GB. In each the data runs to the end of the file (less whole wraps of 4 GB
    // when chunks follow the data). A 0-byte chunk followed by whole chunks is truly empty.
    const auto held = std::max<juce::int64> (0, fileSize - layout.dataStart);
    auto dataBytes = declaredBytes;

    if (declaredBytes > held || (declaredBytes == 0 && ! isChunksToTheEnd (in, layout.dataStart, fileSize)))
        dataBytes = held;
    else if (! isRf64 && held - declaredBytes >= fourGigabytes)
        dataBytes = declaredBytes + (held - declaredBytes) / fourGigabytes * fourGigabytes;

    layout.declaredFrames = declaredBytes / layout.bytesPerFrame();
    layout.frames = dataBytes / layout.bytesPerFrame();
    return std::nullopt;
}

/** Reads the samples a WavLayout found, converted as JUCE's WAV reader converts them. */
class WavDataReader final : public juce::AudioFormatReader
{
public:
    /** Takes ownership of `stream`. */
    WavDataReader (juce::InputStream* stream, const WavLayout& layout)
        : AudioFormatReader (stream, "WAV file"), dataStart (layout.dataStart),
          frameBytes (layout.bytesPerFrame())
    {
        sampleRate = layout.sampleRate;
        bitsPerSample = static_cast<unsigned int> (layout.bitsPerSample);
        numChannels = static_cast<unsigned int> (layout.channels);
        usesFloatingPointData = layout.format == SampleFormat::ieeeFloat;
        lengthInSamples = layout.frames;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                           startSampleInFile, numSamples, lengthInSamples);

        if (numSamples <= 0)
            return true;

        if (! input->setPosition (dataStart + startSampleInFile * frameBytes))
            return false;

        while (numSamples > 0)
        {
            const auto count = std::min (numSamples, bufferBytes / frameBytes);

            // Fewer bytes than the file held a moment ago: it shrank while being read.
            if (input->read (buffer, count * frameBytes) != count * frameBytes)
                return false;

            convert (destChannels, numDestChannels, startOffsetInDestBuffer, count);
            startOffsetInDestBuffer += count;
            numSamples -= count;
        }

        return true;
    }

private:
    static constexpr int bufferBytes = 1 << 16;

    void convert (int* const* dest, int numDest, int offset, int count) const noexcept
    {
        using LE = juce::AudioData::LittleEndian;
        using Int32 = juce::AudioData::Int32;
        const auto channels = static_cast<int> (numChannels);

        switch (bitsPerSample)
        {
            case 8:
                ReadHelper<Int32, juce::AudioData::UInt8, LE>::read (dest, offset, numDest, buffer, channels,
                                                                     count);
                break;
            case 16:
                ReadHelper<Int32, juce::AudioData::Int16, LE>::read (dest, offset, numDest, buffer, channels,
                                                                     count);
                break;
            case 24:
                ReadHelper<Int32, juce::AudioData::Int24, LE>::read (dest, offset, numDest, buffer, channels,
                                                                     count);
                break;
            default:
                if (usesFloatingPointData)
                    ReadHelper<juce::AudioData::Float32, juce::AudioData::Float32, LE>::read (
                        dest, offset, numDest, buffer, channels, count);
                else
                    ReadHelper<Int32, Int32, LE>::read (dest, offset, numDest, buffer, channels, count);
                break;
        }
    }

    juce::int64 dataStart;
    int frameBytes;
    juce::HeapBlock<char> buffer { static_cast<size_t> (bufferBytes) };
};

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

/** Where the output goes. A regular file (or a name not taken yet) is written to a temporary
    file beside it that replaces it once complete; a symbolic link is followed to its target,
    which is replaced the same way, the link staying as it is. A device, a named pipe or "-"
    (standard output) cannot be replaced: they are written straight through as a stream. */
struct OutputTarget
{
    bool isStream = false;
    /** The file to replace (links followed), when not a stream. */
    juce::File file;
    /** The device or pipe to write, or "-", when a stream. */
    juce::String streamPath;
};

/** The file system's identity of a file: device and inode, or volume and file index. */
struct FileIdentity
{
    juce::uint64 volume = 0, index = 0;

    bool operator== (const FileIdentity& other) const noexcept
    {
        return volume == other.volume && index == other.index;
    }
};

/** The identity of the file `path` names (links followed), or of standard output for "-";
    nothing when there is no such file or it cannot be opened. */
std::optional<FileIdentity> identityOf (const juce::String& path)
{
#if JUCE_WINDOWS
    const auto handle = path == "-"
                            ? GetStdHandle (STD_OUTPUT_HANDLE)
                            : CreateFileW (path.toWideCharPointer(), 0,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);

    if (handle == INVALID_HANDLE_VALUE || handle == nullptr)
        return std::nullopt;

    BY_HANDLE_FILE_INFORMATION info {};
    const auto known = GetFileInformationByHandle (handle, &info) != 0;

    if (path != "-")
        CloseHandle (handle);

    if (! known)
        return std::nullopt;

    return FileIdentity { info.dwVolumeSerialNumber,
                          (static_cast<juce::uint64> (info.nFileIndexHigh) << 32) | info.nFileIndexLow };
#else
    struct stat info
    {
    };

    if ((path == "-" ? fstat (STDOUT_FILENO, &info) : stat (path.toRawUTF8(), &info)) != 0)
        return std::nullopt;

    return FileIdentity { static_cast<juce::uint64> (info.st_dev), static_cast<juce::uint64> (info.st_ino) };
#endif
}

#if JUCE_WINDOWS
/** Whether `name` is one of Windows' device names (NUL, CON, COM1...), which name no file in any
    folder, or a path in the device namespace (\\.\pipe\..., \\.\NUL). */
bool isWindowsDevice (const juce::String& name)
{
    if (name.startsWith ("\\\\.\\") || name.startsWith ("//./"))
        return true;

    const auto base = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();

    for (const auto* device : { "NUL", "CON", "PRN", "AUX", "CONIN$", "CONOUT$" })
        if (base == device)
            return true;

    return base.length() == 4 && (base.startsWith ("COM") || base.startsWith ("LPT")) &&
           juce::CharacterFunctions::isDigit (base[3]) && base[3] != '0';
}
#endif

/** Decides where `name` (as given on the command line) is written, or why it cannot be. */
std::optional<WavProblem> findOutputTarget (const juce::String& name, const juce::File& cwd,
                                            OutputTarget& target)
{
    if (name == "-")
    {
        target.isStream = true;
        target.streamPath = name;
        return std::nullopt;
    }

    auto file = cwd.getChildFile (name);

#if JUCE_WINDOWS
    if (isWindowsDevice (name))
    {
        target.isStream = true;
        target.streamPath = name;
        return std::nullopt;
    }

    if (file.isSymbolicLink())
        file = file.getLinkedTarget();
#else
    const auto path = file.getFullPathName();
    struct stat info
    {
    };

    if (lstat (path.toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode))
    {
        if (stat (path.toRawUTF8(), &info) == 0)
        {
            // An existing target: its own name, with every link on the way resolved.
            if (S_ISREG (info.st_mode))
            {
                char resolved[PATH_MAX + 1] {};

                if (realpath (path.toRawUTF8(), resolved) == nullptr)
                    return WavProblem { outputError, "cannot follow the link " + path };

                file = juce::File (juce::String::fromUTF8 (resolved));
            }
        }
        else
        {
            // A link to a file not there yet: follow the links one by one to the name to create.
            constexpr int maxLinks = 40;
            int links = 0;

            while (lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode))
            {
                char linked[PATH_MAX + 1] {};
                const auto length = readlink (file.getFullPathName().toRawUTF8(), linked, PATH_MAX);

                if (length < 0 || ++links > maxLinks)
                    return WavProblem { outputError, "cannot follow the link " + path };

                file = file.getSiblingFile (juce::String::fromUTF8 (linked, static_cast<int> (length)));
            }
        }
    }

    if (stat (file.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode) &&
        ! S_ISDIR (info.st_mode))
    {
        target.isStream = true;
        target.streamPath = file.getFullPathName();
        return std::nullopt;
    }
#endif

    if (! file.getParentDirectory().isDirectory())
        return WavProblem { outputError, "no such folder: " + file.getParentDirectory().getFullPathName() };

    if (file.isDirectory())
        return WavProblem { outputError,
                            file.getFullPathName() + " is a folder: give the output file's name" };

    // A name ending in a separator means a folder, which this is not.
    if (name.endsWithChar ('/') || name.endsWithChar (juce::File::getSeparatorChar()))
        return WavProblem { outputError, name + " is not a folder" };

    // Marked read-only, a file is not replaced behind its owner's back (cp and a shell's >
    // refuse too).
    if (file.existsAsFile() && ! file.hasWriteAccess())
        return WavProblem { outputError, file.getFullPathName() + " is read-only" };

    target.file = file;
    return std::nullopt;
}

/** A WAV file written straight through to standard output, a device or a named pipe, which
    cannot go back to patch the header: the header is written first with the sizes that the
    frame count gives, in the same layout as JUCE's writer gives a file (so that a stream and a
    file of the same audio hold the same bytes). Samples are 32-bit float. */
class StreamWavWriter
{
public:
    ~StreamWavWriter()
    {
        if (file != nullptr && file != stdout)
            std::fclose (file);
    }

    /** Opens `path` ("-": standard output) for writing, without creating or truncating it. */
    bool open (const juce::String& path)
    {
        if (path == "-")
        {
#if JUCE_WINDOWS
            if (_setmode (_fileno (stdout), _O_BINARY) == -1)
                return false;
#endif
            file = stdout;
        }
        else
        {
#if JUCE_WINDOWS
            file = _wfopen (path.toWideCharPointer(), L"wb");
#else
            const auto descriptor = ::open (path.toRawUTF8(), O_WRONLY | O_CLOEXEC);

            if (descriptor >= 0)
            {
                file = fdopen (descriptor, "wb");

                if (file == nullptr)
                    ::close (descriptor);
            }
#endif
        }

#if ! JUCE_WINDOWS
        // A reader that goes away is a write error (exit code 6), not a silent death by signal.
        std::signal (SIGPIPE, SIG_IGN);
#endif
        return file != nullptr;
    }

    /** Writes the header of a file of `frames` frames. */
    bool writeHeader (int channels, double sampleRate, juce::int64 frames)
    {
        numChannels = channels;
        const auto frameBytes = static_cast<juce::int64> (channels) * 4;
        const auto dataBytes = frames * frameBytes;
        const auto isRf64 = dataBytes >= fourGigabytes;
        // As JUCE's writer counts it: 'WAVE', a 40-byte fmt chunk, the data chunk and room for
        // a ds64 chunk (a JUNK chunk of the same size in a RIFF file).
        const auto riffBytes = 4 + 8 + 40 + 8 + dataBytes + (dataBytes & 1) + 8 + 28;
        const auto rate = static_cast<int> (sampleRate);

        juce::MemoryOutputStream header;
        const auto chunk = [&header] (const char* id, int size)
        {
            header.write (id, 4);
            header.writeInt (size);
        };

        if (isRf64)
        {
            chunk ("RF64", -1);
            header.write ("WAVE", 4);
            chunk ("ds64", 28);
            header.writeInt64 (riffBytes);
            header.writeInt64 (dataBytes);
            header.writeRepeatedByte (0, 12); // sample count and table length
            chunk ("fmt ", 40);
            header.writeShort (static_cast<short> (extensibleTag));
        }
        else
        {
            chunk ("RIFF", static_cast<int> (riffBytes));
            header.write ("WAVE", 4);
            chunk ("JUNK", 52);
            header.writeRepeatedByte (0, 52);
            chunk ("fmt ", 16);
            header.writeShort (ieeeFloatTag);
        }

        header.writeShort (static_cast<short> (channels));
        header.writeInt (rate);
        header.writeInt (static_cast<int> (static_cast<double> (frameBytes) * sampleRate));
        header.writeShort (static_cast<short> (frameBytes));
        header.writeShort (32);

        if (isRf64)
        {
            constexpr unsigned char ieeeFloatGuid[16] = { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                          0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
            header.writeShort (22); // extension size
            header.writeShort (32); // valid bits
            header.writeInt (0);    // channel mask: none for mono and stereo
            header.write (ieeeFloatGuid, sizeof (ieeeFloatGuid));
        }

        chunk ("data", isRf64 ? -1 : static_cast<int> (dataBytes));
        return write (header.getData(), header.getDataSize());
    }

    /** Writes the first `length` frames of `audio`. */
    bool writeFrames (const juce::AudioBuffer<float>& audio, int length)
    {
        using Source = juce::AudioData::Format<juce::AudioData::Float32, juce::AudioData::NativeEndian>;
        using Dest = juce::AudioData::Format<juce::AudioData::Float32, juce::AudioData::LittleEndian>;
        const auto samples = static_cast<size_t> (length) * static_cast<size_t> (numChannels);

        if (interleaved.size() < samples)
            interleaved.resize (samples);

        juce::AudioData::interleaveSamples (
            juce::AudioData::NonInterleavedSource<Source> { audio.getArrayOfReadPointers(), numChannels },
            juce::AudioData::InterleavedDest<Dest> { interleaved.data(), numChannels }, length);
        return write (interleaved.data(), samples * sizeof (float));
    }

    /** Flushes and closes: true when everything reached the stream. A stream that buffers
        reports some write errors only here. */
    bool finish()
    {
        auto good = std::fflush (file) == 0 && std::ferror (file) == 0;

        if (file != stdout)
            good = std::fclose (file) == 0 && good;

        file = nullptr;
        return good;
    }

private:
    bool write (const void* data, size_t bytes) { return std::fwrite (data, 1, bytes, file) == bytes; }

    std::FILE* file = nullptr;
    int numChannels = 0;
    std::vector<float> interleaved;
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

        if (arg == "--help")
        {
            std::cout << synopsis;
            return ok;
        }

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

    // With "-" the audio goes to standard output, where the report would be mixed into it.
    if (report && files[1] == "-")
        return fail (usageError, "--report prints on standard output, which carries the audio with \"-\":"
                                 " write the output to a file or a named pipe to have the report");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto inFile = cwd.getChildFile (files[0]);

    if (! inFile.existsAsFile())
        return fail (inputError, "no such file: " + inFile.getFullPathName());

    auto stream = std::make_unique<juce::FileInputStream> (inFile);

    if (! stream->openedOk())
        return fail (inputError, "cannot open " + inFile.getFullPathName());

    WavLayout layout;

    if (const auto problem = readWavLayout (*stream, inFile.getSize(), layout))
        return fail (problem->code,
                     problem->code == inputError
                         ? "cannot read " + inFile.getFullPathName() + " as a WAV file: " + problem->reason
                         : inFile.getFileName() + ": " + problem->reason);

    const auto numChannels = layout.channels;
    const auto sampleRate = layout.sampleRate;
    const auto frames = layout.frames;

    // The output must not name the input, by any spelling or link: the input would be replaced
    // by the output, or read while it is written.
    const auto inIdentity = identityOf (inFile.getFullPathName());
    const auto outIdentity =
        identityOf (files[1] == "-" ? files[1] : cwd.getChildFile (files[1]).getFullPathName());

    if (inIdentity.has_value() && outIdentity.has_value() && *inIdentity == *outIdentity)
        return fail (outputError, files[1] + " is the input file " + inFile.getFullPathName() +
                                      ": give the output another name");

    OutputTarget target;

    if (const auto problem = findOutputTarget (files[1], cwd, target))
        return fail (problem->code, problem->reason);

    const auto outName =
        target.isStream ? (target.streamPath == "-" ? juce::String ("standard output") : target.streamPath)
                        : target.file.getFullPathName();

    if (frames != layout.declaredFrames)
        std::cerr << "vemora-render: warning: " << inFile.getFileName() << " declares "
                  << layout.declaredFrames << " frames but holds " << frames << ": the output has those "
                  << frames << "\n";

    WavDataReader reader (stream.release(), layout);

    std::unique_ptr<LoudnessMeter> inputLoudness, outputLoudness;

    if (report)
    {
        inputLoudness =
            std::make_unique<LoudnessMeter> (numChannels, sampleRate, LoudnessMeter::Scope::report);
        outputLoudness =
            std::make_unique<LoudnessMeter> (numChannels, sampleRate, LoudnessMeter::Scope::report);

        if (! inputLoudness->isValid() || ! outputLoudness->isValid())
            return fail (unsupportedFile, "cannot measure the loudness of " + inFile.getFileName() + " at " +
                                              juce::String (sampleRate) + " Hz");
    }

    // A regular file: through a temporary file beside it. A stream: straight through.
    std::optional<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    StreamWavWriter streamWriter;

    if (target.isStream)
    {
        if (! streamWriter.open (target.streamPath) ||
            ! streamWriter.writeHeader (numChannels, sampleRate, frames))
            return fail (outputError, "cannot write " + outName);
    }
    else
    {
        temporary.emplace (target.file);

        if (auto out = std::make_unique<juce::FileOutputStream> (temporary->getFile()); out->openedOk())
        {
            writer.reset (juce::WavAudioFormat().createWriterFor (
                out.get(), sampleRate, static_cast<unsigned int> (numChannels), 32, {}, 0));
            if (writer != nullptr)
                out.release(); // now owned by the writer
        }

        if (writer == nullptr)
            return fail (outputError, "cannot write " + outName);
    }

    ProcessingChain chain;
    parameters::apply (chain, settings.values, settings.bypass);
    for (size_t i = 0; i < settings.output.size(); ++i)
        parameters::applyOutput (chain, i, settings.output[i]);
    chain.prepare (sampleRate, blockSize);

    // The file is read and written in spans of whole blocks (about 16k frames) and each span is
    // processed block by block: the chain sees the same blocks as with one read per block, and
    // the reader, which goes to the file on every call, makes far fewer system calls.
    const auto span = blockSize * std::max (1, spanFrames / blockSize);
    juce::AudioBuffer<float> spanBuffer (numChannels, span);

    Progress progress (frames, sampleRate);

    // A stage with look-ahead (the true-peak limiter) delays the audio: its first `latency`
    // output frames come before the input's first, and the input's last frames come out only
    // after it ends. Those first frames are left out, and as many frames of silence follow the
    // input, so that the output lines up with the input and holds all of it.
    const auto latency = static_cast<juce::int64> (chain.getLatencySamples());
    const auto processedFrames = frames + latency;

    for (juce::int64 start = 0; start < processedFrames; start += span)
    {
        const auto length = static_cast<int> (std::min<juce::int64> (span, processedFrames - start));
        const auto fromFile = static_cast<int> (std::clamp<juce::int64> (frames - start, 0, length));
        juce::AudioBuffer<float> view (spanBuffer.getArrayOfWritePointers(), numChannels, length);

        if (fromFile > 0 && ! reader.read (&view, 0, fromFile, start, true, true))
            return fail (inputError, "read error in " + inFile.getFullPathName());

        if (fromFile < length)
            view.clear (fromFile, length - fromFile);

        if (inputLoudness != nullptr && fromFile > 0)
            inputLoudness->addFrames (view.getArrayOfReadPointers(), fromFile);

        {
            // As on the audio thread: release tails decaying in silence would otherwise pass
            // through denormal numbers, slow to compute, and could reach the output.
            const juce::ScopedNoDenormals noDenormals;

            for (int offset = 0; offset < length; offset += blockSize)
            {
                juce::AudioBuffer<float> block (spanBuffer.getArrayOfWritePointers(), numChannels, offset,
                                                std::min (blockSize, length - offset));
                chain.process (block);
            }
        }

        const auto skip = static_cast<int> (std::clamp<juce::int64> (latency - start, 0, length));
        const auto toWrite = length - skip;

        if (toWrite > 0)
        {
            juce::AudioBuffer<float> written (spanBuffer.getArrayOfWritePointers(), numChannels, skip,
                                              toWrite);

            if (! (writer != nullptr ? writer->writeFromAudioSampleBuffer (written, 0, toWrite)
                                     : streamWriter.writeFrames (written, toWrite)))
                return fail (outputError, "write error on " + outName);

            if (outputLoudness != nullptr)
                outputLoudness->addFrames (written.getArrayOfReadPointers(), toWrite);
        }

        progress.update (std::min (frames, start + length));
    }

    if (target.isStream)
    {
        if (! streamWriter.finish())
            return fail (outputError, "write error on " + outName);
    }
    else
    {
        writer.reset(); // completes the WAV header

        // The writer's stream flushes as it closes and says nothing of a failure there (a full
        // disk): a complete file has exactly the header's 104 bytes and the samples.
        constexpr juce::int64 headerBytes = 104;

        if (temporary->getFile().getSize() != headerBytes + frames * numChannels * 4)
            return fail (outputError, "write error on " + outName);

        if (! temporary->overwriteTargetFileWithTemporary())
            return fail (outputError, "cannot write " + outName);
    }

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
