#include "audio/ProcessingChain.h"

#include "common/ThreadRules.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
float peakToDb (float peak) noexcept
{
    // A peak that is not a positive finite number (silence, NaN, a stage that overflowed and
    // is about to start afresh) reads as the floor: the taps are always finite.
    if (! (peak > 0.0f) || ! std::isfinite (peak))
        return ProcessingChain::tapFloorDb;

    return std::max (ProcessingChain::tapFloorDb, 20.0f * std::log10 (peak));
}
} // namespace

ProcessingChain::ProcessingChain()
{
    for (auto& level : levelsDb)
        level.store (tapFloorDb);

    for (auto& level : heldLevelsDb)
        level.store (notHeld);

    // Hands the initial values to the stages; a freshly constructed dsp::Gain would otherwise
    // multiply by 0.
    applyParameters (true);
}

void ProcessingChain::prepare (double newSampleRate, int maximumBlockSize)
{
    const juce::dsp::ProcessSpec spec { newSampleRate,
                                        static_cast<juce::uint32> (std::max (1, maximumBlockSize)),
                                        static_cast<juce::uint32> (numChannels) };

    sampleRate = newSampleRate;

    expander.prepare (newSampleRate);
    expander.setAttack (expanderAttackMs);
    expander.setRelease (expanderReleaseMs);

    compressor.prepare (newSampleRate);
    compressor.setAttack (compressorAttackMs);
    compressor.setRelease (compressorReleaseMs);

    equaliser.prepare (spec);

    agc.prepare (newSampleRate);

    limiter.prepare (newSampleRate);
    limiter.setRelease (limiterReleaseMs);

    truePeak.prepare (newSampleRate);

    preparedBlockMs.store (newSampleRate > 0.0 ? 1000.0 * spec.maximumBlockSize / newSampleRate : 0.0);

    // Keep the values last set through the setters, so a device restart does not silently
    // return the stages to their initial values while the controls show others.
    applyParameters (true);
    reset();
}

void ProcessingChain::reset() noexcept
{
    // The input gain's glide (that of juce::dsp::Gain): 0.02 s once prepared.
    if (sampleRate > 0.0)
        inputGain.reset (sampleRate, gainRampSeconds);
    expander.reset();
    compressor.reset();

    equaliser.reset();

    limiter.reset();
    truePeak.reset();
}

void ProcessingChain::replaceNonFinite (float* samples, int numSamples) noexcept
{
    // On the bit pattern rather than with std::isfinite, so that no compiler option can remove
    // the check and the loop has no branch: an all-ones exponent marks infinities and NaNs.
    constexpr std::uint32_t exponentMask = 0x7f800000u;

    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        const auto finite = static_cast<std::uint32_t> ((bits & exponentMask) != exponentMask);
        bits &= 0u - finite;
        std::memcpy (samples + i, &bits, sizeof (bits));
    }
}

void ProcessingChain::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto channelsToProcess = std::min (buffer.getNumChannels(), numChannels);

    if (numSamples <= 0 || channelsToProcess <= 0)
        return;

    blockCount.fetch_add (1, std::memory_order_relaxed);

    // A NaN or infinity would stay in the filter states, envelopes and the AGC's mean square
    // until the device restarts; as zero it is gone on the next sample. Done in bypass too, so
    // that the output never carries one either.
    for (int ch = 0; ch < channelsToProcess; ++ch)
        replaceNonFinite (buffer.getWritePointer (ch), numSamples);

    if (bypassed.load())
    {
        for (auto& level : levelsDb)
            level.store (tapFloorDb);

        truePeak.interrupt();
        return;
    }

    applyParameters (false);

    // The stages write through raw pointers; taking them here also tells the buffer that it
    // is no longer clear.
    auto* const* channels = buffer.getArrayOfWritePointers();

    // The stages are prepared for two channels: further channels pass untouched.
    if (channelsToProcess == 2)
        runStages<true> (channels[0], channels[1], numSamples);
    else
        runStages<false> (channels[0], channels[0], numSamples);

    // The optional last stage; while it is off and idle it touches nothing.
    truePeak.process (channels[0], channels[channelsToProcess == 2 ? 1 : 0], numSamples);
}

template <bool stereo>
void ProcessingChain::runStages (float* left, float* right, int numSamples) noexcept
{
    // Each pass takes the block frame by frame, both channels side by side in one register. In
    // a pass the stages' recursions (envelopes, filter states) are independent of one another
    // within a frame, and the next frame's early stages need nothing of this frame's late ones,
    // so the processor overlaps them. Three passes (input gain to equaliser; AGC; limiter) beat
    // one, where a frame's work is too long for the processor to overlap frames, and beat more,
    // which read and write the block more often. Each stage's arithmetic is that of running it
    // over the whole block on its own. A mono block runs as both channels of a frame, and only
    // the left is kept.
    const auto forEachFrame = [left, right, numSamples] (auto&& process) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            auto frame = StereoFrame::of (left[i], right[i]);
            process (frame);
            left[i] = frame.left();

            if constexpr (stereo)
                right[i] = frame.right();
        }
    };

    const auto zero = StereoFrame::broadcast (0.0f);
    auto afterGain = zero, afterCompressor = zero, afterEqualiser = zero, afterAgc = zero,
         afterLimiter = zero;

    const auto upperLimit = StereoFrame::broadcast (inputLimit);
    const auto lowerLimit = StereoFrame::broadcast (-inputLimit);

    equaliser.beginBlock();
    forEachFrame (
        [&] (StereoFrame& frame) noexcept
        {
            frame = StereoFrame::max (lowerLimit, StereoFrame::min (frame, upperLimit));
            frame = frame * StereoFrame::broadcast (inputGain.getNextValue());
            afterGain = StereoFrame::max (afterGain, StereoFrame::abs (frame));

            expander.processFrame (frame);
            compressor.processFrame (frame);
            afterCompressor = StereoFrame::max (afterCompressor, StereoFrame::abs (frame));

            equaliser.processFrame (frame);
            afterEqualiser = StereoFrame::max (afterEqualiser, StereoFrame::abs (frame));
        });
    equaliser.endBlock();

    const auto agcConstants = agc.beginBlock();
    const auto agcBefore = agc;
    forEachFrame (
        [&] (StereoFrame& frame) noexcept
        {
            agc.processFrame (frame, agcConstants);
            afterAgc = StereoFrame::max (afterAgc, StereoFrame::abs (frame));
        });

    // The AGC's level takes seconds to build again: a block that spoilt it is forgotten rather
    // than started from nothing.
    if (! agc.hasFiniteState())
        agc = agcBefore;

    forEachFrame (
        [&] (StereoFrame& frame) noexcept
        {
            limiter.processFrame (frame);
            afterLimiter = StereoFrame::max (afterLimiter, StereoFrame::abs (frame));
        });

    const auto peak = [] (StereoFrame lanes) noexcept { return std::max (lanes.left(), lanes.right()); };
    storeTap (0, peak (afterGain));
    storeTap (1, peak (afterCompressor));
    storeTap (2, peak (afterEqualiser));
    storeTap (3, peak (afterAgc));
    storeTap (4, peak (afterLimiter));

    resetNonFiniteStages();
}

void ProcessingChain::resetNonFiniteStages() noexcept
{
    // With the input held in range no state overflows; this is the last line of defence (an
    // absurd parameter, a fault of our own), so that one bad moment cannot leave a stage
    // producing NaN until the device restarts.
    if (! std::isfinite (inputGain.getCurrentValue()))
        inputGain.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (applied.inputGainDb));

    if (! expander.hasFiniteState())
        expander.reset();

    if (! compressor.hasFiniteState())
        compressor.reset();

    if (! equaliser.hasFiniteState())
        equaliser.reset();

    if (! agc.hasFiniteState())
        agc.prepare (agc.sampleRate);

    if (! limiter.hasFiniteState())
        limiter.reset();
}

void ProcessingChain::storeTap (int index, float peak) noexcept
{
    const auto db = peakToDb (peak);
    levelsDb[static_cast<size_t> (index)].store (db);

    // Raised to the block's peak unless higher already. The exchange can only fail when the
    // reader took the value in between, which it does once per tick: no waiting on anyone.
    auto& held = heldLevelsDb[static_cast<size_t> (index)];
    auto current = held.load (std::memory_order_relaxed);

    while (db > current && ! held.compare_exchange_weak (current, db, std::memory_order_relaxed))
    {
    }
}

float ProcessingChain::takeLevelDb (int index) noexcept
{
    if (index < 0 || index >= numTaps)
        return tapFloorDb;

    const auto held = heldLevelsDb[static_cast<size_t> (index)].exchange (notHeld, std::memory_order_relaxed);
    return held != notHeld ? held : getLevelDb (index);
}

float ProcessingChain::getLevelDb (int index) const noexcept
{
    if (index < 0 || index >= numTaps)
        return tapFloorDb;

    return levelsDb[static_cast<size_t> (index)].load();
}

ProcessingChain::Parameters ProcessingChain::getParameters() const noexcept
{
    return { inputGainDb.load(), expThresholdDb.load(), expRatio.load(),     compThresholdDb.load(),
             compRatio.load(),   agcTargetDb.load(),    limCeilingDb.load(), bypassed.load() };
}

float ProcessingChain::getEqGain (int band) const noexcept
{
    if (band < 0 || band >= numBands)
        return 0.0f;

    return equaliser.getGains()[static_cast<size_t> (band)];
}

void ProcessingChain::setInputGain (float gainDb) noexcept
{
    VEMORA_ASSERT_MESSAGE_THREAD();
    inputGainDb.store (gainDb);
}

void ProcessingChain::setExpThreshold (float thresholdDb) noexcept
{
    VEMORA_ASSERT_MESSAGE_THREAD();
    expThresholdDb.store (thresholdDb);
}

void ProcessingChain::setExpRatio (float ratio) noexcept
{
    VEMORA_ASSERT_MESSAGE_THREAD();
    expRatio.store (ratio);
}

void ProcessingChain::setCompThreshold (float thresholdDb) noexcept
{
    VEMORA_ASSERT_MESSAGE_THREAD();
    compThresholdDb.store (thresholdDb);
}

void ProcessingChain::setCompRatio (float ratio) noexcept
{
    VEMORA_ASSERT_MESSAGE_THREAD();
    compRatio.store (ratio);
}

void ProcessingChain::setAgcTarget (float targetDb) noexcept
{
    VEMORA_ASSERT_MESSAGE_THREAD();
    agcTargetDb.store (targetDb);
}

void ProcessingChain::setLimCeiling (float ceilingDb) noexcept
{
    VEMORA_ASSERT_MESSAGE_THREAD();
    limCeilingDb.store (ceilingDb);
}

void ProcessingChain::setBypass (bool shouldBypass) noexcept
{
    VEMORA_ASSERT_MESSAGE_THREAD();
    bypassed.store (shouldBypass);
}

void ProcessingChain::setTruePeakEnabled (bool shouldBeEnabled) noexcept
{
    VEMORA_ASSERT_MESSAGE_THREAD();
    truePeakEnabled.store (shouldBeEnabled);
}

void ProcessingChain::setTruePeakCeiling (float ceilingDb) noexcept
{
    VEMORA_ASSERT_MESSAGE_THREAD();
    truePeakCeilingDb.store (ceilingDb);
}

int ProcessingChain::getLatencySamples() const noexcept
{
    // Bypassed, the audio passes untouched and undelayed.
    return truePeakEnabled.load() && ! bypassed.load() ? truePeak.getLatencySamples() : 0;
}

void ProcessingChain::setEqGain (int band, float gainDb)
{
    VEMORA_ASSERT_MESSAGE_THREAD();
    equaliser.setGain (band, gainDb);
}

void ProcessingChain::applyParameters (bool force) noexcept
{
    const auto wanted = getParameters();

    if (force || wanted.inputGainDb != applied.inputGainDb)
        inputGain.setTargetValue (juce::Decibels::decibelsToGain (wanted.inputGainDb));
    if (force || wanted.expThresholdDb != applied.expThresholdDb)
        expander.setThreshold (wanted.expThresholdDb);
    if (force || wanted.expRatio != applied.expRatio)
        expander.setRatio (wanted.expRatio);
    if (force || wanted.compThresholdDb != applied.compThresholdDb)
        compressor.setThreshold (wanted.compThresholdDb);
    if (force || wanted.compRatio != applied.compRatio)
        compressor.setRatio (wanted.compRatio);
    if (force || wanted.limCeilingDb != applied.limCeilingDb)
        limiter.setThreshold (wanted.limCeilingDb);

    agc.targetDb = wanted.agcTargetDb;
    applied = wanted;

    truePeak.setEnabled (truePeakEnabled.load());
    truePeak.setCeiling (truePeakCeilingDb.load());
}
