#pragma once

#include "WholeBlockBands.h"
#include "audio/AutoGainControl.h"
#include "audio/Parameters.h"
#include "audio/ProcessingChain.h"

#include <juce_dsp/juce_dsp.h>

/**
    The reference chain of the tests and benchmarks: the signal path built from JUCE's own
    classes as the design names them (dsp::Gain, dsp::NoiseGate, dsp::Compressor, ten
    dsp::IIR::Filter bands each over the whole block, the AGC, dsp::Limiter), each run over the
    whole block in turn, with the chain's time constants, taps and non-finite input handling.
    Parameters are given once, before `prepare`, as a row of values.
*/
class ReferenceChain
{
public:
    ReferenceChain (const parameters::Values& values, double sampleRate, int maximumBlockSize)
    {
        const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (maximumBlockSize), 2 };
        const auto value = [&values] (std::size_t index) { return values[static_cast<size_t> (index)]; };

        inputGain.prepare (spec);
        inputGain.setRampDurationSeconds (ProcessingChain::gainRampSeconds);
        inputGain.setGainDecibels (value (parameters::inputGain));
        inputGain.reset();

        expander.prepare (spec);
        expander.setAttack (ProcessingChain::expanderAttackMs);
        expander.setRelease (ProcessingChain::expanderReleaseMs);
        expander.setThreshold (value (parameters::expThreshold));
        expander.setRatio (value (parameters::expRatio));

        compressor.prepare (spec);
        compressor.setAttack (ProcessingChain::compressorAttackMs);
        compressor.setRelease (ProcessingChain::compressorReleaseMs);
        compressor.setThreshold (value (parameters::compThreshold));
        compressor.setRatio (value (parameters::compRatio));

        Equaliser coefficients;
        coefficients.prepare (spec);
        for (int band = 0; band < Equaliser::numBands; ++band)
            coefficients.setGain (band, value (parameters::bandIndex (static_cast<std::size_t> (band))));
        bands =
            std::make_unique<WholeBlockBands> (coefficients.getCoefficients(), sampleRate, maximumBlockSize);

        agc.prepare (sampleRate);
        agc.targetDb = value (parameters::agcTarget);

        limiter.prepare (spec);
        limiter.setRelease (ProcessingChain::limiterReleaseMs);
        limiter.setThreshold (value (parameters::limCeiling));
        limiter.reset();
    }

    /** The block in place, and the five taps' peaks (linear). */
    void process (juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    buffer.setSample (ch, i, 0.0f);

        juce::dsp::AudioBlock<float> block (buffer);
        const juce::dsp::ProcessContextReplacing<float> context (block);
        const auto tap = [&buffer] { return buffer.getMagnitude (0, buffer.getNumSamples()); };

        inputGain.process (context);
        taps[0] = tap();
        expander.process (context);
        compressor.process (context);
        taps[1] = tap();
        bands->process (buffer);
        taps[2] = tap();
        agc.process (buffer);
        taps[3] = tap();
        limiter.process (context);
        taps[4] = tap();
    }

    std::array<float, ProcessingChain::numTaps> taps {};

private:
    juce::dsp::Gain<float> inputGain;
    juce::dsp::NoiseGate<float> expander;
    juce::dsp::Compressor<float> compressor;
    std::unique_ptr<WholeBlockBands> bands;
    AutoGainControl agc;
    juce::dsp::Limiter<float> limiter;
};
