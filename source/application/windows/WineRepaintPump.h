#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/**
    Keeps windows painting when the Windows build runs under Wine.

    JUCE's Windows windows collect their repaints and hand them to the system on the monitor's
    vertical blank, which JUCE waits for with IDXGIOutput::WaitForVBlank. Wine does not implement
    that call, so under Wine a window would keep its first picture for ever: meters, knobs and
    the status line would never move. Under Wine this timer hands every window's pending repaints
    over 60 times a second instead. On Windows itself (and on Linux) it is never created.
    Message thread.
*/
class WineRepaintPump final : private juce::Timer
{
public:
    static constexpr int intervalMs = 16;

    /** A running pump when this process runs under Wine, otherwise nothing. */
    static std::unique_ptr<WineRepaintPump> createIfRunningUnderWine();

    /** True when the process is a Windows program running under Wine. */
    static bool isRunningUnderWine();

    WineRepaintPump();
    ~WineRepaintPump() override;

private:
    void timerCallback() override;
};
