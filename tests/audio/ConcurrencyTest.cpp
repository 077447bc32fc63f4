#include "audio/ProcessingChain.h"
#include "helpers/AllocationCounter.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

#include <thread>

// One thread turns every control while another runs the audio. Built with ThreadSanitizer this
// proves the hand-over free of data races; in the plain build it proves the audio thread never
// touches the heap.
TEST (Concurrency, SettersWhileProcessingRaceFreeAndAllocationFree)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;
    constexpr int numCallbacks = 10000;

    ProcessingChain chain;
    chain.prepare (sampleRate, blockSize);

    const auto input = testsignals::noise (2, blockSize, 0.7f);
    juce::AudioBuffer<float> work (2, blockSize);
    std::atomic<bool> audioDone { false };
    std::atomic<long> audioAllocations { -1 };
    std::atomic<bool> outputFinite { true };

    std::thread audio (
        [&]
        {
            const juce::ScopedNoDenormals noDenormals;
            const auto before = allocationcounter::count();
            allocationcounter::watchThisThread (true);

            for (int i = 0; i < numCallbacks; ++i)
            {
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::copy (work.getWritePointer (ch), input.getReadPointer (ch),
                                                       blockSize);

                chain.process (work);

                if (! std::isfinite (work.getSample (0, blockSize - 1)))
                    outputFinite = false;
            }

            allocationcounter::watchThisThread (false);
            audioAllocations = allocationcounter::count() - before;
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
        chain.setBypass (turns % 7 == 0);

        for (int tap = 0; tap < ProcessingChain::numTaps; ++tap)
            EXPECT_FALSE (std::isnan (chain.getLevelDb (tap)));

        ++turns;
    }

    audio.join();

    EXPECT_GT (turns, 100);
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
}
