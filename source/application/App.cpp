#include "application/App.h"

#include "application/windows/WineRepaintPump.h"

#include "settings/SettingsFile.h"
#include "surface/MainComponent.h"

#include <algorithm>

namespace
{
/** How long, at most, to wait for the window manager to frame the window. */
constexpr int framePollIntervalMs = 50;
constexpr int framePollAttempts = 60;
constexpr int frameSettleDelayMs = 250;

/** Applies the restored bounds again once the native frame's size is known.

    Under X11 the size of the window manager's frame is only known after the window has been
    framed; bounds set before that place the frame, not the content, at the stored position, so
    the window would creep down by its title bar at every restart. Where the frame is known from
    the start (Windows) the bounds already match and nothing happens. */
void settleBounds (juce::Component::SafePointer<juce::DocumentWindow> window, juce::Rectangle<int> wanted,
                   int attemptsLeft)
{
    if (window == nullptr || attemptsLeft <= 0)
        return;

    if (auto* peer = window->getPeer(); peer != nullptr && peer->getFrameSizeIfPresent())
    {
        // Give the window manager's configure events time to arrive, so the window's bounds are
        // the real ones, then move it where it belongs.
        juce::Timer::callAfterDelay (frameSettleDelayMs,
                                     [window, wanted]
                                     {
                                         if (window != nullptr && window->getBounds() != wanted)
                                             window->setBounds (wanted);
                                     });
        return;
    }

    juce::Timer::callAfterDelay (framePollIntervalMs, [window, wanted, attemptsLeft]
                                 { settleBounds (window, wanted, attemptsLeft - 1); });
}
} // namespace

App::App() = default;

App::~App() { mainWindow.reset(); }

const juce::String App::getApplicationName() { return "Vemora"; }
const juce::String App::getApplicationVersion() { return "0.1.0"; }
bool App::moreThanOneInstanceAllowed() { return true; }

void App::initialise (const juce::String&)
{
    wineRepaintPump = WineRepaintPump::createIfRunningUnderWine();
    mainWindow = std::make_unique<W>();
}

void App::shutdown()
{
    mainWindow.reset();
    wineRepaintPump.reset();
}

void App::anotherInstanceStarted (const juce::String&) {}

void App::systemRequestedQuit() { quit(); }

void App::suspended() {}
void App::resumed() {}
void App::unhandledException (const std::exception*, const juce::String&, int) {}
void App::memoryWarningReceived() {}
bool App::backButtonPressed() { return false; }

App::W::W() : DocumentWindow ("Vemora", juce::Colours::darkgrey, DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent (nullptr), false);
    setResizable (true, true);

    const auto windowState = SettingsFile::open()->getValue ("windowState", {});

    if (windowState.isNotEmpty())
        setBounds (limitToDesktop (juce::Rectangle<int>::fromString (windowState),
                                   juce::Desktop::getInstance().getDisplays().getTotalBounds (false)));
    else
        centreWithSize (defaultWidth, defaultHeight);

    setVisible (true);

    // Under X11 the request to show the window waits in JUCE's output buffer until something
    // flushes it, and the message loop only does so once an event arrives: a round trip (the
    // pointer query) sends it now.
    juce::Desktop::getMousePosition();

    if (windowState.isNotEmpty())
        settleBounds (this, getBounds(), framePollAttempts);
}

juce::Rectangle<int> App::W::limitToDesktop (juce::Rectangle<int> wanted, juce::Rectangle<int> desktop)
{
    if (desktop.isEmpty())
        return wanted;

    // Computed in 64 bits: the stored numbers may be anything an int holds.
    const auto limit = [] (juce::int64 value, juce::int64 low, juce::int64 high)
    { return static_cast<int> (std::clamp (value, low, high)); };

    const auto w = limit (wanted.getWidth(), 0, desktop.getWidth());
    const auto h = limit (wanted.getHeight(), 0, desktop.getHeight());
    const auto x = limit (wanted.getX(), static_cast<juce::int64> (desktop.getX()) - w, desktop.getRight());
    const auto y = limit (wanted.getY(), static_cast<juce::int64> (desktop.getY()) - h, desktop.getBottom());
    return { x, y, w, h };
}

void App::W::closeButtonPressed() { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
