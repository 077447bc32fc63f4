// Throughput of the processing chain at 48 kHz stereo in 480-sample blocks, reported as a
// real-time factor: seconds of audio processed per second of CPU time. Beside it, the equaliser
// alone: as the chain runs it (JUCE's bands over short slices of the block), as JUCE's bands
// each run over the whole block, and as a benchmark-only variant that runs both channels through
// all ten bands in one interleaved pass; before timing, the variant's output is checked against
// JUCE's bands over whole blocks (largest difference at most 1e-6, else the program fails).

#include "InterleavedEqualiser.h"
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

void processWithJuceBands (Equaliser& eq, juce::AudioBuffer<float>& work)
{
    juce::dsp::AudioBlock<float> block (work);
    eq.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void equaliserJuceBands (benchmark::State& state)
{
    Equaliser eq;
    prepareDefaultEqualiser (eq);
    blockThroughput (state, [&eq] (juce::AudioBuffer<float>& work) { processWithJuceBands (eq, work); });
}

void equaliserWholeBlockBands (benchmark::State& state)
{
    Equaliser eq;
    prepareDefaultEqualiser (eq);
    WholeBlockBands bands (eq.getCoefficients(), sampleRate, blockSize);
    blockThroughput (state, [&bands] (juce::AudioBuffer<float>& work) { bands.process (work); });
}

void equaliserInterleaved (benchmark::State& state)
{
    Equaliser eq;
    prepareDefaultEqualiser (eq);
    InterleavedEqualiser interleaved;
    interleaved.setCoefficients (eq.getCoefficients());
    blockThroughput (state, [&interleaved] (juce::AudioBuffer<float>& work)
                     { interleaved.process (work.getArrayOfWritePointers(), blockSize); });
}

/** The largest difference between the interleaved variant and JUCE's bands over ten seconds of
    programme. */
float interleavedDifference()
{
    Equaliser eq;
    prepareDefaultEqualiser (eq);
    WholeBlockBands bands (eq.getCoefficients(), sampleRate, blockSize);
    InterleavedEqualiser interleaved;
    interleaved.setCoefficients (eq.getCoefficients());

    juce::Random random (7);
    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
    float largest = 0.0f;

    for (int blockIndex = 0; blockIndex < 1000; ++blockIndex)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                a.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
        b.makeCopyOf (a, true);

        bands.process (a);
        interleaved.process (b.getArrayOfWritePointers(), blockSize);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    }

    return largest;
}
} // namespace

BENCHMARK (chainThroughput)->Unit (benchmark::kMicrosecond);
BENCHMARK (equaliserJuceBands)->Unit (benchmark::kMicrosecond);
BENCHMARK (equaliserWholeBlockBands)->Unit (benchmark::kMicrosecond);
BENCHMARK (equaliserInterleaved)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    const auto difference = interleavedDifference();
    std::cout << "interleaved equaliser against JUCE's bands: largest difference " << difference << "\n";

    if (! (difference <= 1.0e-6f))
    {
        std::cerr << "the interleaved equaliser does not match JUCE's bands\n";
        return 1;
    }

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
