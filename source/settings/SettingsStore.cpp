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
        return SettingsFile::openAt (file);

    firstReadDone = true;
    auto values = SettingsFile::openAt (file, readAttempts, pauseBeforeRetry);
    whyNotReadable = values->getWhyNotRead();
    return values;
}

juce::Result SettingsStore::save (SettingsValues& values)
{
    VEMORA_ASSERT_MESSAGE_THREAD();
    return SettingsFile::write (values);
}
