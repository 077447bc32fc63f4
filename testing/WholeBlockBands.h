#pragma once

#include "audio/Equaliser.h"

/**
    The reference equaliser of the tests and benchmarks: ten JUCE bands with given coefficient
    sets, each run over the whole buffer in turn (JUCE flushes tiny filter state once per call,
    so once per buffer here).
*/
struct WholeBlockBands
{
    /** One band: a peak filter per channel, both sharing the band's coefficient set. */
    using Band =
        juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    std::array<Band, Equaliser::numBands> bands;

    WholeBlockBands (const Equaliser::CoefficientSets& sets, double sampleRate, int maximumBlockSize)
    {
        for (size_t band = 0; band < bands.size(); ++band)
        {
            bands[band].prepare ({ sampleRate, static_cast<juce::uint32> (maximumBlockSize), 2 });
            *bands[band].state = sets[band];
        }
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        const juce::dsp::ProcessContextReplacing<float> context (block);
        for (auto& band : bands)
            band.process (context);
    }
};
