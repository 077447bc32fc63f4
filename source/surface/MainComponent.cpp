#include "surface/MainComponent.h"

#include "settings/SettingsFile.h"

MainComponent::MainComponent (ProcessingChain* externalChainToUse) : externalChain (externalChainToUse)
{
    titleLabel.setText ("ORVALIS Tessaro", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (18.0f, juce::Font::bold));
    addAndMakeVisible (titleLabel);

    statusLabel.setText ("Starting...", juce::dontSendNotification);
    addAndMakeVisible (statusLabel);

    displayBox.setJustificationType (juce::Justification::centred);
    displayBox.setColour (juce::Label::backgroundColourId, juce::Colours::black);
    displayBox.setColour (juce::Label::textColourId, juce::Colour (0xff00ffcc));
    displayBox.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 16.0f, juce::Font::bold));
    addAndMakeVisible (displayBox);

    setSize (initialWidth, initialHeight);
    loadState();
    startTimerHz (timerHz);
}

MainComponent::~MainComponent() { engine.stopAudio(); }

ProcessingChain& MainComponent::activeChain() noexcept
{
    return externalChain != nullptr ? *externalChain : engine.chain;
}

void MainComponent::loadState()
{
    const auto settings = SettingsFile::open();

    if (const auto stored = settings->getXmlValue ("audioState"))
    {
        engine.startAudio (stored.get());
    }
    else
    {
        const auto fallback = juce::parseXML (defaultDeviceSetup);
        engine.startAudio (fallback.get());
    }
}

void MainComponent::timerCallback()
{
    statusLabel.setText (engine.getStatusText(), juce::dontSendNotification);
}

void MainComponent::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff2a2a2a)); }

void MainComponent::resized()
{
    constexpr int margin = 8;
    constexpr int stripHeight = 24;
    auto strip = getLocalBounds().reduced (margin).removeFromTop (stripHeight);
    titleLabel.setBounds (strip.removeFromLeft (200));
    displayBox.setBounds (strip.removeFromLeft (300).reduced (4, 0));
    statusLabel.setBounds (strip);
}
