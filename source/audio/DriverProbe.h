#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>

/**
    Asks a device driver, off the message thread, whether it still answers: a fresh instance of
    the device type scans its devices on a thread of its own.

    Closing or opening a device talks to its driver, and a driver that hangs (a JACK server
    stopped in its tracks) blocks the caller until it goes on, possibly for ever. The engine
    asks first and touches the device only once the driver has answered. A thread that is still
    waiting when the application quits ends with the process.

    Message thread.
*/
class DriverProbe final
{
public:
    enum class State
    {
        idle,
        asking,
        answered
    };

    /** Starts asking the driver of the device type `typeName`, unless a question is open. */
    void ask (const juce::String& typeName);

    State getState() const noexcept;

    /** Forgets an answer; the next `ask` asks afresh. */
    void reset() noexcept;

private:
    std::shared_ptr<std::atomic<bool>> answer;
};
