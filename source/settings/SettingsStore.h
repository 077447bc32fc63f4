#pragma once

#include "settings/SettingsFile.h"

/**
    The settings file of one running Vemora: the application makes one at the file's usual place
    (`SettingsFile::location`) and hands it to whoever reads or writes settings; a test makes one
    at a temporary file.

    Each use opens the file, works and lets it go (see `SettingsFile::openAt`): nothing is held
    open between two uses. Message thread (checked).
*/
class SettingsStore final
{
public:
    explicit SettingsStore (juce::File fileToUse);

    /** The file, opened as a properties file; it writes nothing by itself. */
    std::unique_ptr<juce::PropertiesFile> open() const;

    /** Writes what changed in `properties` (opened with `open`) to the file; a failure says
        why (see `SettingsFile::write`). */
    static juce::Result save (juce::PropertiesFile& properties);

    const juce::File& getFile() const noexcept { return file; }

private:
    juce::File file;
};
