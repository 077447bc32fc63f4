// Checks that audio played into a JACK route comes back processed: the tests' JACK probe plays
// its 1 kHz sine from "vemora-probe:play_1/2" and records "vemora-probe:rec_1/2". Whatever sits
// between (here Vemora.exe under Wine, through ALSA's JACK plugin) connects to those ports
// itself. The check waits for both inputs to be connected, records, and passes when what came
// back is finite, within full scale, loud enough to be the programme, and not a plain copy of
// what was played (the chain changes it).
//
// Usage: vemora_jack_route_check [seconds to wait for the route, default 600]
// Exit codes: 0 passed, 1 no JACK server, 2 no route in time, 3 the audio failed the check.

#include "JackProbe.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
constexpr int recordFrames = 48000;
constexpr long copyStretch = 480;
constexpr long maxLag = 9600;

bool bothInputsConnected (jack_client_t* client)
{
    for (const auto* name : { "vemora-probe:rec_1", "vemora-probe:rec_2" })
    {
        auto* port = jack_port_by_name (client, name);

        if (port == nullptr || jack_port_connected (port) == 0)
            return false;
    }

    return true;
}
} // namespace

int main (int argc, char** argv)
{
    const auto secondsToWait = argc > 1 ? std::atoi (argv[1]) : 600;
    JackProbe probe (recordFrames);

    if (! probe.isOpen())
    {
        std::printf ("no JACK server\n");
        return 1;
    }

    auto* client = jack_client_open ("vemora-route-watch", JackNoStartServer, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (secondsToWait);

    while (client != nullptr && ! bothInputsConnected (client))
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::printf ("nothing connected to the probe within %d s\n", secondsToWait);
            return 2;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }

    // Let the route settle (the first blocks of a fresh stream may be silence), then record.
    std::this_thread::sleep_for (std::chrono::seconds (2));

    if (client == nullptr || ! probe.record())
    {
        std::printf ("recording failed\n");
        return 3;
    }

    jack_client_close (client);

    bool passed = true;

    for (int ch = 0; ch < 2; ++ch)
    {
        double sum = 0.0;
        float peak = 0.0f;
        bool finite = true;

        for (long n = 0; n < probe.size(); ++n)
        {
            const auto x = probe.recorded (ch, n);
            finite = finite && std::isfinite (x);
            peak = std::max (peak, std::abs (x));
            sum += static_cast<double> (x) * static_cast<double> (x);
        }

        const auto rmsDb = 10.0 * std::log10 (std::max (sum / static_cast<double> (probe.size()), 1e-20));
        const auto copy = probe.repeatsWhatWasPlayed (ch, probe.size() - copyStretch, copyStretch, maxLag);
        const auto ok = finite && peak <= 1.0f && rmsDb > -30.0 && ! copy;
        std::printf ("channel %d: rms %.1f dBFS, peak %.3f, %s, %s: %s\n", ch + 1, rmsDb,
                     static_cast<double> (peak), finite ? "finite" : "NOT FINITE",
                     copy ? "a plain copy of the input" : "processed", ok ? "ok" : "FAILED");
        passed = passed && ok;
    }

    return passed ? 0 : 3;
}
