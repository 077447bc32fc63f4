// Runs against a real JACK server (the test script starts `jackd -d dummy -r 48000`).

#include "JackProbe.h"
#include "audio/AudioEngine.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
constexpr int recordFrames = 48000;

std::unique_ptr<juce::XmlElement> defaultSetup() { return juce::parseXML (AudioEngine::defaultDeviceSetup); }

/** A JACK dummy server of the test's own, which it can kill and start again under one name. */
class OwnJackServer
{
public:
    // One fixed name: JACK frees the registry entry of a killed server only when a server of the
    // same name starts again, and holds eight entries at most.
    OwnJackServer() : name ("vemora-device-loss") {}
    ~OwnJackServer() { kill(); }

    bool start()
    {
        // A server killed a moment ago may still hold its name for a short while.
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            process = std::make_unique<juce::ChildProcess>();
            const juce::StringArray command { "jackd", "-n", name,    "-r", "-d",
                                              "dummy", "-r", "48000", "-p", "480" };

            if (! process->start (command, 0))
                return false;

            for (int wait = 0; wait < 30 && process->isRunning(); ++wait)
            {
                if (JackProbe (1).isOpen())
                    return true;

                juce::Thread::sleep (100);
            }

            process->kill();
            process->waitForProcessToFinish (5000);
            juce::Thread::sleep (500);
        }

        return false;
    }

    void kill()
    {
        if (process != nullptr)
        {
            process->kill(); // SIGKILL: the server vanishes without telling anyone
            process->waitForProcessToFinish (5000);
            process.reset();
        }
    }

    /** Stops the server's process (SIGSTOP) or lets it go on (SIGCONT): a server that hangs,
        while its clients still count as running. */
    void pause() { signal ("STOP"); }
    void resume() { signal ("CONT"); }

    const std::string name;

private:
    void signal (const char* which)
    {
        const auto command = std::string ("pkill -") + which + " -f '^jackd -n " + name + " '";
        ASSERT_EQ (std::system (command.c_str()), 0) << command;
    }

    std::unique_ptr<juce::ChildProcess> process;
};

/** Points this process's JACK clients at another server for its lifetime. */
class ScopedJackServerName
{
public:
    explicit ScopedJackServerName (const std::string& name)
    {
        const auto* const current = std::getenv ("JACK_DEFAULT_SERVER");
        hadOne = current != nullptr;
        previous = hadOne ? current : "";
        setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
    }

    ~ScopedJackServerName()
    {
        if (hadOne)
            setenv ("JACK_DEFAULT_SERVER", previous.c_str(), 1);
        else
            unsetenv ("JACK_DEFAULT_SERVER");
    }

    ScopedJackServerName (const ScopedJackServerName&) = delete;
    ScopedJackServerName& operator= (const ScopedJackServerName&) = delete;

private:
    bool hadOne = false;
    std::string previous;
};

/** Runs the message loop, where the engine watches its device, until `done` or the timeout. */
template <typename Condition>
bool runMessagesUntil (Condition done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    return done();
}
/** A JACK client plays its sine into the engine's inputs and records its outputs: the chain
    sees the input and processed audio comes out. */
void expectAudioFlowsThroughTheChainAgain (const AudioEngine& engine)
{
    JackProbe probe (recordFrames / 4);
    ASSERT_TRUE (probe.connectTo ("Vemora"));
    ASSERT_TRUE (probe.record());
    EXPECT_GT (engine.chain.getLevelDb (0), -10.0f) << "the chain should see the input again";

    float peak = 0.0f;
    for (long n = probe.size() / 2; n < probe.size(); ++n)
        peak = std::max (peak, std::abs (probe.recorded (0, n)));
    EXPECT_GT (peak, 0.05f) << "processed audio should come out again";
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

    // Each stretch repeats, bit for bit, what was played some time earlier. JACK may move the
    // lag by whole periods (after an xrun of the dummy driver, say), so each stretch is matched
    // on its own.
    constexpr long stretch = 480;
    constexpr long longestLag = 4096;
    for (int ch = 0; ch < 2; ++ch)
        for (long start = 10 * stretch; start + stretch <= probe.size(); start += stretch)
            ASSERT_TRUE (probe.repeatsWhatWasPlayed (ch, start, stretch, longestLag))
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
    AudioEngine engine;
    {
        const ScopedJackServerName absent ("vemora-absent");
        engine.startAudio (defaultSetup().get());
    }

    EXPECT_TRUE (engine.getStatusText().startsWith ("Audio error: ")) << engine.getStatusText();
    EXPECT_GT (engine.getStatusText().length(), juce::String ("Audio error: ").length());
    EXPECT_EQ (engine.deviceManager.getCurrentAudioDevice(), nullptr);

    // Now the operator picks JACK in the settings window.
    for (auto* type : engine.deviceManager.getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK")
            type->scanForDevices();

    engine.deviceManager.setCurrentAudioDeviceType ("JACK", true);
    ASSERT_NE (engine.deviceManager.getCurrentAudioDevice(), nullptr);

    // The status says it runs once audio flows.
    EXPECT_TRUE (runMessagesUntil ([&] { return engine.getStatusText().startsWith ("Running: "); }, 3000))
        << engine.getStatusText();

    JackProbe probe (recordFrames / 4);
    ASSERT_TRUE (probe.connectTo ("Vemora"));
    ASSERT_TRUE (probe.record());
    EXPECT_GT (engine.chain.getLevelDb (0), -10.0f) << "the chain should see the input";
}

// The sound card vanishes on air and comes back: the status says so at once, and the engine
// reopens the device and processes audio again without anyone touching it.
TEST (DeviceLoss, ServerKilledIsReportedAndTheReturningServerIsReopened)
{
    OwnJackServer server;
    const ScopedJackServerName useIt (server.name);
    ASSERT_TRUE (server.start());

    AudioEngine engine;
    engine.startAudio (defaultSetup().get());
    ASSERT_EQ (engine.getStatusText(), "Audio running");

    server.kill();
    EXPECT_TRUE (runMessagesUntil ([&] { return engine.getStatusText().startsWith ("Audio error: "); }, 3000))
        << engine.getStatusText();
    EXPECT_TRUE (engine.isReopening());

    // Nothing to reopen yet: the engine keeps trying and keeps saying so.
    runMessagesUntil ([] { return false; },
                      2 * AudioEngine::ticksBetweenRetries * AudioEngine::watchIntervalMs);
    EXPECT_TRUE (engine.getStatusText().startsWith ("Audio error: ")) << engine.getStatusText();

    ASSERT_TRUE (server.start());
    EXPECT_TRUE (runMessagesUntil ([&] { return ! engine.isReopening(); }, 10000));
    EXPECT_TRUE (engine.getStatusText().startsWith ("Running: ")) << engine.getStatusText();
    EXPECT_EQ (engine.deviceManager.getCurrentAudioDeviceType(), "JACK");

    expectAudioFlowsThroughTheChainAgain (engine);

    engine.stopAudio();
}

// The server hangs (its process stopped) while the engine's client still counts as running: the
// status says so, the engine tries to reopen the device on its schedule, and once the server
// goes on audio flows through the chain again and the status says it runs.
TEST (DeviceLoss, AHungServerIsReportedAndAudioFlowsAgainWhenItGoesOn)
{
    OwnJackServer server;
    const ScopedJackServerName useIt (server.name);
    ASSERT_TRUE (server.start());

    AudioEngine engine;
    engine.startAudio (defaultSetup().get());
    ASSERT_EQ (engine.getStatusText(), "Audio running");

    server.pause();
    EXPECT_TRUE (runMessagesUntil ([&] { return engine.getStatusText().startsWith ("Audio error: "); }, 6000))
        << engine.getStatusText();
    EXPECT_TRUE (engine.isReopening());

    // A retry that closed the device on the hung server would block this thread until the
    // server goes on, which only this thread can make it do: the test would hang here.
    runMessagesUntil ([] { return false; }, 10000);
    EXPECT_TRUE (engine.getStatusText().startsWith ("Audio error: No audio from ")) << engine.getStatusText();
    server.resume();

    EXPECT_TRUE (
        runMessagesUntil ([&] { return ! engine.getStatusText().startsWith ("Audio error: "); }, 10000))
        << engine.getStatusText();
    EXPECT_TRUE (engine.getStatusText().startsWith ("Running: ")) << engine.getStatusText();

    expectAudioFlowsThroughTheChainAgain (engine);

    engine.stopAudio();
}
