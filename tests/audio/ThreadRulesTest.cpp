/*
 * Tests that message-thread entry points of the chain, engine and settings store report once when
 * called from another thread, and that level reads never report. violationsOf installs a counting
 * handler, runs a call on the test's own thread, then on a fresh std::thread, and restores the
 * previous handler.
 */
#include "common/ThreadRules.h"
#include "audio/AudioEngine.h"
#include "settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
// Atomic, because the handler may run on the spawned thread.
std::atomic<int> violations { 0 };

void countViolation (const char*, const char*, int) { ++violations; }

/** How many violations `call` reports when made on the message thread and on another thread. */
std::pair<int, int> violationsOf (const std::function<void()>& call)
{
    // The old handler is kept so it can be put back before returning.
    const auto previous = threadrules::setViolationHandler (countViolation);

    violations = 0;
    call();
    const auto onMessageThread = violations.load();

    violations = 0;
    std::thread other (call);
    // Joining before the load makes the other thread's count complete.
    other.join();
    const auto elsewhere = violations.load();

    threadrules::setViolationHandler (previous);
    return { onMessageThread, elsewhere };
}
} // namespace

// The message-thread entry points say so in code: called from another thread, each one reports.
TEST (ThreadRules, MessageThreadEntryPointsReportOtherThreads)
{
    ProcessingChain chain;
    AudioEngine engine;
    const juce::TemporaryFile temporary (".settings");
    const SettingsStore settings (temporary.getFile());

    const std::pair<const char*, std::function<void()>> calls[] {
        { "chain setter", [&] { chain.setCompRatio (4.0f); } },
        { "band setter", [&] { chain.setEqGain (3, 1.5f); } },
        { "bypass", [&] { chain.setBypass (false); } },
        { "engine status", [&] { (void)engine.getStatusText(); } },
        { "engine watch", [&] { engine.checkDevice(); } },
        { "settings store", [&] { (void)settings.open(); } },
    };

    for (const auto& [name, call] : calls)
    {
        SCOPED_TRACE (name);
        // (0, 1): silent on the test's thread, exactly one report from the other.
        EXPECT_EQ (violationsOf (call), std::make_pair (0, 1));
    }
}

TEST (ThreadRules, LevelReadsAreFreeOnAnyThread)
{
    ProcessingChain chain;
    EXPECT_EQ (violationsOf ([&] { (void)chain.getLevelDb (0); }), std::make_pair (0, 0));
}
