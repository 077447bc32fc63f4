// Throughput of the processing chain at 48 kHz stereo in 480-sample blocks, reported as a
// real-time factor: seconds of audio processed per second of CPU time. Beside it, the same
// chain built from JUCE's classes, each stage over the whole block (the tests' reference), and
// the equaliser alone: the chain's (all ten bands of both channels per frame) and JUCE's bands
// each over the whole block. Before timing, the chain's output is checked against the
// reference over ten seconds of programme (largest difference at most 1e-6, else the program
// fails).

#include "ReferenceChain.h"
#include "WholeBlockBands.h"
#include "audio/Parameters.h"
#include "audio/ProcessingChain.h"

#include <benchmark/benchmark.h>

#include <iostream>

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

/** Times `process` on one block of programme, copied afresh before each call, and reports the
    real-time factor. */
template <typename Process>
void blockThroughput (benchmark::State& state, Process process)
{
    const auto source = makeBlock();
    juce::AudioBuffer<float> work (2, blockSize);
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::copy (work.getWritePointer (ch), source.getReadPointer (ch),
                                               blockSize);

        process (work);
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    // Seconds of audio per second of CPU time.
    state.counters["realtime_factor"] =
        benchmark::Counter (blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

void chainThroughput (benchmark::State& state)
{
    ProcessingChain chain;
    // The values of a first start: every stage does real work.
    parameters::apply (chain, parameters::firstStartValues(), false);
    chain.prepare (sampleRate, blockSize);
    blockThroughput (state, [&chain] (juce::AudioBuffer<float>& work) { chain.process (work); });
}

/** An equaliser at the stored default curve, prepared for 48 kHz stereo. */
void prepareDefaultEqualiser (Equaliser& eq)
{
    eq.prepare ({ sampleRate, static_cast<juce::uint32> (blockSize), 2 });
    for (int band = 0; band < Equaliser::numBands; ++band)
        eq.setGain (band, static_cast<float> (parameters::firstStartValue (
                              parameters::bandIndex (static_cast<size_t> (band)))));
}

void referenceChainThroughput (benchmark::State& state)
{
    ReferenceChain reference (parameters::firstStartValues(), sampleRate, blockSize);
    blockThroughput (state, [&reference] (juce::AudioBuffer<float>& work) { reference.process (work); });
}

void equaliserOfTheChain (benchmark::State& state)
{
    Equaliser eq;
    prepareDefaultEqualiser (eq);
    blockThroughput (state,
                     [&eq] (juce::AudioBuffer<float>& work)
                     {
                         juce::dsp::AudioBlock<float> block (work);
                         eq.process (juce::dsp::ProcessContextReplacing<float> (block));
                     });
}

void equaliserWholeBlockBands (benchmark::State& state)
{
    Equaliser eq;
    prepareDefaultEqualiser (eq);
    WholeBlockBands bands (eq.getCoefficients(), sampleRate, blockSize);
    blockThroughput (state, [&bands] (juce::AudioBuffer<float>& work) { bands.process (work); });
}

/** The largest difference between the chain and the reference of JUCE's classes over ten
    seconds of programme-like noise at the first start's values. */
float chainDifference()
{
    ProcessingChain chain;
    parameters::apply (chain, parameters::firstStartValues(), false);
    chain.prepare (sampleRate, blockSize);
    ReferenceChain reference (parameters::firstStartValues(), sampleRate, blockSize);

    juce::Random random (7);
    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
    float largest = 0.0f;

    for (int blockIndex = 0; blockIndex < 1000; ++blockIndex)
    {
        const auto level = 0.5f * static_cast<float> (blockIndex % 100) / 100.0f;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                a.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
        b.makeCopyOf (a, true);

        chain.process (a);
        reference.process (b);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    }

    return largest;
}
} // namespace

BENCHMARK (chainThroughput)->Unit (benchmark::kMicrosecond);
BENCHMARK (referenceChainThroughput)->Unit (benchmark::kMicrosecond);
BENCHMARK (equaliserOfTheChain)->Unit (benchmark::kMicrosecond);
BENCHMARK (equaliserWholeBlockBands)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    const auto difference = chainDifference();
    std::cout << "chain against JUCE's classes: largest difference " << difference << "\n";

    if (! (difference <= 1.0e-6f))
    {
        std::cerr << "the chain does not match JUCE's classes\n";
        return 1;
    }

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
