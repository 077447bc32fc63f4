// Where everything sits on the surface, and the paint of the rack face and the panels.

#include "surface/MainComponent.h"
#include "surface/RackDrawing.h"

#include <algorithm>
#include <numeric>

namespace
{
constexpr int sideMarginPx = 45;
constexpr int topBottomMarginPx = 5;
constexpr int stripHeightPx = 25;
constexpr int stripGapPx = 5;
constexpr int dividerWidthPx = 8;
constexpr int titleWidthPx = 350;
constexpr int displayWidthPx = 250;
constexpr int displayInsetPx = 4;
constexpr int settingsWidthPx = 100;
constexpr int aboutWidthPx = 80;
constexpr int trayWidthPx = 80;
constexpr int editLayoutWidthPx = 100;
constexpr int buttonInsetPx = 2;
/** Panel content starts below the 20-px title bar. */
constexpr int panelContentTopPx = 25;
constexpr int panelContentSpacePx = 30;
constexpr int knobHeightPx = 60;
constexpr int captionHeightPx = 16;
constexpr int knobColumnWidthPx = 55;
constexpr int bypassHeightPx = 20;
/** The right edge of a dynamics panel is kept for its LED bar. */
constexpr int ledReservePx = 18;
constexpr int eqInsetXPx = 5;
constexpr int eqContentTopPx = 22;
constexpr int eqContentSpacePx = 27;
constexpr int presetStripHeightPx = 22;
constexpr int presetLabelWidthPx = 55;
constexpr int presetBoxWidthPx = 120;
constexpr int eqLabelHeightPx = 15;

const char* const panelTitles[] { "INPUT", "EXPANDER", "COMPRESSOR", "AUTO GAIN", "LIMITER", "10-BAND EQ" };

/** Takes up to `amount` pixels from the left of `area`, never more than it has. */
juce::Rectangle<int> takeLeft (juce::Rectangle<int>& area, int amount)
{
    return area.removeFromLeft (std::clamp (amount, 0, area.getWidth()));
}

juce::Rectangle<int> takeRight (juce::Rectangle<int>& area, int amount)
{
    return area.removeFromRight (std::clamp (amount, 0, area.getWidth()));
}

/** A knob with its caption below it in one column of a panel. */
void placeKnob (juce::Slider& knob, juce::Label& caption, int x, int y, int width, int knobHeight,
                int captionHeight)
{
    knob.setBounds (x, y, width, knobHeight);
    caption.setBounds (x, y + knobHeight, width, captionHeight);
}
} // namespace

void MainComponent::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    auto content =
        juce::Rectangle<int> (sideMarginPx, topBottomMarginPx, std::max (0, width - 2 * sideMarginPx),
                              std::max (0, height - 2 * topBottomMarginPx));

    auto strip = content.removeFromTop (std::min (stripHeightPx, content.getHeight()));
    titleLabel.setBounds (takeLeft (strip, titleWidthPx));
    displayBox.setBounds (takeLeft (strip, displayWidthPx).reduced (0, displayInsetPx));
    settingsButton.setBounds (takeRight (strip, settingsWidthPx).reduced (0, buttonInsetPx));
    aboutButton.setBounds (takeRight (strip, aboutWidthPx).reduced (0, buttonInsetPx));
    trayButton.setBounds (takeRight (strip, trayWidthPx).reduced (0, buttonInsetPx));
    editLayoutButton.setBounds (takeRight (strip, editLayoutWidthPx).reduced (0, buttonInsetPx));
    statusLabel.setBounds (strip);

    content.removeFromTop (std::min (stripGapPx, content.getHeight()));
    auto row = content;

    const auto weightSum = std::accumulate (panelWeights.begin(), panelWeights.end(), 0.0f);
    const auto unit = static_cast<float> (row.getWidth() - (numPanels - 1) * dividerWidthPx) / weightSum;

    for (size_t panel = 0; panel + 1 < panelBounds.size(); ++panel)
    {
        const auto panelWidth = juce::roundToInt (unit * panelWeights[panel]);
        panelBounds[panel] = takeLeft (row, panelWidth);
        takeLeft (row, dividerWidthPx);
    }

    panelBounds.back() = row;

    // Dynamics panels: knob columns from the left, the LED bar at the right edge.
    const auto layoutKnobs = [] (const juce::Rectangle<int>& panel, auto&& place)
    {
        const auto ch = std::max (0, panel.getHeight() - panelContentSpacePx);
        const auto kh = std::min (knobHeightPx, ch);
        const auto lh = std::min (captionHeightPx, ch - kh);
        place (panel.getX(), panel.getY() + panelContentTopPx, ch, kh, lh);
    };

    layoutKnobs (panelBounds[0],
                 [this] (int x, int y, int ch, int kh, int lh)
                 {
                     placeKnob (inputGainKnob, inputGainLabel, x, y, knobColumnWidthPx, kh, lh);
                     bypassButton.setBounds (x, y + kh + lh, knobColumnWidthPx,
                                             std::min (bypassHeightPx, ch - kh - lh));
                 });

    const auto twoColumns = [&] (const juce::Rectangle<int>& panel, juce::Slider& left,
                                 juce::Label& leftCaption, juce::Slider* right, juce::Label* rightCaption)
    {
        layoutKnobs (panel,
                     [&] (int x, int y, int, int kh, int lh)
                     {
                         const auto cw = std::max (0, panel.getWidth() - ledReservePx);
                         const auto c1 = std::min (knobColumnWidthPx, cw);
                         placeKnob (left, leftCaption, x, y, c1, kh, lh);

                         if (right != nullptr)
                             placeKnob (*right, *rightCaption, x + c1, y,
                                        std::min (knobColumnWidthPx, cw - c1), kh, lh);
                     });
    };

    twoColumns (panelBounds[1], expThresholdKnob, expThresholdLabel, &expRatioKnob, &expRatioLabel);
    twoColumns (panelBounds[2], compThresholdKnob, compThresholdLabel, &compRatioKnob, &compRatioLabel);
    twoColumns (panelBounds[3], agcTargetKnob, agcTargetLabel, nullptr, nullptr);
    twoColumns (panelBounds[4], limCeilingKnob, limCeilingLabel, nullptr, nullptr);

    // The equaliser: ten columns of slider and band label over the preset strip.
    const auto& eq = panelBounds[5];
    const auto cw = std::max (0, eq.getWidth() - 2 * eqInsetXPx);
    const auto chEq = std::max (0, eq.getHeight() - eqContentSpacePx);
    const auto sh = std::min (presetStripHeightPx, chEq);
    const auto rh = chEq - sh;
    auto eqArea = juce::Rectangle<int> (eq.getX() + eqInsetXPx, eq.getY() + eqContentTopPx, cw, chEq);

    auto presetStrip = eqArea.removeFromBottom (sh);
    presetLabel.setBounds (takeLeft (presetStrip, std::min (presetLabelWidthPx, cw)));
    presetBox.setBounds (takeLeft (presetStrip, std::min (presetBoxWidthPx, presetStrip.getWidth())));

    const auto colW = cw / numBands;
    const auto lb = std::min (eqLabelHeightPx, rh);

    for (size_t band = 0; band < eqSliders.size(); ++band)
    {
        auto column = takeLeft (eqArea, colW);
        eqSliders[band].setBounds (column.getX(), column.getY(), column.getWidth(), rh - lb);
        eqLabels[band].setBounds (column.getX(), column.getY() + rh - lb, column.getWidth(), lb);
    }
}

void MainComponent::paint (juce::Graphics& g)
{
    rackdrawing::drawRackFace (g, getWidth(), getHeight(), juce::Colour (0xfff5f5f5),
                               juce::Colour (0xffa0a0a0));

    for (size_t panel = 0; panel < panelBounds.size(); ++panel)
    {
        const auto& r = panelBounds[panel];
        rackdrawing::drawPanelFrame (g, r.getX(), r.getY(), r.getWidth(), r.getHeight(), panelTitles[panel]);
    }
}
