#include "settings/SettingsStore.h"

#include "common/ThreadRules.h"

SettingsStore::SettingsStore (juce::File fileToUse, std::function<void()> pauseBeforeRetryToUse)
    : file (std::move (fileToUse)), pauseBeforeRetry (std::move (pauseBeforeRetryToUse))
{
    if (pauseBeforeRetry == nullptr)
        pauseBeforeRetry = [] { juce::Thread::sleep (retryPauseMs); };
}

std::unique_ptr<SettingsValues> SettingsStore::open() const
{
    VEMORA_ASSERT_MESSAGE_THREAD();

    if (whyNotReadable.isNotEmpty())
        return std::make_unique<SettingsValues> (file, whyNotReadable);

    if (firstReadDone)
        return withLastValuesIfUnread (SettingsFile::openAt (file));

    firstReadDone = true;
    auto values = SettingsFile::openAt (file, readAttempts, pauseBeforeRetry);
    whyNotReadable = values->getWhyNotRead();
    lastValuesRead = values->getAllProperties();
    return values;
}

std::unique_ptr<SettingsValues>
SettingsStore::withLastValuesIfUnread (std::unique_ptr<SettingsValues> values) const
{
    // A file read at the start that cannot be read a moment later (a lock, a virus scanner)
    // still holds what was read: its reader gets that rather than first-start values, which a
    // later save would write over the file. They stay unwritable, as the read failed.
    if (values->getWhyNotRead().isEmpty())
        lastValuesRead = values->getAllProperties();
    else
        values->getAllProperties().addArray (lastValuesRead);

    return values;
}

juce::Result SettingsStore::save (SettingsValues& values)
{
    VEMORA_ASSERT_MESSAGE_THREAD();
    return SettingsFile::write (values);
}
