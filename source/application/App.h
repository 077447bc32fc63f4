#pragma once

#include "application/AppTrayIcon.h"
#include "audio/AudioEngine.h"
#include "settings/SettingsStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MainComponent;
class WineRepaintPump;

/**
    The application object, and the owner of everything that outlives a window: the settings
    store, the audio engine (with its device manager and chain) and the tray icon. The main
    window only shows the control surface, which works on what the application hands it.

    Start-up: the settings store at the file's usual place, the engine, the main window (the
    surface restores the controls), then the audio device from the stored setup, then the tray
    icon. Shut-down in reverse: the window first (the surface saves), then the tray icon, then
    the engine. Every quit request (close button, tray menu, the system) ends in `quit`.
    Message thread.
*/
class App final : public juce::JUCEApplication
{
public:
    class W;

    App();
    ~App() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    /** Opens the audio device that `settings` stores (or the default setup) and runs the chain on
        it, as the application does at start-up. */
    static void startAudio (AudioEngine& engine, const SettingsStore& settings);

    /** What the status line says when TO TRAY minimised the window for want of a tray. */
    static constexpr const char* noTrayNotice = "No tray: minimised";

private:
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AudioEngine> engine;
    std::unique_ptr<W> mainWindow;
    std::unique_ptr<AppTrayIcon> trayIcon;
    std::unique_ptr<WineRepaintPump> wineRepaintPump;
};

/**
    The main window ("W" as the application's one window): native title bar, resizable, content
    the control surface on the engine's chain. Restores its bounds from "windowState" (see
    `placeOnScreen`), maximised when it was closed maximised, or centres itself at 1000 by 250. It hides to
   the tray and comes back where it was; a minimised window comes back from the tray icon too. Message thread.
*/
class App::W final : public juce::DocumentWindow
{
public:
    static constexpr int defaultWidth = 1000;
    static constexpr int defaultHeight = 250;

    W (AudioEngine& engine, SettingsStore& settings);

    /** Where the window goes for the stored bounds `stored`: as stored when the window lies
        whole within one of `userAreas` (the present displays' areas without task bars) and is
        no smaller than `minimum`. Otherwise (a monitor since removed, a change of scaling, a
        damaged file) it is centred on `mainArea`, the main display's: at its stored size where
        that fits, shrunk to the display where it does not (never below `minimum`), and at the
        first-start size when the stored one is below `minimum`. */
    static juce::Rectangle<int> placeOnScreen (juce::Rectangle<int> stored,
                                               const juce::Array<juce::Rectangle<int>>& userAreas,
                                               juce::Rectangle<int> mainArea, juce::Point<int> minimum);

    /** The control surface shown in the window. */
    MainComponent& getSurface() noexcept;

    /** Hides the window (to the tray), remembering where it was. */
    void hideToTray();

    /** Shows a hidden window where it was, or hides a shown one. */
    void toggleVisibility();

    /** Quits the application (never hides to the tray). */
    void closeButtonPressed() override;

private:
    juce::Rectangle<int> hiddenWindowBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (W)
};
