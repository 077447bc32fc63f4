// A JACK client for long runs: plays a programme-like signal into Vemora's inputs and checks every
// sample that comes back from its outputs. It connects (again) whenever a Vemora client appears,
// so the application may be restarted under it. On SIGINT or SIGTERM it prints what it saw and
// exits with 0 when every sample it received was a finite number within full scale and the output
// never stood still at one value other than 0 for more than 100 ms (DC), 1 otherwise.
//
// Usage: vemora_jack_monitor [--high-tone]   (JACK_DEFAULT_SERVER names the server)
// --high-tone plays a high whistle (7.5 kHz with a vibrato, over noise) with loud hits instead,
// which the chain's limiter makes into peaks between the samples above full scale.
// VEMORA_MONITOR_SPIKE_SECONDS=N puts one sample of 2e19 (finite, far beyond full scale) into the
// programme every N seconds: the output must stay programme all the same.

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
constexpr double pi = 3.14159265358979323846;
std::atomic<bool> stopRequested { false };

void requestStop (int) { stopRequested = true; }

struct Monitor
{
    jack_client_t* client = nullptr;
    jack_port_t* outs[2] {};
    jack_port_t* ins[2] {};
    double sampleRate = 48000.0;
    bool highTone = false;

    // Written by the process callback only.
    long frame = 0;
    unsigned noiseState = 12345;
    std::atomic<long> framesChecked { 0 };
    std::atomic<long> nonFinite { 0 };
    std::atomic<long> overFullScale { 0 };
    std::atomic<float> peak { 0.0f };
    /** Frames between spikes; 0 for none. */
    long spikeEveryFrames = 0;
    std::atomic<long> spikes { 0 };
    // The longest run of one and the same non-zero output sample, in frames.
    float lastOutput = 0.0f;
    long run = 0;
    std::atomic<long> longestRun { 0 };

    /** A 220 Hz tone whose level moves over 8 s between -40 and -6 dBFS, with noise under it
        and a loud burst now and then: enough to work every stage. */
    float nextInputSample()
    {
        const auto t = static_cast<double> (frame) / sampleRate;

        if (highTone)
        {
            noiseState = noiseState * 1664525u + 1013904223u;
            const auto noise = (static_cast<double> (noiseState >> 8) / 16777216.0 - 0.5) * 0.2;
            ++frame;
            // Hits of 30 ms twice a second, three times as loud, which the limiter clips.
            const auto hit = std::fmod (t, 0.5) < 0.03 ? 3.0 : 1.0;
            return static_cast<float> (
                hit * (0.3 * std::sin (2.0 * pi * 7500.0 * t + 3.0 * std::sin (2.0 * pi * 5.0 * t)) + noise));
        }

        const auto levelDb = -23.0 + 17.0 * std::sin (2.0 * pi * t / 8.0);
        // At most 0.95 + noise: within full scale even where the chain is bypassed.
        const auto burst = std::fmod (t, 11.0) < 0.3 ? 1.9 : 1.0;
        noiseState = noiseState * 1664525u + 1013904223u;
        const auto noise = (static_cast<double> (noiseState >> 8) / 16777216.0 - 0.5) * 0.02;
        ++frame;
        return static_cast<float> (burst * std::pow (10.0, levelDb / 20.0) * std::sin (2.0 * pi * 220.0 * t) +
                                   noise);
    }

    int process (jack_nframes_t numFrames)
    {
        auto* left = static_cast<float*> (jack_port_get_buffer (outs[0], numFrames));
        auto* right = static_cast<float*> (jack_port_get_buffer (outs[1], numFrames));

        for (jack_nframes_t i = 0; i < numFrames; ++i)
        {
            left[i] = right[i] = nextInputSample();

            if (spikeEveryFrames > 0 && frame % spikeEveryFrames == 0)
            {
                left[i] = right[i] = 2.0e19f;
                spikes.fetch_add (1, std::memory_order_relaxed);
            }
        }

        // Only what arrives from a connected Vemora counts.
        if (jack_port_connected (ins[0]) == 0)
            return 0;

        auto highest = peak.load (std::memory_order_relaxed);

        for (auto* port : ins)
        {
            const auto* in = static_cast<const float*> (jack_port_get_buffer (port, numFrames));

            for (jack_nframes_t i = 0; i < numFrames; ++i)
            {
                if (! std::isfinite (in[i]))
                {
                    nonFinite.fetch_add (1, std::memory_order_relaxed);
                    continue;
                }

                const auto magnitude = std::abs (in[i]);
                highest = std::max (highest, magnitude);
                if (magnitude > 1.0f)
                    overFullScale.fetch_add (1, std::memory_order_relaxed);
            }
        }

        const auto* first = static_cast<const float*> (jack_port_get_buffer (ins[0], numFrames));

        for (jack_nframes_t i = 0; i < numFrames; ++i)
        {
            run = first[i] == lastOutput && first[i] != 0.0f ? run + 1 : 0;
            lastOutput = first[i];
        }

        if (run > longestRun.load (std::memory_order_relaxed))
            longestRun.store (run, std::memory_order_relaxed);

        peak.store (highest, std::memory_order_relaxed);
        framesChecked.fetch_add (static_cast<long> (numFrames), std::memory_order_relaxed);
        return 0;
    }

    static int processCallback (jack_nframes_t numFrames, void* self)
    {
        return static_cast<Monitor*> (self)->process (numFrames);
    }

    /** The name of the first port of a Vemora client ending in `suffix`, or "". */
    std::string findVemoraPort (const std::string& suffix) const
    {
        const auto pattern = "^Vemora[^:]*:" + suffix + "$";
        const char** ports = jack_get_ports (client, pattern.c_str(), nullptr, 0);
        std::string name = ports != nullptr && ports[0] != nullptr ? ports[0] : "";
        jack_free (ports);
        return name;
    }

    /** Connects to a Vemora client when there is one and the connections are missing. */
    void connectIfNeeded()
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto number = std::to_string (ch + 1);
            const auto theirIn = findVemoraPort ("in_" + number);
            const auto theirOut = findVemoraPort ("out_" + number);

            if (! theirIn.empty() && ! jack_port_connected_to (outs[ch], theirIn.c_str()))
                jack_connect (client, jack_port_name (outs[ch]), theirIn.c_str());
            if (! theirOut.empty() && ! jack_port_connected_to (ins[ch], theirOut.c_str()))
                jack_connect (client, theirOut.c_str(), jack_port_name (ins[ch]));
        }
    }
};
} // namespace

int main (int argc, char** argv)
{
    std::signal (SIGINT, requestStop);
    std::signal (SIGTERM, requestStop);

    Monitor monitor;
    monitor.highTone = argc > 1 && std::string (argv[1]) == "--high-tone";
    jack_status_t status {};
    monitor.client = jack_client_open ("vemora-monitor", JackNoStartServer, &status);

    if (monitor.client == nullptr)
    {
        std::fprintf (stderr, "vemora_jack_monitor: no JACK server\n");
        return 2;
    }

    monitor.sampleRate = static_cast<double> (jack_get_sample_rate (monitor.client));

    if (const auto* spikeSeconds = std::getenv ("VEMORA_MONITOR_SPIKE_SECONDS"))
        monitor.spikeEveryFrames = std::max (1L, std::lround (std::atof (spikeSeconds) * monitor.sampleRate));
    const char* outNames[] { "play_1", "play_2" };
    const char* inNames[] { "rec_1", "rec_2" };

    for (int ch = 0; ch < 2; ++ch)
    {
        monitor.outs[ch] =
            jack_port_register (monitor.client, outNames[ch], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        monitor.ins[ch] =
            jack_port_register (monitor.client, inNames[ch], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }

    jack_set_process_callback (monitor.client, Monitor::processCallback, &monitor);
    jack_activate (monitor.client);
    std::printf ("monitoring\n");
    std::fflush (stdout);

    while (! stopRequested)
    {
        monitor.connectIfNeeded();
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }

    jack_deactivate (monitor.client);
    jack_client_close (monitor.client);

    const auto frames = monitor.framesChecked.load();
    const auto bad = monitor.nonFinite.load();
    const auto over = monitor.overFullScale.load();
    const auto stillFrames = monitor.longestRun.load();
    std::printf (
        "frames checked %ld (%.1f s), non-finite samples %ld, samples over full scale %ld, peak %.4f, "
        "longest run of one non-zero value %ld frames, spikes sent %ld\n",
        frames, static_cast<double> (frames) / monitor.sampleRate, bad, over,
        static_cast<double> (monitor.peak.load()), stillFrames, monitor.spikes.load());
    const auto dc = static_cast<double> (stillFrames) > 0.1 * monitor.sampleRate;
    return (bad == 0 && over == 0 && ! dc && frames > 0) ? 0 : 1;
}
