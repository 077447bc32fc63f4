/*
 * Keeps the process-wide violation handler in one atomic pointer and runs the message-thread
 * check: a caller passes when no message manager exists or it holds the manager's lock; otherwise
 * any installed handler is called, then the debug assertion.
 */
#include "common/ThreadRules.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace threadrules
{
namespace
{
std::atomic<ViolationHandler> installedHandler { nullptr };
} // namespace

ViolationHandler setViolationHandler (ViolationHandler handler) noexcept
{
    return installedHandler.exchange (handler);
}

bool checksEnabled() noexcept
{
#if JUCE_DEBUG
    return true;
#else
    // In a release build the check runs only while a handler is installed.
    return installedHandler.load (std::memory_order_relaxed) != nullptr;
#endif
}

void checkMessageThread (const char* function, const char* file, int line) noexcept
{
    auto* const messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->currentThreadHasLockedMessageManager())
        return;

    if (auto* handler = installedHandler.load())
        handler (function, file, line);

    jassertfalse;
}
} // namespace threadrules
