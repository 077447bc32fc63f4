#include "audio/Equaliser.h"

#include "audio/Slices.h"

#include <cmath>

namespace
{
/** A band that passes the signal unchanged: b0 = a0 = 1. */
constexpr Equaliser::BandCoefficients identityBand { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };

/** The smallest gain factor a band is given: a cut of 300 dB, a deep notch. A factor of 0 would
    make the filter's coefficients infinite. */
constexpr float smallestGainFactor = 1.0e-15f;
} // namespace

Equaliser::Equaliser()
{
    // Every band's shared coefficient set gets a pass-through value, so the storage it needs
    // exists before the audio thread ever writes into it.
    for (auto& band : eqBands)
        *band.state = identityBand;
}

void Equaliser::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;

    const juce::dsp::ProcessSpec stereo { spec.sampleRate, spec.maximumBlockSize,
                                          static_cast<juce::uint32> (numChannels) };

    for (auto& band : eqBands)
        band.prepare (stereo);

    updateEqCoefficients();
    takePublishedCoefficients();
    reset();
}

void Equaliser::reset() noexcept
{
    for (auto& band : eqBands)
        band.reset();
}

void Equaliser::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    takePublishedCoefficients();

    const auto block = context.getOutputBlock().getSubsetChannelBlock (
        0, std::min (context.getOutputBlock().getNumChannels(), static_cast<size_t> (numChannels)));

    // Band 0 to band 9 in turn over each short slice of the block (see forEachSlice): the same
    // filters in the same order. The one difference from running each band over the whole
    // block: JUCE's flushing of tiny filter state (magnitude 1e-8 or less) now follows every
    // slice instead of every block.
    forEachSlice (block,
                  [this] (const juce::dsp::ProcessContextReplacing<float>& slice)
                  {
                      for (auto& band : eqBands)
                          band.process (slice);
                  });
}

void Equaliser::setGain (int band, float gainDb)
{
    if (band < 0 || band >= numBands)
        return;

    eqGainDb[static_cast<size_t> (band)] = gainDb;
    updateEqCoefficients();
}

void Equaliser::updateEqCoefficients()
{
    const auto q = 1.0f / std::sqrt (2.0f);
    const auto nyquistHz = sampleRate * 0.5;

    for (size_t band = 0; band < static_cast<size_t> (numBands); ++band)
    {
        const auto frequency = eqFrequencyHz[band];

        // At or above half the sample rate the peaking filter's poles leave the unit circle and
        // the band would blow up: such a band passes the signal unchanged instead.
        if (! (static_cast<double> (frequency) < nyquistHz))
        {
            eqCoefficients[band] = identityBand;
            continue;
        }

        const auto gainFactor =
            std::max (smallestGainFactor, juce::Decibels::decibelsToGain (eqGainDb[band], -100.0f));
        eqCoefficients[band] =
            juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (sampleRate, frequency, q, gainFactor);
    }

    exchange.writeSlot() = eqCoefficients;
    exchange.publish();
}

void Equaliser::takePublishedCoefficients() noexcept
{
    if (! exchange.acquire())
        return;

    const auto& sets = exchange.readSlot();

    // Normalises into each band's existing coefficient storage: no allocation.
    for (size_t band = 0; band < static_cast<size_t> (numBands); ++band)
        *eqBands[band].state = sets[band];
}
