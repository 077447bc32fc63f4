#include "audio/AudioEngine.h"
#include "helpers/FakeAudioDevice.h"
#include "helpers/ScriptedAudioDevice.h"
#include "helpers/TestSignals.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

/** Feeds the engine's callback from a buffer of inputs into a buffer of outputs, the way a
    device does, in callbacks of `callbackSize` samples. */
void runCallbacks (AudioEngine& engine, const juce::AudioBuffer<float>& inputs, int numInputs,
                   juce::AudioBuffer<float>& outputs, int callbackSize)
{
    for (int start = 0; start < inputs.getNumSamples(); start += callbackSize)
    {
        const auto length = std::min (callbackSize, inputs.getNumSamples() - start);
        std::vector<const float*> in;
        std::vector<float*> out;

        for (int ch = 0; ch < numInputs; ++ch)
            in.push_back (inputs.getReadPointer (ch, start));
        for (int ch = 0; ch < outputs.getNumChannels(); ++ch)
            out.push_back (outputs.getWritePointer (ch, start));

        engine.audioDeviceIOCallbackWithContext (in.data(), numInputs, out.data(), outputs.getNumChannels(),
                                                 length, {});
    }
}

/** What a chain of its own makes of the two work channels, block by block. */
juce::AudioBuffer<float> reference (juce::AudioBuffer<float> work)
{
    ProcessingChain chain;
    chain.prepare (sampleRate, blockSize);
    testsignals::processInBlocks (chain, work, blockSize);
    return work;
}
} // namespace

TEST (AudioEngine, StartsStopped) { EXPECT_EQ (AudioEngine().getStatusText(), "Stopped"); }

TEST (AudioEngine, TheStoredDeviceSetupOrTheDefault)
{
    struct Case
    {
        const char* stored;
        const char* expectedType;
    };
    const Case cases[] {
        { nullptr, "Windows Audio (Low Latency Mode)" },
        { "<VALUE name=\"audioState\"><DEVICESETUP deviceType=\"JACK\"/></VALUE>", "JACK" },
        { "<VALUE name=\"audioState\" val=\"not xml\"/>", "Windows Audio (Low Latency Mode)" },
    };

    const juce::TemporaryFile temporary (".settings");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored != nullptr ? c.stored : "nothing stored");
        temporary.getFile().replaceWithText (juce::String ("<?xml version=\"1.0\"?>\n<PROPERTIES>") +
                                             (c.stored != nullptr ? c.stored : "") + "</PROPERTIES>\n");
        const SettingsStore settings (temporary.getFile());
        const auto setup = AudioEngine::storedDeviceSetup (*settings.open());
        ASSERT_NE (setup, nullptr);
        EXPECT_TRUE (setup->hasTagName ("DEVICESETUP"));
        EXPECT_EQ (setup->getStringAttribute ("deviceType"), c.expectedType);
    }
}

TEST (AudioEngine, RoutesTheFirstTwoInputsThroughTheChain)
{
    const auto input = testsignals::noise (2, blockSize * 20, 0.5f);

    for (const auto numInputs : { 0, 1, 2 })
    {
        SCOPED_TRACE (numInputs);
        AudioEngine engine;
        FakeAudioDevice device (sampleRate, blockSize);
        engine.audioDeviceAboutToStart (&device);
        EXPECT_EQ (engine.getStatusText(), "Running: Fake device");

        // Four outputs, filled with junk first: 2 and 3 must come out silent.
        juce::AudioBuffer<float> outputs (4, input.getNumSamples());
        for (int ch = 0; ch < 4; ++ch)
            juce::FloatVectorOperations::fill (outputs.getWritePointer (ch), 0.3f, outputs.getNumSamples());

        runCallbacks (engine, input, numInputs, outputs, blockSize);

        // A missing input is a silent work channel.
        juce::AudioBuffer<float> work (2, input.getNumSamples());
        work.clear();
        for (int ch = 0; ch < numInputs; ++ch)
            work.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());
        const auto expected = reference (work);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (outputs.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch;

        for (int ch = 2; ch < 4; ++ch)
            EXPECT_EQ (outputs.getMagnitude (ch, 0, outputs.getNumSamples()), 0.0f);

        if (numInputs == 0)
        {
            for (int tap = 0; tap < ProcessingChain::numTaps; ++tap)
                EXPECT_EQ (engine.chain.getLevelDb (tap), -100.0f);
        }
        else if (numInputs == 1)
        {
            EXPECT_EQ (outputs.getMagnitude (1, 0, outputs.getNumSamples()), 0.0f);
        }
    }
}

TEST (AudioEngine, BlocksOfAnyLengthNeverOverrunTheWorkBuffer)
{
    // Longer and shorter callbacks than prepared give the same audio as prepared-size ones.
    const auto input = testsignals::noise (2, blockSize * 40, 0.5f);
    const auto expected = reference (input);

    for (const auto callbackSize : { blockSize * 7 + 5, blockSize, 13, 1 })
    {
        SCOPED_TRACE (callbackSize);
        AudioEngine engine;
        FakeAudioDevice device (sampleRate, blockSize);
        engine.audioDeviceAboutToStart (&device);

        juce::AudioBuffer<float> outputs (2, input.getNumSamples());
        runCallbacks (engine, input, 2, outputs, callbackSize);
        EXPECT_LT (testsignals::maxDifference (outputs, expected), 1.0e-6f);
    }
}

TEST (AudioEngine, OddDeviceStartsAreHarmless)
{
    AudioEngine engine;

    // No device: ignored. A callback before any start: silence out.
    engine.audioDeviceAboutToStart (nullptr);
    EXPECT_EQ (engine.getStatusText(), "Stopped");

    const auto input = testsignals::noise (2, 32, 0.5f);
    juce::AudioBuffer<float> outputs (2, 32);
    outputs.clear();
    runCallbacks (engine, input, 2, outputs, 32);
    EXPECT_EQ (outputs.getMagnitude (0, 32), 0.0f);

    // A device that reports no block size gets a one-sample work buffer; blocks still run.
    FakeAudioDevice zero (sampleRate, 0);
    engine.audioDeviceAboutToStart (&zero);
    runCallbacks (engine, input, 2, outputs, 32);
    EXPECT_GT (outputs.getMagnitude (0, 32), 0.0f);

    engine.audioDeviceStopped();
}

namespace
{
/** An engine started on the scripted device, watched on a clock of the test's own. */
class ScriptedEngine
{
public:
    explicit ScriptedEngine (double rate = 48000.0, int block = 480)
    {
        script.sampleRate = rate;
        script.blockSize = block;
        engine.deviceManager.addAudioDeviceType (std::make_unique<ScriptedAudioDevice::Type> (script));
        engine.startAudio (ScriptedAudioDevice::setup().get());
    }

    ~ScriptedEngine() { engine.stopAudio(); }

    /** Watch ticks over `ms` of the test's clock; with `audio`, the device delivers a block
        every `audioEveryMs` meanwhile. */
    void run (double ms, bool audio, double audioEveryMs = 10.0)
    {
        for (double t = 0.0; t < ms; t += tickMs)
        {
            if (audio)
            {
                for (audioDue += tickMs; audioDue >= audioEveryMs; audioDue -= audioEveryMs)
                    if (script.current != nullptr)
                        script.current->deliver();
            }

            now += tickMs;
            engine.checkDevice (now);
            sawError = sawError || isInError();
        }
    }

    /** Ticks (without audio) until the device has been opened `opens` times; the retry waits for
        the driver's answer, which comes from a thread, so the ticks take real time as well. */
    bool runUntilOpened (int opens, int maxTicks = 200)
    {
        for (int tick = 0; tick < maxTicks && script.opens < opens; ++tick)
        {
            juce::Thread::sleep (10);
            run (tickMs, false);
        }

        return script.opens >= opens;
    }

    bool isInError() const { return engine.getStatusText().startsWith ("Audio error: "); }

    static constexpr double tickMs = AudioEngine::watchIntervalMs;
    ScriptedAudioDevice::Script script;
    AudioEngine engine;
    double now = juce::Time::getMillisecondCounterHiRes();
    double audioDue = 0.0;
    /** Whether any tick of `run` left the status in error. */
    bool sawError = false;
};
} // namespace

TEST (EngineSupervision, AStalledDeviceIsReportedReopenedOnScheduleAndRunsAgain)
{
    ScriptedEngine s;
    ASSERT_EQ (s.engine.getStatusText(), "Audio running");
    s.run (2000.0, true);
    EXPECT_EQ (s.engine.getStatusText(), "Audio running");

    // Callbacks stop while the device still claims to run.
    s.run (AudioEngine::stallAfterMs - s.tickMs, false);
    EXPECT_FALSE (s.isInError()) << s.engine.getStatusText();
    s.run (s.tickMs, false);
    EXPECT_EQ (s.engine.getStatusText(), "Audio error: No audio from Scripted device");
    EXPECT_TRUE (s.engine.isReopening());

    // Reopened on the retry schedule, not before.
    s.run ((AudioEngine::ticksBetweenRetries - 1) * s.tickMs, false);
    EXPECT_EQ (s.script.opens, 1);
    ASSERT_TRUE (s.runUntilOpened (2));

    // The status changes when audio flows from the reopened device, not when it starts.
    s.run (s.tickMs, false);
    EXPECT_TRUE (s.isInError()) << s.engine.getStatusText();
    s.run (2 * s.tickMs, true);
    EXPECT_EQ (s.engine.getStatusText(), "Running: Scripted device");
    EXPECT_FALSE (s.engine.isReopening());

    // And it keeps running.
    s.run (10000.0, true);
    EXPECT_EQ (s.engine.getStatusText(), "Running: Scripted device");
    EXPECT_EQ (s.script.opens, 2);
}

TEST (EngineSupervision, AudioThatGoesOnByItselfEndsTheStall)
{
    ScriptedEngine s;
    s.run (1000.0, true);
    s.run (AudioEngine::stallAfterMs, false);
    ASSERT_TRUE (s.isInError());

    s.run (s.tickMs, true);
    EXPECT_EQ (s.engine.getStatusText(), "Running: Scripted device");
    EXPECT_FALSE (s.engine.isReopening());
    EXPECT_EQ (s.script.opens, 1) << "nothing to reopen";
}

TEST (EngineSupervision, AnErrorOnARunningDeviceHoldsUntilTheDeviceIsReopened)
{
    ScriptedEngine s;
    s.run (1000.0, true);
    s.script.current->reportError ("Overload on the card");
    s.run (s.tickMs, true);
    EXPECT_EQ (s.engine.getStatusText(), "Audio error: Overload on the card");

    // Audio still flows, but the error stands until the device has been started afresh.
    s.run ((AudioEngine::ticksBetweenRetries - 2) * s.tickMs, true);
    EXPECT_EQ (s.engine.getStatusText(), "Audio error: Overload on the card");
    ASSERT_TRUE (s.runUntilOpened (2));
    s.run (2 * s.tickMs, true);
    EXPECT_EQ (s.engine.getStatusText(), "Running: Scripted device");
    EXPECT_FALSE (s.engine.isReopening());
}

TEST (EngineSupervision, NothingIsReopenedOrScannedWhileTheOperatorChoosesADevice)
{
    ScriptedEngine s;
    s.run (1000.0, true);
    const auto scans = s.script.scans;

    s.engine.holdRetries();
    s.run (AudioEngine::stallAfterMs + 30000.0, false);
    EXPECT_TRUE (s.isInError()) << "the fault is still shown";
    EXPECT_EQ (s.script.opens, 1);
    EXPECT_EQ (s.script.scans, scans);

    // Done choosing: the retries go on at once.
    s.engine.releaseRetries();
    EXPECT_TRUE (s.runUntilOpened (2, 20));
    EXPECT_GT (s.script.scans, scans);
}

TEST (EngineSupervision, LongBlocksAreNotAStall)
{
    struct Case
    {
        double rate;
        int block;
        double msBetweenBlocks;
        bool stall;
    };
    const Case cases[] {
        { 48000.0, 480, 10.0, false },   { 48000.0, 480, 2500.0, false }, { 48000.0, 480, 3500.0, true },
        { 8000.0, 8192, 1024.0, false }, { 8000.0, 8192, 3500.0, false }, { 8000.0, 8192, 5000.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.block) + " frames at " + juce::String (c.rate) + " Hz, a block every " +
                      juce::String (c.msBetweenBlocks) + " ms");
        ScriptedEngine s (c.rate, c.block);
        s.run (20000.0, true, c.msBetweenBlocks);
        EXPECT_EQ (s.sawError, c.stall);
    }
}
