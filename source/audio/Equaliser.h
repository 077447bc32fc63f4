#pragma once

#include "audio/StereoFrame.h"
#include "audio/TripleBuffer.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

/**
    Ten peak (bell) filters at octave-spaced centre frequencies from 31 Hz to 16 kHz, Q 1/sqrt(2),
    one gain each; the same filters run on both channels.

    The filters are JUCE's second-order IIR filters (`juce::dsp::IIR::Filter`) as to their
    coefficients (JUCE's peak filter, normalised by a0 as `IIR::Coefficients` does), their state
    (transposed direct form II) and their arithmetic, operation for operation; what differs is
    the loop. JUCE runs each band over the whole block, one channel after the other, and each
    output waits for the one before. Here each frame goes through all ten bands of both
    channels before the next: twenty recursions independent of one another within a frame,
    which the processor overlaps. Tiny states (1e-8 or less) are flushed to zero at the end of
    each block, as JUCE does at the end of each call, so the output is bit for bit that of
    JUCE's bands run over the same blocks.

    Threads: `setGain` runs on the message thread and computes all ten coefficient sets there;
    they are published as one complete set that `beginBlock` (or `process`) takes whole at the
    start of a block. The audio thread never sees a half-written set and never allocates or
    frees. `prepare` and `reset` run on the thread that starts and stops the device, never at
    the same time as processing.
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

    Equaliser();

    /** Computes the coefficients for this rate and clears every filter state. Device-start
        thread. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears every filter state. Device-stop thread. */
    void reset() noexcept;

    /** Runs band 0 to band 9 over the context's channels (at most two): `beginBlock`, every
        frame, `endBlock`. Audio thread. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** @name One block frame by frame, for a caller that runs other stages in the same pass.
        Audio thread. */
    /** @{ */
    /** Takes a newly published coefficient set, if any. */
    void beginBlock() noexcept;

    /** One frame of both channels through the ten bands, in place. */
    void processFrame (StereoFrame& frame) noexcept
    {
        auto x = frame;

        for (size_t band = 0; band < numBands; ++band)
        {
            // JUCE's second-order case, the same operations in the same order.
            const auto y = (b0[band] * x) + state1[band];
            state1[band] = (b1[band] * x) - (a1[band] * y) + state2[band];
            state2[band] = (b2[band] * x) - (a2[band] * y);
            x = y;
        }

        frame = x;
    }

    /** Flushes tiny filter states to zero, as JUCE's filters do after each block. */
    void endBlock() noexcept;
    /** @} */

    /** False once a filter state is no longer a finite number; `reset` clears them. Audio
        thread. */
    bool hasFiniteState() const noexcept
    {
        for (size_t band = 0; band < numBands; ++band)
            if (! StereoFrame::isFinite (state1[band]) || ! StereoFrame::isFinite (state2[band]))
                return false;

        return true;
    }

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

    // Audio-thread side: the normalised coefficients (the same in both lanes), and the filter
    // states, both channels in one frame.
    std::array<StereoFrame, numBands> b0 {}, b1 {}, b2 {}, a1 {}, a2 {};
    std::array<StereoFrame, numBands> state1 {}, state2 {};
};
