#include "settings/SettingsFile.h"

juce::File SettingsFile::chooseLocation (const juce::File& executableFolder, const juce::File& userDataFolder,
                                         const std::function<bool (const juce::File&)>& canWrite)
{
    // Saving writes a temporary file beside the settings file and moves it over the old one, so
    // what matters is whether the folder can be written, not the file alone.
    if (canWrite (executableFolder))
        return executableFolder.getChildFile (fileName);

    return userDataFolder.getChildFile (userFolderName).getChildFile (fileName);
}

juce::File SettingsFile::location()
{
    return chooseLocation (
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory(),
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory),
        [] (const juce::File& f) { return f.hasWriteAccess(); });
}

std::unique_ptr<juce::PropertiesFile> SettingsFile::open()
{
    return std::make_unique<juce::PropertiesFile> (location(), juce::PropertiesFile::Options());
}
