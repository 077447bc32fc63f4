#pragma once

#include <jack/jack.h>

#include <atomic>
#include <string>
#include <vector>

/**
    A JACK client of the tests' own: plays a 1 kHz sine (amplitude 0.5) from two output ports and
    records two input ports, frame for frame, into storage made up front.

    The recording holds what arrived at frame n beside what was played at frame n, so a test can
    compare them at any lag.
*/
class JackProbe final
{
public:
    static constexpr double sineHz = 1000.0;
    static constexpr float sineAmplitude = 0.5f;

    /** Opens the client on the default server; `isOpen` says whether that worked. */
    explicit JackProbe (int framesToKeep);
    ~JackProbe();

    JackProbe (const JackProbe&) = delete;
    JackProbe& operator= (const JackProbe&) = delete;

    bool isOpen() const noexcept { return client != nullptr; }
    double getSampleRate() const;

    /** Connects the probe's outputs to the inputs of the first client whose name starts with
        `clientPrefix`, and that client's outputs to the probe's inputs. */
    bool connectTo (const std::string& clientPrefix);

    /** Starts a fresh recording and waits (up to 10 s) until it is full. */
    bool record();

    /** The sample played at frame `frame` of the recording. */
    float played (long frame) const;

    /** The sample recorded on `channel` (0 or 1) at frame `frame`. */
    float recorded (int channel, long frame) const
    {
        return captured[static_cast<size_t> (channel)][static_cast<size_t> (frame)];
    }

    long size() const noexcept { return static_cast<long> (captured[0].size()); }

    /** True when the `length` frames recorded on `channel` from frame `start` equal what was
        played at one lag from 0 to `longestLag` frames (never before the recording's start):
        the route passed the sine through unchanged. */
    bool repeatsWhatWasPlayed (int channel, long start, long length, long longestLag) const;

private:
    static int processCallback (jack_nframes_t numFrames, void* self);
    int process (jack_nframes_t numFrames);

    jack_client_t* client = nullptr;
    jack_port_t* outs[2] {};
    jack_port_t* ins[2] {};
    std::vector<float> captured[2];
    std::atomic<long> position { 0 };
    std::atomic<long> startFrame { 0 };
    std::atomic<bool> recording { false };
    long frameCounter = 0;
};
