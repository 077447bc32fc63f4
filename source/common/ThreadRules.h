#pragma once

/**
    The thread rules of the code, checked where they are stated.

    `VEMORA_ASSERT_MESSAGE_THREAD()` at the top of a function says that only the message thread
    may call it (the engine's operations, the chain's setters, the settings store). When a
    message manager exists and the calling thread is neither its thread nor holds its lock, the
    check reports a violation: a debug build stops in the debugger (jassert), and a program
    that installed a handler (the tests do) hears of it through the handler. In a release build
    without a handler the check costs one relaxed atomic load. Where no message manager exists
    (the offline renderer), every thread may call.
*/
namespace threadrules
{
/** Called with the function's name and place when a rule is broken. */
using ViolationHandler = void (*) (const char* function, const char* file, int line);

/** Installs `handler` for the whole process (nullptr removes it) and returns the one before. */
ViolationHandler setViolationHandler (ViolationHandler handler) noexcept;

/** True when checks run: a debug build, or a handler is installed. */
bool checksEnabled() noexcept;

/** The check behind the macro. */
void checkMessageThread (const char* function, const char* file, int line) noexcept;
} // namespace threadrules

#define VEMORA_ASSERT_MESSAGE_THREAD()                                                                       \
    do                                                                                                       \
    {                                                                                                        \
        if (threadrules::checksEnabled())                                                                    \
            threadrules::checkMessageThread (__func__, __FILE__, __LINE__);                                  \
    } while (false)
