// Where everything sits on the surface, and the paint of the rack face and the panels.

#include "surface/MainComponent.h"
#include "surface/RackDrawing.h"

#include <algorithm>
#include <cmath>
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
constexpr int dividerHitHalfWidthPx = 10;
/** The drag scale is the surface width less this: the margins and the five dividers. */
constexpr int dragScaleReservePx = 130;
constexpr juce::uint32 dividerArgb = 0xffff0000;
constexpr float dividerAlpha = 0.3f;

// The LED bars: 10 px wide at the panel's right edge, below the title bar.
constexpr int ledTopPx = 28;
constexpr int ledWidthPx = 10;
constexpr int ledSpacePx = 36;
constexpr float ledRangeDb = 60.0f;
constexpr float ledSegmentInsetPx = 2.0f;
constexpr float ledSegmentGapPx = 2.0f;
constexpr int firstOrangeSegment = 8;
constexpr int firstRedSegment = 10;
constexpr juce::uint32 ledBackgroundArgb = 0xff151515;
constexpr juce::uint32 ledUnlitArgb = 0xff2a402a;
constexpr juce::uint32 ledGreenArgb = 0xff32cd32;
constexpr juce::uint32 ledOrangeArgb = 0xffffa500;
constexpr juce::uint32 ledRedArgb = 0xffff0000;

/** Which tap each metered panel shows: there is no tap between expander and compressor, so
    both show the level after the compressor. */
constexpr int meterTapOfPanel[] { 0, 1, 1, 3, 4 };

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

    for (int panel = 0; panel < numMeteredPanels; ++panel)
        drawLedBar (g, getLedBarBounds (panel), meterLevels[static_cast<size_t> (meterTapOfPanel[panel])]);

    if (isEditing())
    {
        g.setColour (juce::Colour (dividerArgb).withAlpha (dividerAlpha));

        for (size_t panel = 0; panel + 1 < panelBounds.size(); ++panel)
        {
            const auto& r = panelBounds[panel];
            g.fillRect (r.getRight(), r.getY(), dividerWidthPx, r.getHeight());
        }
    }
}

bool MainComponent::weightsAreUsable (const std::array<float, numPanels>& weights) noexcept
{
    const auto sum = std::accumulate (weights.begin(), weights.end(), 0.0f);
    return std::isfinite (sum) && sum > 0.0f &&
           std::all_of (weights.begin(), weights.end(),
                        [] (float w) { return std::isfinite (w) && w > 0.0f; });
}

juce::Rectangle<int> MainComponent::getLedBarBounds (int panel) const noexcept
{
    const auto& r = panelBounds[static_cast<size_t> (panel)];
    return { r.getRight() - ledReservePx, r.getY() + ledTopPx, ledWidthPx,
             std::max (0, r.getHeight() - ledSpacePx) };
}

int MainComponent::litSegmentsFor (float levelDb) const noexcept
{
    const auto sensitivity = engine.getMeterSensitivity();
    const auto fraction = std::clamp ((levelDb + ledRangeDb + sensitivity) / ledRangeDb, 0.0f, 1.0f);
    return static_cast<int> (fraction * static_cast<float> (numLedSegments));
}

int MainComponent::litSegmentsOfPanel (int panel) const noexcept
{
    return litSegmentsFor (meterLevels[static_cast<size_t> (meterTapOfPanel[panel])]);
}

void MainComponent::drawLedBar (juce::Graphics& g, juce::Rectangle<int> bar, float levelDb) const
{
    g.setColour (juce::Colour (ledBackgroundArgb));
    g.fillRect (bar);

    const auto lit = litSegmentsFor (levelDb);
    const auto segment = static_cast<float> (bar.getHeight()) / static_cast<float> (numLedSegments);
    const auto x = static_cast<float> (bar.getX());
    const auto bottom = static_cast<float> (bar.getBottom());
    const auto w = static_cast<float> (bar.getWidth());

    for (int i = 0; i < numLedSegments; ++i)
    {
        const auto litColour = i >= firstRedSegment      ? ledRedArgb
                               : i >= firstOrangeSegment ? ledOrangeArgb
                                                         : ledGreenArgb;
        g.setColour (juce::Colour (i < lit ? litColour : ledUnlitArgb));
        g.fillRect (juce::Rectangle<float> (
            x + ledSegmentInsetPx, bottom - static_cast<float> (i + 1) * segment + ledSegmentGapPx * 0.5f,
            w - 2.0f * ledSegmentInsetPx, segment - ledSegmentGapPx));
    }
}

void MainComponent::toggleLayoutLock()
{
    layoutLocked = ! layoutLocked;
    editLayoutButton.setEnabled (! layoutLocked);

    // Locking ends edit mode; when it was on, its click handler runs (repaint, save).
    if (layoutLocked)
        editLayoutButton.setToggleState (false, juce::sendNotification);
}

void MainComponent::mouseDown (const juce::MouseEvent& event)
{
    if (! isEditing())
        return;

    const auto mouseX = event.getPosition().getX();

    for (int i = 0; i < numPanels - 1; ++i)
    {
        const auto edge = panelBounds[static_cast<size_t> (i)].getRight();

        if (std::abs (mouseX - edge - dividerWidthPx / 2) < dividerHitHalfWidthPx)
        {
            dragIndex = i;
            dragStartLeft = panelWeights[static_cast<size_t> (i)];
            dragStartRight = panelWeights[static_cast<size_t> (i + 1)];
            dragStartX = mouseX;
            return;
        }
    }
}

void MainComponent::mouseDrag (const juce::MouseEvent& event)
{
    // On a surface this narrow the drag has no scale: nothing to follow.
    const auto scalePx = getWidth() - dragScaleReservePx;

    if (dragIndex < 0 || scalePx <= 0)
        return;

    const auto sum = std::accumulate (panelWeights.begin(), panelWeights.end(), 0.0f);
    const auto delta =
        sum / static_cast<float> (scalePx) * static_cast<float> (event.getPosition().getX() - dragStartX);
    const auto newLeft = dragStartLeft + delta;
    const auto newRight = dragStartRight - delta;

    if (newLeft > smallestDragWeight && newRight > smallestDragWeight)
    {
        panelWeights[static_cast<size_t> (dragIndex)] = newLeft;
        panelWeights[static_cast<size_t> (dragIndex + 1)] = newRight;
        resized();
        repaint();
    }
}

void MainComponent::mouseUp (const juce::MouseEvent&)
{
    if (dragIndex >= 0)
    {
        dragIndex = -1;
        scheduleSave();
    }
}
