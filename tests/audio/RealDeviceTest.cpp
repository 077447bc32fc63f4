// Runs against a real JACK server (the test script starts `jackd -d dummy -r 48000`).

#include "audio/AudioEngine.h"
#include "helpers/JackProbe.h"
#include "helpers/TestSignals.h"
#include "surface/MainComponent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
constexpr int recordFrames = 48000;

std::unique_ptr<juce::XmlElement> defaultSetup()
{
    return juce::parseXML (MainComponent::defaultDeviceSetup);
}

/** True when the recording on `channel` over [start, start + length) repeats, bit for bit, what
    was played some time earlier. JACK may move the lag by whole periods (after an xrun of the
    dummy driver, say), so each stretch is matched on its own. */
bool repeatsWhatWasPlayed (const JackProbe& probe, int channel, long start, long length)
{
    constexpr long longestLag = 4096;

    for (long lag = 0; lag <= std::min (start, longestLag); ++lag)
    {
        bool same = true;

        for (long n = start; n < start + length && same; ++n)
            same = probe.recorded (channel, n) == probe.played (n - lag);

        if (same)
            return true;
    }

    return false;
}
} // namespace

TEST (RealDevice, ProcessesLiveAudioAndPassesItUntouchedInBypass)
{
    AudioEngine engine;
    // The stored default names Windows devices, which do not exist here: the device manager
    // falls back to the default device.
    engine.startAudio (defaultSetup().get());
    ASSERT_EQ (engine.getStatusText(), "Audio running");
    ASSERT_NE (engine.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (engine.deviceManager.getCurrentAudioDeviceType(), "JACK");

    JackProbe probe (recordFrames);
    ASSERT_TRUE (probe.isOpen());
    ASSERT_TRUE (probe.connectTo ("Vemora"));

    ASSERT_TRUE (probe.record());
    double sum = 0.0;
    float peak = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
        for (long n = 0; n < probe.size(); ++n)
        {
            const auto x = probe.recorded (ch, n);
            ASSERT_TRUE (std::isfinite (x));
            peak = std::max (peak, std::abs (x));
            sum += static_cast<double> (x) * static_cast<double> (x);
        }

    const auto rmsDb = testsignals::toDb (std::sqrt (sum / (2.0 * static_cast<double> (probe.size()))));
    EXPECT_LE (peak, 1.0f);
    EXPECT_GT (rmsDb, -30.0) << "processed audio should come out";
    EXPECT_GT (engine.chain.getLevelDb (4), -30.0f);

    // Let blocks processed before the switch leave the graph first.
    engine.chain.setBypass (true);
    juce::Thread::sleep (200);
    ASSERT_TRUE (probe.record());

    constexpr long stretch = 480;
    for (int ch = 0; ch < 2; ++ch)
        for (long start = 10 * stretch; start + stretch <= probe.size(); start += stretch)
            ASSERT_TRUE (repeatsWhatWasPlayed (probe, ch, start, stretch))
                << "bypassed output should be the input; channel " << ch << ", frame " << start;

    engine.stopAudio();
    EXPECT_EQ (engine.getStatusText(), "Stopped");
}

TEST (RealDevice, AStoredDeviceThatIsGoneFallsBackToTheDefault)
{
    AudioEngine engine;
    const auto gone = juce::parseXML ("<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"Gone Card\""
                                      " audioInputDeviceName=\"Gone Card\" audioDeviceRate=\"48000.0\""
                                      " audioDeviceBufferSize=\"480\"/>");
    engine.startAudio (gone.get());
    EXPECT_EQ (engine.getStatusText(), "Audio running");
    EXPECT_NE (engine.deviceManager.getCurrentAudioDevice(), nullptr);
}

// With no device at all the start fails and says why; a device chosen afterwards (as in the audio
// settings) still runs through the chain.
TEST (NoDevice, ReportsTheErrorAndRunsADeviceChosenLater)
{
    // Point JACK at a server that does not exist; there is no sound card either.
    const auto* const server = std::getenv ("JACK_DEFAULT_SERVER");
    const std::string testServer = server != nullptr ? server : "";
    setenv ("JACK_DEFAULT_SERVER", "vemora-absent", 1);
    AudioEngine engine;
    engine.startAudio (defaultSetup().get());

    if (testServer.empty())
        unsetenv ("JACK_DEFAULT_SERVER");
    else
        setenv ("JACK_DEFAULT_SERVER", testServer.c_str(), 1);

    EXPECT_TRUE (engine.getStatusText().startsWith ("Audio error: ")) << engine.getStatusText();
    EXPECT_GT (engine.getStatusText().length(), juce::String ("Audio error: ").length());
    EXPECT_EQ (engine.deviceManager.getCurrentAudioDevice(), nullptr);

    // Now the operator picks JACK in the settings window.
    for (auto* type : engine.deviceManager.getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK")
            type->scanForDevices();

    engine.deviceManager.setCurrentAudioDeviceType ("JACK", true);
    ASSERT_NE (engine.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (engine.getStatusText().startsWith ("Running: ")) << engine.getStatusText();

    JackProbe probe (recordFrames / 4);
    ASSERT_TRUE (probe.connectTo ("Vemora"));
    ASSERT_TRUE (probe.record());
    EXPECT_GT (engine.chain.getLevelDb (0), -10.0f) << "the chain should see the input";
}
