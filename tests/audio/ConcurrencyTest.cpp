#include "audio/AudioEngine.h"
#include "audio/Parameters.h"
#include "helpers/AllocationCounter.h"
#include "helpers/BlockingCallCounter.h"
#include "helpers/FakeAudioDevice.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

// One thread turns every control, applies presets and reads the meters and the callback timing
// while another runs the engine's audio callback. Built with ThreadSanitizer this proves the
// hand-over free of data races; in the plain build it proves that the audio thread never touches
// the heap and never takes a lock, waits, sleeps or yields.
TEST (Concurrency, AudioThreadNeitherAllocatesNorBlocksWhileEveryControlMoves)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;
    constexpr int numCallbacks = 10000;

    AudioEngine engine;
    FakeAudioDevice device (sampleRate, blockSize);
    engine.audioDeviceAboutToStart (&device);
    auto& chain = engine.chain;

    const auto input = testsignals::noise (2, blockSize, 0.7f);
    juce::AudioBuffer<float> work (2, blockSize);
    std::atomic<bool> audioDone { false };
    std::atomic<long> audioAllocations { -1 };
    std::atomic<long> audioBlockingCalls { -1 };
    std::atomic<bool> outputFinite { true };

    std::thread audio (
        [&]
        {
            const juce::ScopedNoDenormals noDenormals;
            const auto before = allocationcounter::count();
            const auto blockingBefore = blockingcalls::count();
            allocationcounter::watchThisThread (true);
            blockingcalls::watchThisThread (true);

            const float* inputs[] { input.getReadPointer (0), input.getReadPointer (1) };

            for (int i = 0; i < numCallbacks; ++i)
            {
                engine.audioDeviceIOCallbackWithContext (inputs, 2, work.getArrayOfWritePointers(), 2,
                                                         blockSize, {});

                if (! std::isfinite (work.getSample (0, blockSize - 1)))
                    outputFinite = false;
            }

            allocationcounter::watchThisThread (false);
            blockingcalls::watchThisThread (false);
            audioAllocations = allocationcounter::count() - before;
            audioBlockingCalls = blockingcalls::count() - blockingBefore;
            audioDone = true;
        });

    long turns = 0;
    while (! audioDone.load())
    {
        const auto t = static_cast<float> (turns % 100) / 100.0f;
        chain.setInputGain (-24.0f + 48.0f * t);
        chain.setExpThreshold (-80.0f * t);
        chain.setExpRatio (1.0f + 9.0f * t);
        chain.setCompThreshold (-60.0f * t);
        chain.setCompRatio (1.0f + 19.0f * t);
        chain.setAgcTarget (-30.0f * t);
        chain.setLimCeiling (-12.0f * t);
        chain.setEqGain (static_cast<int> (turns % ProcessingChain::numBands), -15.0f + 30.0f * t);
        // Rarely, so that nearly every block runs the whole chain.
        chain.setBypass (turns % 1000 == 999);
        // The true-peak limiter on for most turns, off now and then (fading both ways).
        chain.setTruePeakEnabled (turns % 300 < 250);
        chain.setTruePeakCeiling (-3.0f * t);

        if (turns % 50 == 0)
            parameters::apply (
                chain, parameters::presets[static_cast<size_t> (turns / 50) % parameters::numPresets].values,
                false);

        EXPECT_LE (engine.getCallbackTiming().callbacks, numCallbacks);

        for (int tap = 0; tap < ProcessingChain::numTaps; ++tap)
            EXPECT_FALSE (std::isnan (chain.getLevelDb (tap)));

        ++turns;
    }

    audio.join();

    EXPECT_GT (turns, 100);
    EXPECT_EQ (engine.getCallbackTiming().callbacks, numCallbacks);
    EXPECT_GT (engine.getCallbackTiming().longestFraction, 0.0);
    EXPECT_TRUE (outputFinite.load());

    if (allocationcounter::isAvailable())
    {
        EXPECT_EQ (audioAllocations.load(), 0);

        // The counter itself sees allocations when they happen.
        const auto before = allocationcounter::count();
        allocationcounter::watchThisThread (true);
        int* volatile probe = new int (1);
        delete probe;
        allocationcounter::watchThisThread (false);
        EXPECT_EQ (allocationcounter::count() - before, 2);
    }
    else
        std::cout << "[ info ] allocation counting is off in sanitizer builds\n";

    if (blockingcalls::isAvailable())
    {
        EXPECT_EQ (audioBlockingCalls.load(), 0);

        // The counter itself sees a lock when one is taken.
        std::mutex mutex;
        const auto before = blockingcalls::count();
        blockingcalls::watchThisThread (true);
        mutex.lock();
        mutex.unlock();
        blockingcalls::watchThisThread (false);
        EXPECT_EQ (blockingcalls::count() - before, 1);
    }
}
