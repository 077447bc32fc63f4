#include "settings/SettingsValues.h"

SettingsValues::SettingsValues (juce::File settingsFileToUse, juce::String whyNotReadToUse,
                                juce::String whyNotWritableToUse)
    : juce::PropertiesFile (juce::File(), options()), settingsFile (std::move (settingsFileToUse)),
      whyNotRead (std::move (whyNotReadToUse)), whyNotWritable (std::move (whyNotWritableToUse))
{
    // What could not be read must not be written over.
    if (whyNotRead.isNotEmpty() && whyNotWritable.isEmpty())
        whyNotWritable = "cannot read the settings file: " + whyNotRead;
}

juce::PropertiesFile::Options SettingsValues::options()
{
    // JUCE's writer checks too little: a write cut short by a full disk sets no error in its
    // stream, and the short file would replace the good one. SettingsFile::write writes instead.
    juce::PropertiesFile::Options options;
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1; // no timer, no save of its own
    return options;
}
