// The whole control surface live on the default audio device, for the live benchmarks: its
// window shown and painting at 30 Hz, meters moving with whatever comes in, the engine timing
// every callback. After a warm-up it runs for the given number of seconds and prints the
// callback figures.
//
// Usage: vemora_live_bench <seconds>   (JACK_DEFAULT_SERVER names the JACK server)

#include "application/App.h"
#include "surface/MainComponent.h"

#include <iostream>

namespace
{
constexpr int warmUpMs = 3000;

class Window final : public juce::DocumentWindow
{
public:
    Window (AudioEngine& engine, SettingsStore& settings)
        : DocumentWindow ("Vemora", juce::Colours::darkgrey, DocumentWindow::allButtons, true)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (new MainComponent (engine.chain, engine, settings), false);
        setResizable (true, true);
        centreWithSize (1300, 250);
        setVisible (true);
    }

    void closeButtonPressed() override {}
};
} // namespace

/** A JUCE application like Vemora's own (so with JUCE's X11 error handling), whose window holds
    the surface; it measures and quits by itself. */
class LiveBench final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Vemora"; }
    const juce::String getApplicationVersion() override { return "0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        const auto seconds = commandLine.trim().getIntValue();

        if (seconds < 1)
        {
            std::cerr << "usage: vemora_live_bench <seconds>\n";
            setApplicationReturnValue (2);
            quit();
            return;
        }

        window = std::make_unique<Window> (engine, settings);
        App::startAudio (engine, settings);
        juce::Timer::callAfterDelay (warmUpMs, [this, seconds] { startMeasuring (seconds); });
    }

    void shutdown() override { window.reset(); }

private:
    void startMeasuring (int seconds)
    {
        auto* device = engine.deviceManager.getCurrentAudioDevice();

        if (device == nullptr)
        {
            std::cerr << "vemora_live_bench: no audio device (" << engine.getStatusText() << ")\n";
            setApplicationReturnValue (1);
            quit();
            return;
        }

        xrunsBefore = device->getXRunCount();
        engine.resetCallbackTiming();
        juce::Timer::callAfterDelay (seconds * 1000, [this] { report(); });
    }

    void report()
    {
        auto* device = engine.deviceManager.getCurrentAudioDevice();
        const auto timing = engine.getCallbackTiming();

        if (device != nullptr)
            std::cout << "device " << device->getTypeName() << " / " << device->getName() << ", "
                      << device->getCurrentSampleRate() << " Hz, block "
                      << device->getCurrentBufferSizeSamples() << " samples\n"
                      << "xruns reported to Vemora " << device->getXRunCount() - xrunsBefore << "\n";

        std::cout << "callbacks " << timing.callbacks << ", longest " << timing.longestFraction * 100.0
                  << " % of a block, mean " << timing.meanFraction * 100.0 << " %" << std::endl;
        quit();
    }

    SettingsStore settings { SettingsFile::location() };
    AudioEngine engine;
    std::unique_ptr<Window> window;
    int xrunsBefore = 0;
};

START_JUCE_APPLICATION (LiveBench)
