// The true-peak limiter's cost beside the chain's, at 48 kHz stereo in 480-sample blocks: the
// stage alone on the chain's output (limiting a programme that needs it), and the whole chain
// with the stage off and on. Registered into vemora_bench; reported as a real-time factor and
// as nanoseconds per frame.

#include "audio/Parameters.h"
#include "audio/ProcessingChain.h"
#include "audio/TruePeakLimiter.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

/** A second of the chain's output at the HEAVY preset: a programme pressed against full scale,
    which the stage has to limit all along. */
juce::AudioBuffer<float> heavyOutput()
{
    juce::Random random (5);
    juce::AudioBuffer<float> audio (2, static_cast<int> (sampleRate));

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i,
                             0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * 7500.0f *
                                              static_cast<float> (i) / static_cast<float> (sampleRate)) +
                                 0.1f * (2.0f * random.nextFloat() - 1.0f));

    ProcessingChain chain;
    parameters::apply (chain, parameters::presets.back().values, false);
    chain.prepare (sampleRate, blockSize);

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, blockSize);
        chain.process (block);
    }

    return audio;
}

void reportRates (benchmark::State& state)
{
    state.counters["realtime_factor"] =
        benchmark::Counter (blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
    // Seconds of CPU per frame (printed with an SI prefix: "45n" is 45 ns).
    state.counters["per_frame"] = benchmark::Counter (
        blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void truePeakStage (benchmark::State& state)
{
    const auto source = heavyOutput();
    TruePeakLimiter stage;
    stage.setEnabled (true);
    stage.setCeiling (-1.0f);
    stage.prepare (sampleRate);
    juce::AudioBuffer<float> work (2, blockSize);
    const juce::ScopedNoDenormals noDenormals;
    int start = 0;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::copy (work.getWritePointer (ch), source.getReadPointer (ch, start),
                                               blockSize);

        stage.process (work.getWritePointer (0), work.getWritePointer (1), blockSize);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
        start = (start + blockSize) % source.getNumSamples();
    }

    reportRates (state);
}

/** The whole chain at the first start's values on programme-like audio, the stage off or on. */
void chainWithTruePeak (benchmark::State& state, bool truePeakOn)
{
    juce::Random random (42);
    juce::AudioBuffer<float> source (2, blockSize), work (2, blockSize);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i,
                              0.25f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f *
                                                static_cast<float> (i) / 48000.0f) +
                                  0.02f * (2.0f * random.nextFloat() - 1.0f));

    ProcessingChain chain;
    parameters::apply (chain, parameters::firstStartValues(), false);
    chain.setTruePeakEnabled (truePeakOn);
    chain.prepare (sampleRate, blockSize);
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

    reportRates (state);
}

void chainTruePeakOff (benchmark::State& state) { chainWithTruePeak (state, false); }
void chainTruePeakOn (benchmark::State& state) { chainWithTruePeak (state, true); }
} // namespace

BENCHMARK (truePeakStage)->Unit (benchmark::kMicrosecond);
BENCHMARK (chainTruePeakOff)->Unit (benchmark::kMicrosecond);
BENCHMARK (chainTruePeakOn)->Unit (benchmark::kMicrosecond);
