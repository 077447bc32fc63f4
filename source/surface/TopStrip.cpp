#include "surface/TopStrip.h"

#include "surface/Palette.h"
#include "surface/SilverLookAndFeel.h"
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
/** Where the strip is short of room, the title gives up width down to its text's, so that the
    status line keeps at least this much. */
constexpr int statusPreferredWidthPx = 200;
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
    settingsButton.setBounds (takeRight (strip, settingsWidthPx).reduced (0, buttonInsetPx));
    aboutButton.setBounds (takeRight (strip, aboutWidthPx).reduced (0, buttonInsetPx));
    trayButton.setBounds (takeRight (strip, trayWidthPx).reduced (0, buttonInsetPx));
    // As wide as its text needs at the toggle's usual size, and no narrower than usual.
    const auto editLayoutWidth = std::max (
        editLayoutWidthPx, SilverLookAndFeel::toggleWidthFor (editLayoutButton.getButtonText(),
                                                              strip.getHeight() - 2 * buttonInsetPx));
    editLayoutButton.setBounds (takeRight (strip, editLayoutWidth).reduced (0, buttonInsetPx));

    const auto titleTextWidth = surfacestyle::labelWidthFor (titleLabel, titleLabel.getText());
    const auto titleWidth = std::clamp (strip.getWidth() - displayWidthPx - statusPreferredWidthPx,
                                        std::min (titleTextWidth, titleWidthPx), titleWidthPx);
    titleLabel.setBounds (takeLeft (strip, titleWidth));
    displayBox.setBounds (takeLeft (strip, displayWidthPx).reduced (0, displayInsetPx));
    statusLabel.setBounds (strip);
}

void TopStrip::setStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);

    // Where the line is too short for the text, the tooltip has all of it; where the text fits,
    // no tooltip covers the line.
    const auto fits = surfacestyle::labelWidthFor (statusLabel, text) <= statusLabel.getWidth();
    statusLabel.setTooltip (fits ? juce::String() : text);
}

void TopStrip::setAlarm (bool alarmStands)
{
    if (alarmStands == alarmShown)
        return;

    alarmShown = alarmStands;

    if (alarmShown)
    {
        titleLabel.setColour (juce::Label::backgroundColourId, juce::Colour (palette::argb::alarm));
        titleLabel.setColour (juce::Label::textColourId, juce::Colour (palette::argb::white));
    }
    else
    {
        // Back to what the look-and-feel gives.
        titleLabel.removeColour (juce::Label::backgroundColourId);
        titleLabel.removeColour (juce::Label::textColourId);
    }
}

void TopStrip::lookAndFeelChanged() { takeDisplayColours(); }

void TopStrip::parentHierarchyChanged() { takeDisplayColours(); }

void TopStrip::takeDisplayColours()
{
    displayBox.setColour (juce::Label::backgroundColourId, findColour (palette::displayBackgroundColourId));
    displayBox.setColour (juce::Label::textColourId, findColour (palette::displayTextColourId));
}
