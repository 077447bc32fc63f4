#include "audio/DriverProbe.h"

#include <system_error>
#include <thread>

void DriverProbe::ask (const juce::String& typeName)
{
    if (getState() != State::idle)
        return;

    auto flag = std::make_shared<std::atomic<bool>> (false);
    answer = flag;

    try
    {
        // Detached: a driver that never answers must not hold up the quit. The thread owns
        // everything it touches.
        std::thread (
            [flag, typeName]
            {
                juce::AudioDeviceManager scratch;
                juce::OwnedArray<juce::AudioIODeviceType> types;
                scratch.createAudioDeviceTypes (types);

                for (auto* type : types)
                    if (type->getTypeName() == typeName)
                        type->scanForDevices();

                flag->store (true);
            })
            .detach();
    }
    catch (const std::system_error&)
    {
        // No thread to ask with: go on as if the driver had answered.
        flag->store (true);
    }
}

DriverProbe::State DriverProbe::getState() const noexcept
{
    if (answer == nullptr)
        return State::idle;

    return answer->load() ? State::answered : State::asking;
}

void DriverProbe::reset() noexcept
{
    if (getState() == State::answered)
        answer.reset();
}
