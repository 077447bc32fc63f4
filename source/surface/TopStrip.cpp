#include "surface/TopStrip.h"

#include "surface/Palette.h"
#include "surface/SurfaceStyle.h"

#include <algorithm>

namespace
{
constexpr float titleFontHeight = 18.0f;
constexpr float displayFontHeight = 16.0f;
constexpr int titleWidthPx = 350;
constexpr int displayWidthPx = 250;
constexpr int displayInsetPx = 4;
constexpr int settingsWidthPx = 100;
constexpr int aboutWidthPx = 80;
constexpr int trayWidthPx = 80;
constexpr int editLayoutWidthPx = 100;
constexpr int buttonInsetPx = 2;
} // namespace

using surfacestyle::takeLeft;
using surfacestyle::takeRight;

TopStrip::TopStrip()
{
    // The background belongs to the surface below.
    setInterceptsMouseClicks (false, true);

    titleLabel.setText ("ORVALIS Tessaro", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (titleFontHeight, juce::Font::bold));
    addAndMakeVisible (titleLabel);

    statusLabel.setText ("Starting...", juce::dontSendNotification);
    addAndMakeVisible (statusLabel);

    displayBox.setJustificationType (juce::Justification::centred);
    displayBox.setFont (
        juce::Font (juce::Font::getDefaultMonospacedFontName(), displayFontHeight, juce::Font::bold));
    addAndMakeVisible (displayBox);

    addAndMakeVisible (settingsButton);
    addAndMakeVisible (aboutButton);
    addAndMakeVisible (trayButton);
    addAndMakeVisible (editLayoutButton);
}

TopStrip::~TopStrip() = default;

void TopStrip::resized()
{
    auto strip = getLocalBounds();
    titleLabel.setBounds (takeLeft (strip, titleWidthPx));
    displayBox.setBounds (takeLeft (strip, displayWidthPx).reduced (0, displayInsetPx));
    settingsButton.setBounds (takeRight (strip, settingsWidthPx).reduced (0, buttonInsetPx));
    aboutButton.setBounds (takeRight (strip, aboutWidthPx).reduced (0, buttonInsetPx));
    trayButton.setBounds (takeRight (strip, trayWidthPx).reduced (0, buttonInsetPx));
    editLayoutButton.setBounds (takeRight (strip, editLayoutWidthPx).reduced (0, buttonInsetPx));
    statusLabel.setBounds (strip);
}

void TopStrip::lookAndFeelChanged() { takeDisplayColours(); }

void TopStrip::parentHierarchyChanged() { takeDisplayColours(); }

void TopStrip::takeDisplayColours()
{
    displayBox.setColour (juce::Label::backgroundColourId, findColour (palette::displayBackgroundColourId));
    displayBox.setColour (juce::Label::textColourId, findColour (palette::displayTextColourId));
}
