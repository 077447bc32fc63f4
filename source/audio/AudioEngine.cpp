#include "audio/AudioEngine.h"

#include "common/ThreadRules.h"

#include <algorithm>

std::unique_ptr<juce::XmlElement> AudioEngine::storedDeviceSetup (const juce::PropertiesFile& settings)
{
    if (auto stored = settings.getXmlValue (deviceStateKey))
        return stored;

    return juce::parseXML (defaultDeviceSetup);
}

AudioEngine::AudioEngine() = default;

AudioEngine::~AudioEngine()
{
    stopTimer();
    deviceManager.removeAudioCallback (this);
    statusText = "Stopped";
}

void AudioEngine::startAudio (const juce::XmlElement* savedState)
{
    VEMORA_ASSERT_MESSAGE_THREAD();
    deviceManager.removeAudioCallback (this);
    statusText = "Stopped";

    auto error = deviceManager.initialise (numInputChannelsWanted, numOutputChannelsWanted, savedState, true);

    // With no device anywhere the device manager opens nothing and reports no error: say so,
    // rather than claim that audio runs.
    if (error.isEmpty() && deviceManager.getCurrentAudioDevice() == nullptr)
        error = noDeviceError;

    // Attached whatever the outcome: a device that opens later (chosen in the audio settings)
    // must run through the chain rather than stay silent until the next start.
    deviceManager.addAudioCallback (this);
    attached = true;
    reopening = false;
    wasRunning = false;
    lastAudioSeenMs = juce::Time::getMillisecondCounterHiRes();
    takeReportedError();
    startTimer (watchIntervalMs);

    if (error.isEmpty())
    {
        statusText = "Audio running";
    }
    else
    {
        // Keep trying what was asked for: the saved device may simply not be plugged in yet.
        beginReopening (error, false);
        stateToReopen = savedState != nullptr ? std::make_unique<juce::XmlElement> (*savedState) : nullptr;
    }
}

void AudioEngine::stopAudio()
{
    VEMORA_ASSERT_MESSAGE_THREAD();
    stopTimer();
    attached = false;
    reopening = false;
    deviceManager.removeAudioCallback (this);
    statusText = "Stopped";
}

void AudioEngine::checkDevice() { checkDevice (juce::Time::getMillisecondCounterHiRes()); }

void AudioEngine::checkDevice (double nowMs)
{
    VEMORA_ASSERT_MESSAGE_THREAD();

    if (! attached)
        return;

    auto* const device = deviceManager.getCurrentAudioDevice();
    const auto running = device != nullptr && deviceRunning.load();
    const auto count = callbackCount.load (std::memory_order_relaxed);
    const auto audioFlowed = running && count != lastCallbackCount;
    lastCallbackCount = count;

    // The stall clock runs only while the device claims to run. Measured in time rather than
    // ticks, a message thread that was busy for a while does not make a stall of its own.
    if (audioFlowed || ! running)
        lastAudioSeenMs = nowMs;

    const auto stalled = running && nowMs - lastAudioSeenMs >= stallTimeoutMs();
    const auto reported = takeReportedError();

    if (device == nullptr && operatorChoseNoDevice())
    {
        // Set to none in the audio settings: nothing to watch and nothing to retry.
        reopening = false;
        wasRunning = false;
        statusText = "Stopped";
        return;
    }

    if (reopening)
    {
        if (reported.isNotEmpty())
        {
            statusText = "Audio error: " + reported;
            needsRestart = true;
            startsAtFault = deviceStarts.load();
        }
        else if (audioFlowed && ! (needsRestart && deviceStarts.load() == startsAtFault))
        {
            // Audio flows again: reopened, chosen by the operator or simply going on.
            reopening = false;
            wasRunning = true;
            driverProbe.reset();
            statusText = "Running: " + device->getName();
            return;
        }

        if (--ticksUntilRetry <= 0)
            retry();

        return;
    }

    auto reason = reported;

    if (reason.isEmpty())
    {
        if (device != nullptr && ! running)
            reason = "The audio device stopped (" + device->getName() + ")";
        else if (stalled)
            reason = "No audio from " + device->getName();
        else if (device == nullptr && wasRunning)
            reason = "The audio device is gone";
    }

    wasRunning = running;

    if (reason.isNotEmpty())
    {
        beginReopening (reason, reported.isNotEmpty());
        stateToReopen = deviceManager.createStateXml();
    }
}

juce::String AudioEngine::getStatusText() const
{
    VEMORA_ASSERT_MESSAGE_THREAD();
    return statusText;
}

void AudioEngine::holdRetries()
{
    VEMORA_ASSERT_MESSAGE_THREAD();
    ++retryHolds;
}

void AudioEngine::releaseRetries()
{
    VEMORA_ASSERT_MESSAGE_THREAD();

    if (retryHolds == 0 || --retryHolds > 0)
        return;

    // Retry what the operator left in the settings, when the device manager has a setup.
    if (auto chosen = deviceManager.createStateXml())
        stateToReopen = std::move (chosen);
}

void AudioEngine::beginReopening (const juce::String& reason, bool restartNeeded)
{
    statusText = "Audio error: " + reason;
    reopening = true;
    wasRunning = false;
    needsRestart = restartNeeded;
    startsAtFault = deviceStarts.load();
    ticksUntilRetry = ticksBetweenRetries;
}

void AudioEngine::retry()
{
    if (retryHolds > 0)
    {
        ticksUntilRetry = 1; // as soon as the operator is done
        return;
    }

    // A device that is still there is closed first, which talks to its driver: ask the driver
    // off this thread first, and wait (looking every tick) until it answers.
    if (deviceManager.getCurrentAudioDevice() != nullptr)
    {
        driverProbe.ask (deviceManager.getCurrentAudioDeviceType());

        if (driverProbe.getState() != DriverProbe::State::answered)
        {
            ticksUntilRetry = 1;
            return;
        }
    }

    driverProbe.reset();
    reopen();
}

void AudioEngine::reopen()
{
    ticksUntilRetry = ticksBetweenRetries;

    // Device lists are scanned once and then kept: a JACK server or a card that has come back
    // is only listed after a fresh scan.
    deviceManager.closeAudioDevice();
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        type->scanForDevices();

    // The status changes once audio flows from the reopened device (the next checks), not at
    // the device's start: a device can start and still deliver nothing.
    deviceManager.initialise (numInputChannelsWanted, numOutputChannelsWanted, stateToReopen.get(), true);
}

double AudioEngine::stallTimeoutMs() const noexcept
{
    return std::max (stallAfterMs, stallAfterBlocks * blockDurationMs.load());
}

bool AudioEngine::operatorChoseNoDevice() const
{
    const auto state = deviceManager.createStateXml();

    return state != nullptr && state->getStringAttribute ("audioDeviceName").isEmpty() &&
           state->getStringAttribute ("audioOutputDeviceName").isEmpty() &&
           state->getStringAttribute ("audioInputDeviceName").isEmpty();
}

juce::String AudioEngine::takeReportedError()
{
    if (reportedErrorState.load (std::memory_order_acquire) != 2)
        return {};

    auto message = juce::String::fromUTF8 (reportedError.data());
    reportedErrorState.store (0, std::memory_order_release);
    return message.isNotEmpty() ? message : juce::String ("The audio device reported an error");
}

void AudioEngine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;

    const auto deviceBlockSize = device->getCurrentBufferSizeSamples();
    preparedBlockSize = std::max (1, deviceBlockSize);
    workBuffer.setSize (ProcessingChain::numChannels, preparedBlockSize, false, false, true);
    workBuffer.clear();
    const auto rate = device->getCurrentSampleRate();
    chain.prepare (rate, deviceBlockSize);
    loudness.prepare (rate);
    timedSampleRate.store (rate);
    blockDurationMs.store (rate > 0.0 ? 1000.0 * preparedBlockSize / rate : 0.0);

    // While the engine recovers from a fault, the status changes once audio flows.
    if (! reopening)
        statusText = "Running: " + device->getName();

    deviceStarts.fetch_add (1);
    deviceRunning.store (true);
}

void AudioEngine::audioDeviceStopped()
{
    deviceRunning.store (false);
    chain.reset();
}

void AudioEngine::audioDeviceError (const juce::String& errorMessage)
{
    // Any thread, possibly the audio thread: copied into storage of its own, without allocating.
    auto expected = 0;

    if (! reportedErrorState.compare_exchange_strong (expected, 1, std::memory_order_acquire))
        return;

    errorMessage.copyToUTF8 (reportedError.data(), reportedError.size());
    reportedErrorState.store (2, std::memory_order_release);
}

void AudioEngine::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                    int numInputChannels, float* const* outputChannelData,
                                                    int numOutputChannels, int numSamples,
                                                    const juce::AudioIODeviceCallbackContext&)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto startTicks = juce::Time::getHighResolutionTicks();
    callbackCount.fetch_add (1, std::memory_order_relaxed);
    processCallback (inputChannelData, numInputChannels, outputChannelData, numOutputChannels, numSamples);

    // Timed here, in the callback itself: a clock read (no system call on Linux or Windows)
    // and a few relaxed atomics.
    const auto rate = timedSampleRate.load (std::memory_order_relaxed);

    if (rate > 0.0 && numSamples > 0)
    {
        const auto busy = juce::Time::getHighResolutionTicks() - startTicks;
        const auto block = static_cast<juce::int64> (
            static_cast<double> (numSamples) *
            static_cast<double> (juce::Time::getHighResolutionTicksPerSecond()) / rate);
        busyTicks.fetch_add (busy, std::memory_order_relaxed);
        blockTicks.fetch_add (block, std::memory_order_relaxed);
        timedCallbacks.fetch_add (1, std::memory_order_relaxed);

        const auto fraction =
            static_cast<double> (busy) / static_cast<double> (std::max<juce::int64> (1, block));
        auto longest = longestFraction.load (std::memory_order_relaxed);
        while (fraction > longest &&
               ! longestFraction.compare_exchange_weak (longest, fraction, std::memory_order_relaxed))
        {
        }
    }
}

AudioEngine::CallbackTiming AudioEngine::getCallbackTiming() const noexcept
{
    CallbackTiming timing;
    timing.callbacks = static_cast<long> (timedCallbacks.load());
    timing.longestFraction = longestFraction.load();
    const auto block = blockTicks.load();
    timing.meanFraction =
        block > 0 ? static_cast<double> (busyTicks.load()) / static_cast<double> (block) : 0.0;
    return timing;
}

void AudioEngine::resetCallbackTiming() noexcept
{
    busyTicks.store (0);
    blockTicks.store (0);
    timedCallbacks.store (0);
    longestFraction.store (0.0);
}

void AudioEngine::processCallback (const float* const* inputChannelData, int numInputChannels,
                                   float* const* outputChannelData, int numOutputChannels,
                                   int numSamples) noexcept
{
    // Not prepared (no device start seen): nothing sensible to process.
    if (preparedBlockSize <= 0)
    {
        for (int ch = 0; ch < numOutputChannels; ++ch)
            if (outputChannelData[ch] != nullptr)
                juce::FloatVectorOperations::clear (outputChannelData[ch], std::max (0, numSamples));

        return;
    }

    // A device may deliver more samples than it announced: take them in slices of the prepared
    // length, so the work buffer is never overrun and nothing is allocated here.
    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        const auto length = std::min (preparedBlockSize, numSamples - start);
        auto* const* work = workBuffer.getArrayOfWritePointers();

        for (int ch = 0; ch < ProcessingChain::numChannels; ++ch)
        {
            if (ch < numInputChannels && inputChannelData[ch] != nullptr)
                juce::FloatVectorOperations::copy (work[ch], inputChannelData[ch] + start, length);
            else
                juce::FloatVectorOperations::clear (work[ch], length);
        }

        juce::AudioBuffer<float> slice (work, ProcessingChain::numChannels, length);
        chain.process (slice);
        loudness.push (work[0], work[1], length);

        for (int ch = 0; ch < numOutputChannels; ++ch)
        {
            auto* out = outputChannelData[ch];

            if (out == nullptr)
                continue;

            if (ch < ProcessingChain::numChannels)
                juce::FloatVectorOperations::copy (out + start, work[ch], length);
            else
                juce::FloatVectorOperations::clear (out + start, length);
        }
    }
}
