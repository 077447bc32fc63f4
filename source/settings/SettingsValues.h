#pragma once

#include <juce_data_structures/juce_data_structures.h>

/**
    The values of one settings file as `SettingsFile::openAt` found them.

    They are parsed from the very bytes that were checked, never read from the file again by
    JUCE, and only `SettingsFile::write` writes them (to `getSettingsFile`): the file of the
    JUCE base class stays empty and its own saving is off. Message thread only.
*/
class SettingsValues final : public juce::PropertiesFile
{
public:
    /** Values for `settingsFile`. `whyNotRead` tells why the file could not be read (the values
        are then empty); `whyNotWritable` why they must not be written over it. */
    explicit SettingsValues (juce::File settingsFile, juce::String whyNotRead = {},
                             juce::String whyNotWritable = {});

    /** The settings file they were read from and are written to. */
    const juce::File& getSettingsFile() const noexcept { return settingsFile; }

    /** Why the settings file could not be opened or read ("Permission denied (<path>)");
        empty when it was read or did not exist. */
    const juce::String& getWhyNotRead() const noexcept { return whyNotRead; }

    /** Why they must not be written over the settings file (it could not be read, or not be
        set aside); empty when they may. */
    const juce::String& getWhyNotWritable() const noexcept { return whyNotWritable; }

private:
    static juce::PropertiesFile::Options options();

    juce::File settingsFile;
    juce::String whyNotRead, whyNotWritable;
};
