#pragma once

#include "audio/TripleBuffer.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

/**
    Ten peak (bell) filters at octave-spaced centre frequencies from 31 Hz to 16 kHz, Q 1/sqrt(2),
    one gain each; the same filters run on both channels.

    Threads: `setGain` runs on the message thread and computes all ten coefficient sets there;
    they are published as one complete set that `process` takes whole at the start of a block,
    writing the values into the bands' existing coefficient storage. The audio thread never sees
    a half-written set and never allocates or frees. `prepare` and `reset` run on the thread that
    starts and stops the device, never at the same time as `process`.
*/
class Equaliser final
{
public:
    static constexpr int numBands = 10;
    static constexpr int numChannels = 2;

    /** Band centre frequencies in Hz, rising. */
    static constexpr std::array<float, numBands> eqFrequencyHz {
        31.0f, 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f
    };

    /** One band's peak filter: b0, b1, b2, a0, a1, a2, before normalisation by a0. */
    using BandCoefficients = std::array<float, 6>;
    using CoefficientSets = std::array<BandCoefficients, numBands>;

    /** One band: a peak filter per channel, both sharing the band's coefficient set. */
    using Band =
        juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    Equaliser();

    /** Gives every band two filters, computes the coefficients for this rate and clears every
        filter state. Device-start thread. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears every filter state. Device-stop thread. */
    void reset() noexcept;

    /** Runs band 0 to band 9 over the context's channels (at most two), a short slice of the
        block at a time. Audio thread. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** Sets one band's gain in dB and recomputes the coefficients; a band outside 0 to 9 is
        ignored. Message thread. */
    void setGain (int band, float gainDb);

    /** The band gains in dB. Message thread. */
    const std::array<float, numBands>& getGains() const noexcept { return eqGainDb; }

    /** The coefficient sets last computed. Message thread. */
    const CoefficientSets& getCoefficients() const noexcept { return eqCoefficients; }

private:
    void updateEqCoefficients();
    void takePublishedCoefficients() noexcept;

    // Message-thread side.
    double sampleRate = 44100.0;
    std::array<float, numBands> eqGainDb {};
    CoefficientSets eqCoefficients {};
    TripleBuffer<CoefficientSets> exchange;

    // Audio-thread side.
    std::array<Band, numBands> eqBands;
};
