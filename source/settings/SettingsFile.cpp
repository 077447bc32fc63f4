#include "settings/SettingsFile.h"

juce::File SettingsFile::location()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (fileName);
}

std::unique_ptr<juce::PropertiesFile> SettingsFile::open()
{
    return std::make_unique<juce::PropertiesFile> (location(), juce::PropertiesFile::Options());
}
