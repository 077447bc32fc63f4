#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/**
    Where Vemora keeps its one settings file, "Vemora.settings", and how it is opened.

    Every reader and writer opens the file, works and lets it go again: the file is never held open
    between two uses. Message thread only.
*/
struct SettingsFile final
{
    /** The settings file's name. */
    static constexpr const char* fileName = "Vemora.settings";

    /** The settings file: beside the running executable. */
    static juce::File location();

    /** Opens the settings file as a properties file with default options (XML, no inter-process
        lock). Destroying the returned object writes pending changes at once. */
    static std::unique_ptr<juce::PropertiesFile> open();
};
