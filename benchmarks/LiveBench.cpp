// The whole control surface live on the default audio device, for the live benchmarks: its
// window shown and painting at 30 Hz, meters moving with whatever comes in, the engine timing
// every callback. After a warm-up it runs for the given number of seconds and prints the
// callback figures.
//
// Usage: vemora_live_bench <seconds>   (JACK_DEFAULT_SERVER names the JACK server)

#include "surface/MainComponent.h"

#include <iostream>

namespace
{
constexpr int warmUpMs = 3000;

class Window final : public juce::DocumentWindow
{
public:
    Window() : DocumentWindow ("Vemora", juce::Colours::darkgrey, DocumentWindow::allButtons, true)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (new MainComponent (nullptr), false);
        setResizable (true, true);
        centreWithSize (1300, 250);
        setVisible (true);
    }

    void closeButtonPressed() override {}
};
} // namespace

int main (int argc, char** argv)
{
    const auto seconds = argc > 1 ? juce::String (argv[1]).getIntValue() : 60;

    if (seconds < 1)
    {
        std::cerr << "usage: vemora_live_bench <seconds>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    auto window = std::make_unique<Window>();
    auto& engine = dynamic_cast<MainComponent*> (window->getContentComponent())->getEngine();
    auto* messages = juce::MessageManager::getInstance();

    messages->runDispatchLoopUntil (warmUpMs);
    auto* device = engine.deviceManager.getCurrentAudioDevice();

    if (device == nullptr)
    {
        std::cerr << "vemora_live_bench: no audio device (" << engine.getStatusText() << ")\n";
        return 1;
    }

    const auto xrunsBefore = device->getXRunCount();
    engine.resetCallbackTiming();
    messages->runDispatchLoopUntil (seconds * 1000);

    const auto timing = engine.getCallbackTiming();
    std::cout << "device " << device->getTypeName() << " / " << device->getName() << ", "
              << device->getCurrentSampleRate() << " Hz, block " << device->getCurrentBufferSizeSamples()
              << " samples\n"
              << "callbacks " << timing.callbacks << ", longest " << timing.longestFraction * 100.0
              << " % of a block, mean " << timing.meanFraction * 100.0 << " %\n"
              << "xruns reported to Vemora " << device->getXRunCount() - xrunsBefore << "\n";

    window.reset();
    return 0;
}
