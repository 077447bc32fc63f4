#pragma once

#include "helpers/ScopedSettingsFile.h"
#include "surface/MainComponent.h"

#include <sys/stat.h>

/** A control surface on an external chain, with a settings file of the test's choosing, its timer
    stopped so that a test drives the ticks itself. */
class SurfaceHarness final
{
public:
    explicit SurfaceHarness (const juce::String& settingsText = {}) : settings (settingsText) { create(); }

    /** Builds a new surface on the same chain and file (the old one, if any, is destroyed first). */
    void create()
    {
        surface.reset();
        surface = std::make_unique<MainComponent> (&chain);
        surface->stopTimer();
    }

    /** Delivers the pending asynchronous notifications (the controls' deferred change messages). */
    static void deliverMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); }

    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            surface->timerCallback();
    }

    juce::File file() const { return SettingsFile::location(); }

    /** The stored value of `key`, read afresh from the file. */
    juce::String stored (const juce::String& key) const { return SettingsFile::open()->getValue (key); }

    /** Moves a control as the operator does: the change notifies at once. */
    static void turn (juce::Slider& control, double value)
    {
        control.setValue (value, juce::sendNotificationSync);
    }

    ProcessingChain chain;
    ScopedSettingsFile settings;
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
