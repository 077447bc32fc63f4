#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

/**
    EBU R128 loudness of one programme, measured by libebur128 (ITU-R BS.1770 K-weighting and
    gating, true peak by 4x oversampling below 96 kHz).

    `Scope::report` measures a whole file: integrated loudness, loudness range, true peak and
    sample peak. `Scope::live` measures a running signal in constant memory: the short-term
    loudness (the last 3 s) and the true peak of each chunk added. Frames come planar, as the
    chain's buffers hold them, and are interleaved here in a scratch buffer of fixed size.
    Not thread-safe: one thread at a time.
*/
class LoudnessMeter final
{
public:
    enum class Scope
    {
        live,
        report
    };

    /** The figures of a whole programme. A value that does not exist (the loudness of silence,
        the peak of an empty file) is empty. */
    struct Report
    {
        std::optional<double> integratedLufs, loudnessRangeLu, truePeakDbtp, samplePeakDbfs;
    };

    /** Channels 1 or 2; any sample rate libebur128 takes (up to 2.8 MHz). `isValid` says
        whether the library accepted them. */
    LoudnessMeter (int numChannels, double sampleRate, Scope scope);
    ~LoudnessMeter();

    bool isValid() const noexcept { return library != nullptr; }
    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Adds `numFrames` frames, one pointer per channel. Non-finite samples count as silence,
        so one bad sample cannot poison the measurement for the rest of the programme. */
    void addFrames (const float* const* channels, int numFrames);

    /** The short-term loudness in LUFS: minus infinity for silence. Live scope. */
    double getShortTermLufs() const;

    /** The highest true peak (linear) of the frames added by the last `addFrames`, over all
        channels and every part the frames were handed to the library in. Live scope. */
    double getLastTruePeak() const noexcept { return lastTruePeak; }

    /** The figures so far. Report scope. */
    Report getReport() const;

    /** A level in dB from a linear amplitude, or nothing for zero (and below). */
    static std::optional<double> amplitudeToDb (double amplitude);

private:
    int numChannels;
    double sampleRate;
    /** The library's state; null when it refused the channels or the rate. */
    struct Library;
    std::unique_ptr<Library> library;
    std::vector<float> interleaved;
    double lastTruePeak = 0.0;

    /** The highest true peak of the library's last call, over all channels. */
    double libraryLastTruePeak() const;

    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;
};
