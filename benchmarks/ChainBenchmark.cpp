// Throughput of the processing chain at 48 kHz stereo in 480-sample blocks, reported as a
// real-time factor: seconds of audio processed per second of CPU time.

#include "audio/ProcessingChain.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

/** One block of programme-like audio: a sine under noise, at about -12 dBFS. */
juce::AudioBuffer<float> makeBlock()
{
    juce::Random random (42);
    juce::AudioBuffer<float> block (2, blockSize);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (ch, i,
                             0.25f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f *
                                               static_cast<float> (i) / 48000.0f) +
                                 0.02f * (2.0f * random.nextFloat() - 1.0f));

    return block;
}

void chainThroughput (benchmark::State& state)
{
    ProcessingChain chain;
    // The stored defaults of a fresh installation: every stage does real work.
    for (int band = 0; band < ProcessingChain::numBands; ++band)
        chain.setEqGain (band,
                         std::array<float, 10> { 2, 3, 2, 0, -1, 1, 2, 3, 4, 2 }[static_cast<size_t> (band)]);
    chain.prepare (sampleRate, blockSize);

    const auto source = makeBlock();
    juce::AudioBuffer<float> work (2, blockSize);
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::copy (work.getWritePointer (ch), source.getReadPointer (ch),
                                               blockSize);

        chain.process (work);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    // Seconds of audio per second of CPU time.
    state.counters["realtime_factor"] =
        benchmark::Counter (blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK (chainThroughput)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
