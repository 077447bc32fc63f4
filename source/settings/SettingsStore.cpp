#include "settings/SettingsStore.h"

#include "common/ThreadRules.h"

SettingsStore::SettingsStore (juce::File fileToUse) : file (std::move (fileToUse)) {}

std::unique_ptr<juce::PropertiesFile> SettingsStore::open() const
{
    VEMORA_ASSERT_MESSAGE_THREAD();
    return SettingsFile::openAt (file);
}

juce::Result SettingsStore::save (juce::PropertiesFile& properties)
{
    VEMORA_ASSERT_MESSAGE_THREAD();
    return SettingsFile::write (properties);
}
