#include "application/windows/WineRepaintPump.h"

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

bool WineRepaintPump::isRunningUnderWine()
{
#if JUCE_WINDOWS
    // Wine's ntdll exports its version; Windows' does not.
    if (auto* ntdll = GetModuleHandleA ("ntdll.dll"))
        return GetProcAddress (ntdll, "wine_get_version") != nullptr;
#endif
    return false;
}

std::unique_ptr<WineRepaintPump> WineRepaintPump::createIfRunningUnderWine()
{
    return isRunningUnderWine() ? std::make_unique<WineRepaintPump>() : nullptr;
}

WineRepaintPump::WineRepaintPump() { startTimer (intervalMs); }

WineRepaintPump::~WineRepaintPump() { stopTimer(); }

void WineRepaintPump::timerCallback()
{
    // Painting may close a window (and so remove a peer): count again on each step.
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            peer->performAnyPendingRepaintsNow();
}
