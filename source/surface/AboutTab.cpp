/*
 * Paints the about page: a light panel fill and two centred lines of fixed text, naming the
 * developer and the version, at fixed heights.
 */
#include "surface/AboutTab.h"

#include "surface/Palette.h"

namespace
{
constexpr float lineFontHeight = 16.0f;
constexpr int lineHeightPx = 20;
constexpr int firstLineYPx = 15;
// Offsets of the two lines from the top: the second sits 100 px below the first.
constexpr int secondLineYPx = 115;
} // namespace

AboutTab::AboutTab() = default;
AboutTab::~AboutTab() = default;

void AboutTab::paint (juce::Graphics& g)
{
    g.fillAll (findColour (palette::lightPanelColourId));
    g.setColour (findColour (palette::lightPanelTextColourId));
    g.setFont (lineFontHeight);
    g.drawText ("Developed by: Orvalis", 0, firstLineYPx, getWidth(), lineHeightPx,
                juce::Justification::centred, true);
    // Fixed text: not the application object's version string.
    g.drawText ("Application Version: 1.0.0", 0, secondLineYPx, getWidth(), lineHeightPx,
                juce::Justification::centred, true);
}
