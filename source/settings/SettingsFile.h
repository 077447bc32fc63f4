#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

/**
    Where Vemora keeps its one settings file, "Vemora.settings", and how it is opened.

    The file lives beside the executable, so that a copy of the program carries its settings
    with it. Where that folder cannot be written (a copy installed under /usr, /opt or Program
    Files) it lives in the user's application data folder, in a subfolder "Vemora", instead:
    otherwise every change would be lost at each restart.

    Every reader and writer opens the file, works and lets it go again: the file is never held
    open between two uses. Message thread only.
*/
struct SettingsFile final
{
    /** The settings file's name. */
    static constexpr const char* fileName = "Vemora.settings";
    /** The subfolder of the user's application data folder used when the executable's folder
        cannot be written. */
    static constexpr const char* userFolderName = "Vemora";

    /** The settings file of this process. */
    static juce::File location();

    /** The settings file for an executable in `executableFolder`, with `userDataFolder` the
        user's application data folder and `canWrite` telling whether a file or folder can be
        written. */
    static juce::File chooseLocation (const juce::File& executableFolder, const juce::File& userDataFolder,
                                      const std::function<bool (const juce::File&)>& canWrite);

    /** Opens the settings file as a properties file with default options (XML, no inter-process
        lock). Destroying the returned object writes pending changes at once. */
    static std::unique_ptr<juce::PropertiesFile> open();
};
