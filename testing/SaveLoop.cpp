// Saves the control surface's state over and over, alternating between two sets of values, so
// that a test can kill it at any moment of a save. Writes "saving" on stdout once the first
// save is done. Runs until killed.

#include "application/App.h"
#include "surface/MainComponent.h"

#include <iostream>

int main()
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    SettingsStore settings (SettingsFile::location());
    AudioEngine engine;
    ProcessingChain chain;
    MainComponent surface (chain, engine, settings);
    App::startAudio (engine, settings);
    surface.stopTimer();

    // Every knob and EQ slider moves between the two sets, so that a file mixing them shows.
    const double sets[2][2] { { 1.0, -10.0 }, { 2.0, -20.0 } };

    for (long round = 0;; ++round)
    {
        const auto* values = sets[round % 2];

        for (auto* knob : surface.getKnobs())
            knob->setValue (knob == surface.getKnobs()[0] ? values[0] : values[1] / 10.0 + 1.0,
                            juce::dontSendNotification);
        for (int band = 0; band < MainComponent::numBands; ++band)
            surface.getEqSlider (band).setValue (values[1] / 10.0, juce::dontSendNotification);

        surface.saveState();

        if (round == 0)
            std::cout << "saving" << std::endl;
    }
}
