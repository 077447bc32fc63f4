#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class WineRepaintPump;

/**
    The application object: creates the one main window at start-up and destroys it at shut-down.
    Every quit request (close button, tray menu, the system) ends in `quit`. Message thread.
*/
class App final : public juce::JUCEApplication
{
public:
    class W;

    App();
    ~App() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void suspended() override;
    void resumed() override;
    void unhandledException (const std::exception*, const juce::String& sourceFilename,
                             int lineNumber) override;
    void memoryWarningReceived() override;
    bool backButtonPressed() override;

private:
    std::unique_ptr<W> mainWindow;
    std::unique_ptr<WineRepaintPump> wineRepaintPump;
};

/**
    The main window: native title bar, resizable, content the control surface. Restores its bounds
    from "windowState" (see `limitToDesktop`), or centres itself at 1000 by 250. Message thread.
*/
class App::W final : public juce::DocumentWindow
{
public:
    static constexpr int defaultWidth = 1000;
    static constexpr int defaultHeight = 250;

    W();

    /** The stored bounds as they are, except that the window is no larger than the desktop and
        lies no further outside it than its own size. Stored numbers far beyond any screen (a
        damaged file) would otherwise make a window that cannot be painted or found. */
    static juce::Rectangle<int> limitToDesktop (juce::Rectangle<int> wanted, juce::Rectangle<int> desktop);

    /** Quits the application (never hides to the tray). */
    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (W)
};
