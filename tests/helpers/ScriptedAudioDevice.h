#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

/**
    A device type "Scripted" with one device, "Scripted device", that a test runs by hand: the
    device manager opens and starts it as any other, and the test delivers its blocks
    (`deliver`), lets it fall silent (by delivering nothing) or report an error. Added to a
    device manager before its first use, it is the only type that manager knows, so no real
    driver takes part.

    The script (`ScriptedAudioDevice::Script`) is shared by the type and its devices and outlives
    them: it counts opens and scans and points at the device that is open now.
*/
class ScriptedAudioDevice final : public juce::AudioIODevice
{
public:
    static constexpr const char* typeName = "Scripted";
    static constexpr const char* deviceName = "Scripted device";

    struct Script
    {
        double sampleRate = 48000.0;
        int blockSize = 480;
        int opens = 0;
        int scans = 0;
        ScriptedAudioDevice* current = nullptr;
    };

    class Type final : public juce::AudioIODeviceType
    {
    public:
        explicit Type (Script& s) : AudioIODeviceType (ScriptedAudioDevice::typeName), script (s) {}

        void scanForDevices() override { ++script.scans; }
        juce::StringArray getDeviceNames (bool) const override { return { deviceName }; }
        int getDefaultDeviceIndex (bool) const override { return 0; }
        int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
        {
            return device != nullptr ? 0 : -1;
        }
        bool hasSeparateInputsAndOutputs() const override { return false; }

        juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
        {
            return new ScriptedAudioDevice (script);
        }

    private:
        Script& script;
    };

    /** The device setup that opens the scripted device. */
    static std::unique_ptr<juce::XmlElement> setup()
    {
        return juce::parseXML (juce::String ("<DEVICESETUP deviceType=\"") + typeName +
                               "\" audioOutputDeviceName=\"" + deviceName + "\" audioInputDeviceName=\"" +
                               deviceName + "\"/>");
    }

    explicit ScriptedAudioDevice (Script& s) : AudioIODevice (deviceName, typeName), script (s) {}

    ~ScriptedAudioDevice() override
    {
        if (script.current == this)
            script.current = nullptr;
    }

    /** `blocks` blocks of a quiet tone through the callback, as the driver's thread would. */
    void deliver (int blocks = 1)
    {
        const auto n = static_cast<size_t> (script.blockSize);
        std::vector<float> in (n, 0.25f), out (n * 2);
        const float* ins[] { in.data(), in.data() };
        float* outs[] { out.data(), out.data() + n };

        for (int b = 0; b < blocks && callback != nullptr; ++b)
            callback->audioDeviceIOCallbackWithContext (ins, 2, outs, 2, script.blockSize, {});
    }

    /** What a driver does when something went wrong but the device keeps running. */
    void reportError (const juce::String& message)
    {
        if (callback != nullptr)
            callback->audioDeviceError (message);
    }

    juce::StringArray getOutputChannelNames() override { return { "out 1", "out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "in 1", "in 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { script.sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { script.blockSize }; }
    int getDefaultBufferSize() override { return script.blockSize; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        ++script.opens;
        script.current = this;
        opened = true;
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback != nullptr && callback == nullptr)
        {
            newCallback->audioDeviceAboutToStart (this);
            callback = newCallback;
        }
    }

    void stop() override
    {
        if (auto* old = std::exchange (callback, nullptr))
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return script.blockSize; }
    double getCurrentSampleRate() override { return script.sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    Script& script;
    juce::AudioIODeviceCallback* callback = nullptr;
    bool opened = false;
};
