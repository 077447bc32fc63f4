#include "application/App.h"

#include "settings/SettingsFile.h"
#include "surface/MainComponent.h"

App::App() = default;

App::~App() { mainWindow.reset(); }

const juce::String App::getApplicationName() { return "Vemora"; }
const juce::String App::getApplicationVersion() { return "0.1.0"; }
bool App::moreThanOneInstanceAllowed() { return true; }

void App::initialise (const juce::String&) { mainWindow = std::make_unique<W>(); }

void App::shutdown() { mainWindow.reset(); }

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
        setBounds (juce::Rectangle<int>::fromString (windowState));
    else
        centreWithSize (defaultWidth, defaultHeight);

    setVisible (true);
}

void App::W::closeButtonPressed() { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
