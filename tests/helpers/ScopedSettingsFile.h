#pragma once

#include "settings/SettingsFile.h"

/** Puts the given text in the settings file for the lifetime of the object (or removes the file
    when the text is empty) and restores what was there before. */
class ScopedSettingsFile final
{
public:
    explicit ScopedSettingsFile (const juce::String& contents)
    {
        if (file.existsAsFile())
            original = file.loadFileAsString();

        if (contents.isEmpty())
            file.deleteFile();
        else
            file.replaceWithText (contents);
    }

    ~ScopedSettingsFile()
    {
        if (original.has_value())
            file.replaceWithText (*original);
        else
            file.deleteFile();
    }

    ScopedSettingsFile (const ScopedSettingsFile&) = delete;
    ScopedSettingsFile& operator= (const ScopedSettingsFile&) = delete;

private:
    juce::File file = SettingsFile::location();
    std::optional<juce::String> original;
};
