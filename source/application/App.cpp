#include "application/App.h"

#include "surface/MainComponent.h"
#include "surface/Palette.h"

#if JUCE_WINDOWS
#include "application/windows/WineRepaintPump.h"
#else
// Only Windows builds can find themselves under Wine; elsewhere the pointer stays empty.
class WineRepaintPump
{
};
#endif

#include <algorithm>

namespace
{
/** How long, at most, to wait for the window manager to frame the window. */
constexpr int framePollIntervalMs = 50;
constexpr int framePollAttempts = 60;
constexpr int frameSettleDelayMs = 250;
constexpr int windowSettleDelayMs = 250;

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

App::~App() = default;

const juce::String App::getApplicationName() { return "Vemora"; }
const juce::String App::getApplicationVersion() { return VEMORA_VERSION; }

void App::initialise (const juce::String&)
{
#if JUCE_WINDOWS
    wineRepaintPump = WineRepaintPump::createIfRunningUnderWine();
#endif
    settings = std::make_unique<SettingsStore> (SettingsFile::location());

    // Saves killed half-way (a power cut, a kill) leave their temporary files beside the
    // settings file; they hold nothing the settings file does not.
    SettingsFile::removeLeftovers (settings->getFile(), juce::Time::getCurrentTime());

    // The first read waits a moment for a file that another program holds (see SettingsStore):
    // done before any window exists, which would otherwise stand there unanswered.
    settings->open();
    engine = std::make_unique<AudioEngine>();
    mainWindow = std::make_unique<W> (*engine, *settings);
    startAudio (*engine, *settings);

    auto& surface = mainWindow->getSurface();
    trayIcon = std::make_unique<AppTrayIcon> ([this] { mainWindow->toggleVisibility(); },
                                              [&surface] { return surface.isLayoutLocked(); },
                                              [&surface] { surface.toggleLayoutLock(); });

    // The silence alarm's line on the tray icon too, with its red mark.
    surface.onAlarmChanged = [this] (const juce::String& text) { trayIcon->showAlarm (text); };

    // Hidden, the window comes back only through the tray icon: without a tray host to show
    // the icon (stock GNOME has none), minimise it instead, where the task bar or the window
    // manager still reaches it, and say why.
    surface.onHideToTray = [this]
    {
        if (trayIcon->isInTray())
        {
            mainWindow->hideToTray();
            return;
        }

        mainWindow->setMinimised (true);
        mainWindow->getSurface().showNotice (noTrayNotice);
    };
}

void App::shutdown()
{
    // The surface saves while the engine can still tell its device state; the engine detaches
    // from the device as it goes.
    mainWindow.reset();
    trayIcon.reset();
    engine.reset();
    settings.reset();
    wineRepaintPump.reset();
}

void App::startAudio (AudioEngine& engine, const SettingsStore& settings)
{
    const auto setup = AudioEngine::storedDeviceSetup (*settings.open());
    engine.startAudio (setup.get());
}

App::W::W (AudioEngine& engine, SettingsStore& settings)
    : DocumentWindow ("Vemora", juce::Colour (palette::argb::windowBackground), DocumentWindow::allButtons,
                      true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent (engine.chain, engine, settings), false);
    setResizable (true, true);

    auto windowState = settings.open()->getValue ("windowState", {}).trimStart();
    const auto maximised = windowState.startsWithIgnoreCase ("fs ");

    if (maximised)
        windowState = windowState.substring (3);

    if (windowState.isNotEmpty())
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        juce::Array<juce::Rectangle<int>> userAreas;

        for (const auto& display : displays.displays)
            userAreas.add (display.userArea);

        const auto* main = displays.getPrimaryDisplay();
        const auto mainArea = main != nullptr ? main->userArea : displays.getTotalBounds (true);
        const auto* limits = getConstrainer();
        const juce::Point<int> minimum (limits != nullptr ? limits->getMinimumWidth() : 0,
                                        limits != nullptr ? limits->getMinimumHeight() : 0);
        setBounds (
            placeOnScreen (juce::Rectangle<int>::fromString (windowState), userAreas, mainArea, minimum));
    }
    else
    {
        centreWithSize (defaultWidth, defaultHeight);
    }

    setVisible (true);

    // Under X11 the request to show the window waits in JUCE's output buffer until something
    // flushes it, and the message loop only does so once an event arrives: a round trip (the
    // pointer query) sends it now.
    juce::Desktop::getMousePosition();

    // Maximised over the normal bounds just set, which it returns to when restored.
    if (maximised)
        setFullScreen (true);
    else if (windowState.isNotEmpty())
        settleBounds (this, getBounds(), framePollAttempts);
}

MainComponent& App::W::getSurface() noexcept { return *dynamic_cast<MainComponent*> (getContentComponent()); }

void App::W::hideToTray()
{
    hiddenWindowBounds = getBounds();
    setVisible (false);
}

void App::W::toggleVisibility()
{
    if (isMinimised())
    {
        setMinimised (false);
        toFront (true);
        return;
    }

    if (isVisible())
    {
        hideToTray();
        return;
    }

    setVisible (true);
    toFront (true);

    // Some X11 window managers place a window that comes back from hiding as if it were new:
    // put it back where the operator left it once the window manager has had its say.
    juce::Component::SafePointer<juce::Component> shown (this);
    juce::Timer::callAfterDelay (windowSettleDelayMs,
                                 [shown, bounds = hiddenWindowBounds]
                                 {
                                     if (shown != nullptr && ! bounds.isEmpty() &&
                                         shown->getBounds() != bounds)
                                         shown->setBounds (bounds);
                                 });
}

juce::Rectangle<int> App::W::placeOnScreen (juce::Rectangle<int> stored,
                                            const juce::Array<juce::Rectangle<int>>& userAreas,
                                            juce::Rectangle<int> mainArea, juce::Point<int> minimum)
{
    const auto bigEnough =
        stored.getWidth() >= minimum.x && stored.getHeight() >= minimum.y && ! stored.isEmpty();

    // In 64 bits: the stored numbers may be anything an int holds, and their sums overflow.
    const auto within = [&stored] (juce::Rectangle<int> area)
    {
        using Wide = juce::int64;
        return stored.getX() >= area.getX() && stored.getY() >= area.getY() &&
               Wide (stored.getX()) + stored.getWidth() <= Wide (area.getX()) + area.getWidth() &&
               Wide (stored.getY()) + stored.getHeight() <= Wide (area.getY()) + area.getHeight();
    };

    if (bigEnough)
        for (const auto& area : userAreas)
            if (within (area))
                return stored;

    if (mainArea.isEmpty())
        return stored;

    const auto fit = [] (int wanted, int fallback, int low, int room)
    { return std::max (low, std::min (wanted >= low && wanted > 0 ? wanted : fallback, room)); };

    const auto w = fit (stored.getWidth(), defaultWidth, minimum.x, mainArea.getWidth());
    const auto h = fit (stored.getHeight(), defaultHeight, minimum.y, mainArea.getHeight());
    return juce::Rectangle<int> (w, h).withCentre (mainArea.getCentre());
}

void App::W::closeButtonPressed() { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
