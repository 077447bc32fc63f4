#pragma once

#include "settings/SettingsFile.h"

/**
    The settings file of one running Vemora: the application makes one at the file's usual place
    (`SettingsFile::location`) and hands it to whoever reads or writes settings; a test makes one
    at a temporary file.

    Each use opens the file, works and lets it go (see `SettingsFile::openAt`): nothing is held
    open between two uses.

    The first use reads the file as the run starts. If it cannot be opened or read then (no read
    permission, a backup program or virus scanner holding it without sharing), it is tried again
    for a moment (`readAttempts` tries, `retryPauseMs` apart); if it still cannot be read, the
    run goes on with first-start values (`open` gives empty values from then on, without
    touching the file) and nothing is written over the file in this run (`getWhyNotReadable`).
    A file that cannot be read later in the run gives the values last read from it, and is not
    written over either: that save fails and says why, and the next one reads it again. Message thread
   (checked).
*/
class SettingsStore final
{
public:
    /** How often the file is tried as the run starts, and the pause between two tries: about
        1.2 s in all, before the window shows. */
    static constexpr int readAttempts = 4;
    static constexpr int retryPauseMs = 400;

    /** A store for `fileToUse`; `pauseBeforeRetry` waits between two tries of the first read
        (by default `retryPauseMs`). */
    explicit SettingsStore (juce::File fileToUse, std::function<void()> pauseBeforeRetry = {});

    /** The file's values; they write nothing by themselves. */
    std::unique_ptr<SettingsValues> open() const;

    /** Writes what changed in `values` (opened with `open`) to the file; a failure says why
        (see `SettingsFile::write`). */
    static juce::Result save (SettingsValues& values);

    /** Why the file could not be read when the run started ("Permission denied (<path>)");
        empty when it could, or did not exist. */
    const juce::String& getWhyNotReadable() const noexcept { return whyNotReadable; }

    const juce::File& getFile() const noexcept { return file; }

private:
    juce::File file;
    std::function<void()> pauseBeforeRetry;

    // Found by the first `open` and kept for the run: `open` is const to its callers, who only
    // read through it.
    mutable bool firstReadDone = false;
    mutable juce::String whyNotReadable;
    /** The values of the last read that succeeded, given when a later read fails. */
    mutable juce::StringPairArray lastValuesRead;

    std::unique_ptr<SettingsValues> withLastValuesIfUnread (std::unique_ptr<SettingsValues> values) const;
};
