#pragma once

#include "application/App.h"
#include "surface/MainComponent.h"

/** A folder of its own in the temporary folder, removed with everything in it at the end. */
class ScopedTemporaryFolder final
{
public:
    ScopedTemporaryFolder()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("vemora-test", {});
        folder.createDirectory();
    }

    ~ScopedTemporaryFolder() { folder.deleteRecursively(); }

    ScopedTemporaryFolder (const ScopedTemporaryFolder&) = delete;
    ScopedTemporaryFolder& operator= (const ScopedTemporaryFolder&) = delete;

    juce::File folder;
};

/** A control surface on a chain of the test's own, with an engine started as the application
    starts it and a settings file "Vemora.settings" in a temporary folder; the surface's timer is
    stopped so that a test drives the ticks itself. */
class SurfaceHarness final
{
public:
    explicit SurfaceHarness (const juce::String& settingsText = {})
    {
        if (settingsText.isNotEmpty())
            file().replaceWithText (settingsText);

        create();
    }

    /** Builds a new surface on the same chain, engine and file (the old one, if any, is destroyed
        first) and starts the audio from the file, as a restart of the application does. */
    void create()
    {
        surface.reset();
        engine.stopAudio();
        surface = std::make_unique<MainComponent> (chain, engine, settings);
        surface->stopTimer();
        App::startAudio (engine, settings);
    }

    /** Delivers the pending asynchronous notifications (the controls' deferred change messages). */
    static void deliverMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); }

    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            surface->timerCallback();
    }

    juce::File file() const { return settings.getFile(); }

    /** The stored value of `key`, read afresh from the file. */
    juce::String stored (const juce::String& key) const { return settings.open()->getValue (key); }

    /** Moves a control as the operator does: the change notifies at once. */
    static void turn (juce::Slider& control, double value)
    {
        control.setValue (value, juce::sendNotificationSync);
    }

    // Destroyed in reverse: the surface saves into the folder before the folder goes.
    ScopedTemporaryFolder temporary;
    SettingsStore settings { temporary.folder.getChildFile (SettingsFile::fileName) };
    ProcessingChain chain;
    AudioEngine engine;
    std::unique_ptr<MainComponent> surface;
};

/** The settings text for the given key/value pairs. */
inline juce::String settingsText (std::initializer_list<std::pair<const char*, const char*>> values)
{
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n");

    for (const auto& [key, value] : values)
        text << "  <VALUE name=\"" << key << "\" val=\"" << value << "\"/>\n";

    return text + "</PROPERTIES>\n";
}

/** The settings text that stores these six panel weights as "flex0" to "flex5". */
inline juce::String flexSettings (const std::array<float, 6>& weights)
{
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n");

    for (size_t i = 0; i < weights.size(); ++i)
        text << "  <VALUE name=\"flex" << static_cast<int> (i) << "\" val=\"" << weights[i] << "\"/>\n";

    return text + "</PROPERTIES>\n";
}
