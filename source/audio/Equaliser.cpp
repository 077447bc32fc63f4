#include "audio/Equaliser.h"

#include <cmath>

namespace
{
/** A band that passes the signal unchanged: b0 = a0 = 1. */
constexpr Equaliser::BandCoefficients identityBand { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };

/** The smallest gain factor a band is given: a cut of 300 dB, a deep notch. A factor of 0 would
    make the filter's coefficients infinite. */
constexpr float smallestGainFactor = 1.0e-15f;

/** The highest centre frequency a band keeps, as a fraction of half the sample rate. Just below
    half the rate the peaking filter's poles sit so close to the unit circle that the filter in
    single precision no longer decays: at 32001 Hz the 16 kHz band, given one burst, went on
    ringing at up to full scale for as long as the audio ran. At 1 % below, the poles lie inside
    by about 1 % whatever the band's gain. */
constexpr double highestCentreOfHalfRate = 0.99;
} // namespace

Equaliser::Equaliser()
{
    // Pass-through until prepared.
    b0.fill (StereoFrame::broadcast (1.0f));
}

void Equaliser::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    updateEqCoefficients();
    takePublishedCoefficients();
    reset();
}

void Equaliser::reset() noexcept
{
    state1.fill (StereoFrame::broadcast (0.0f));
    state2.fill (StereoFrame::broadcast (0.0f));
}

void Equaliser::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    beginBlock();

    const auto& block = context.getOutputBlock();
    const auto numSamples = block.getNumSamples();

    if (block.getNumChannels() >= 2)
    {
        auto* left = block.getChannelPointer (0);
        auto* right = block.getChannelPointer (1);

        for (size_t i = 0; i < numSamples; ++i)
        {
            auto frame = StereoFrame::of (left[i], right[i]);
            processFrame (frame);
            left[i] = frame.left();
            right[i] = frame.right();
        }
    }
    else if (block.getNumChannels() == 1)
    {
        auto* mono = block.getChannelPointer (0);

        for (size_t i = 0; i < numSamples; ++i)
        {
            auto frame = StereoFrame::of (mono[i], 0.0f);
            processFrame (frame);
            mono[i] = frame.left();
        }
    }

    endBlock();
}

void Equaliser::beginBlock() noexcept { takePublishedCoefficients(); }

void Equaliser::endBlock() noexcept
{
    // JUCE's IIR::Filter::snapToZero, for every band of both channels: a state within 1e-8
    // of zero (or NaN) becomes zero.
    const auto above = StereoFrame::broadcast (1.0e-8f), below = StereoFrame::broadcast (-1.0e-8f);
    const auto zero = StereoFrame::broadcast (0.0f);

    for (auto* states : { &state1, &state2 })
        for (auto& value : *states)
            value = StereoFrame::select (
                StereoFrame::either (StereoFrame::less (value, below), StereoFrame::greater (value, above)),
                value, zero);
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
        // the band would blow up, and just below they come too close to it for single precision:
        // such a band passes the signal unchanged instead.
        if (! (static_cast<double> (frequency) < highestCentreOfHalfRate * nyquistHz))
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

    // Normalised by a0 as juce::dsp::IIR::Coefficients does: each value times 1 / a0.
    for (size_t band = 0; band < static_cast<size_t> (numBands); ++band)
    {
        const auto& v = sets[band];
        const auto a0Inverse = v[3] != 0.0f ? 1.0f / v[3] : 0.0f;
        b0[band] = StereoFrame::broadcast (v[0] * a0Inverse);
        b1[band] = StereoFrame::broadcast (v[1] * a0Inverse);
        b2[band] = StereoFrame::broadcast (v[2] * a0Inverse);
        a1[band] = StereoFrame::broadcast (v[4] * a0Inverse);
        a2[band] = StereoFrame::broadcast (v[5] * a0Inverse);
    }
}
