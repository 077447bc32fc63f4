/*
 * Plays a sine into two JACK outputs and captures two inputs into preallocated buffers. The audio
 * callback fills those buffers while `record` waits. `startFrame` ties each recorded frame to the
 * playback frame sent in the same cycle, so `played` and `repeatsWhatWasPlayed` can compare input
 * with output afterwards.
 */
#include "JackProbe.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

JackProbe::JackProbe (int framesToKeep)
{
    // Storage is made here, so the callback only writes into it; `size` reports this count.
    captured[0].assign (static_cast<size_t> (framesToKeep), 0.0f);
    captured[1].assign (static_cast<size_t> (framesToKeep), 0.0f);

    jack_status_t status {};
    client = jack_client_open ("vemora-probe", JackNoStartServer, &status);

    // Without a server the probe stays closed: it has no ports and no callback.
    if (client == nullptr)
        return;

    const char* outNames[] { "play_1", "play_2" };
    const char* inNames[] { "rec_1", "rec_2" };

    for (int ch = 0; ch < 2; ++ch)
    {
        outs[ch] = jack_port_register (client, outNames[ch], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        ins[ch] = jack_port_register (client, inNames[ch], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }

    jack_set_process_callback (client, processCallback, this);
    // From here on, `process` runs on JACK's thread and plays the sine whether or not anything is
    // being recorded.
    jack_activate (client);
}

JackProbe::~JackProbe()
{
    if (client != nullptr)
    {
        jack_deactivate (client);
        jack_client_close (client);
    }
}

double JackProbe::getSampleRate() const { return static_cast<double> (jack_get_sample_rate (client)); }

bool JackProbe::connectTo (const std::string& clientPrefix)
{
    const auto find = [&] (const char* suffix)
    {
        // With prefix "Vemora" and suffix "in_1" this becomes "^Vemora[^:]*:in_1$", and only the
        // first matching port is used.
        const auto pattern = "^" + clientPrefix + "[^:]*:" + suffix + "$";
        const char** ports = jack_get_ports (client, pattern.c_str(), nullptr, 0);
        std::string name = ports != nullptr && ports[0] != nullptr ? ports[0] : "";
        jack_free (ports);
        return name;
    };

    bool ok = true;

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto number = std::to_string (ch + 1);
        const auto theirIn = find (("in_" + number).c_str());
        const auto theirOut = find (("out_" + number).c_str());

        // A missing port returns false at once, and channel 0's connections may already stand by
        // then.
        if (theirIn.empty() || theirOut.empty())
            return false;

        // After one failed connect, `ok` short-circuits, so the later connects are skipped.
        ok = ok && jack_connect (client, jack_port_name (outs[ch]), theirIn.c_str()) == 0;
        ok = ok && jack_connect (client, theirOut.c_str(), jack_port_name (ins[ch])) == 0;
    }

    return ok;
}

bool JackProbe::record()
{
    // `position` is reset before `recording` is set, so the callback starts at frame 0 and stores
    // `startFrame`.
    position = 0;
    recording = true;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while (recording.load())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return true;
}

float JackProbe::played (long frame) const
{
    // This is the same formula as `process`, offset by the callback frame where recording began.
    const auto n = static_cast<double> (startFrame.load() + frame);
    return sineAmplitude *
           static_cast<float> (std::sin (2.0 * 3.14159265358979323846 * sineHz * n / getSampleRate()));
}

bool JackProbe::repeatsWhatWasPlayed (int channel, long start, long length, long longestLag) const
{
    // The lag is capped at `start`, so `n - lag` never goes below 0. Because comparison is exact
    // float equality, any change to the samples counts as processing.
    for (long lag = 0; lag <= std::min (start, longestLag); ++lag)
    {
        bool same = true;

        for (long n = start; n < start + length && same; ++n)
            same = recorded (channel, n) == played (n - lag);

        if (same)
            return true;
    }

    return false;
}

int JackProbe::processCallback (jack_nframes_t numFrames, void* self)
{
    return static_cast<JackProbe*> (self)->process (numFrames);
}

int JackProbe::process (jack_nframes_t numFrames)
{
    const auto rate = static_cast<double> (jack_get_sample_rate (client));
    const auto frames = static_cast<long> (numFrames);
    float* out[2] { static_cast<float*> (jack_port_get_buffer (outs[0], numFrames)),
                    static_cast<float*> (jack_port_get_buffer (outs[1], numFrames)) };
    const float* in[2] { static_cast<const float*> (jack_port_get_buffer (ins[0], numFrames)),
                         static_cast<const float*> (jack_port_get_buffer (ins[1], numFrames)) };

    for (long i = 0; i < frames; ++i)
    {
        const auto n = static_cast<double> (frameCounter + i);
        const auto value =
            sineAmplitude * static_cast<float> (std::sin (2.0 * 3.14159265358979323846 * sineHz * n / rate));
        out[0][i] = value;
        out[1][i] = value;
    }

    if (recording.load())
    {
        auto pos = position.load();

        // Recording starts at a block boundary, at that block's frame count.
        if (pos == 0)
            startFrame = frameCounter;

        // Frames beyond `size` in the final block are dropped.
        for (long i = 0; i < frames && pos < size(); ++i, ++pos)
            for (size_t ch = 0; ch < 2; ++ch)
                captured[ch][static_cast<size_t> (pos)] = in[ch][i];

        position = pos;

        // Clearing the flag is what ends the waiting in `record`.
        if (pos >= size())
            recording = false;
    }

    // The counter advances in every cycle, so the sine stays continuous across blocks.
    frameCounter += frames;
    return 0;
}
