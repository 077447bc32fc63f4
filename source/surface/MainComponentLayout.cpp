// Where the top strip and the panels sit on the surface, the rack face under them, and the
// dragging of the dividers between the panels in edit mode.

#include "surface/MainComponent.h"
#include "surface/Palette.h"
#include "surface/RackDrawing.h"
#include "surface/SurfaceStyle.h"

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
constexpr int dividerHitHalfWidthPx = 10;
/** The drag scale is the surface width less this: the margins and the five dividers. */
constexpr int dragScaleReservePx = 130;
constexpr float dividerAlpha = 0.3f;
} // namespace

void MainComponent::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    auto content =
        juce::Rectangle<int> (sideMarginPx, topBottomMarginPx, std::max (0, width - 2 * sideMarginPx),
                              std::max (0, height - 2 * topBottomMarginPx));

    topStrip.setBounds (content.removeFromTop (std::min (stripHeightPx, content.getHeight())));
    content.removeFromTop (std::min (stripGapPx, content.getHeight()));
    auto row = content;

    const auto weightSum = std::accumulate (panelWeights.begin(), panelWeights.end(), 0.0f);
    const auto unit = static_cast<float> (row.getWidth() - (numPanels - 1) * dividerWidthPx) / weightSum;

    for (size_t panel = 0; panel + 1 < panelBounds.size(); ++panel)
    {
        panelBounds[panel] = surfacestyle::takeLeft (row, juce::roundToInt (unit * panelWeights[panel]));
        surfacestyle::takeLeft (row, dividerWidthPx);
    }

    panelBounds.back() = row;

    const auto panels = getPanels();

    for (size_t panel = 0; panel < panels.size(); ++panel)
        panels[panel]->setFrameBounds (panelBounds[panel]);
}

void MainComponent::paint (juce::Graphics& g)
{
    rackdrawing::drawRackFace (g, getWidth(), getHeight(), getLookAndFeel());
}

void MainComponent::paintOverChildren (juce::Graphics& g)
{
    if (! isEditing())
        return;

    // Over the panels' frames, as the operator expects of a marker that shows what to drag.
    g.setColour (findColour (palette::dividerColourId).withAlpha (dividerAlpha));

    for (size_t panel = 0; panel + 1 < panelBounds.size(); ++panel)
    {
        const auto& r = panelBounds[panel];
        g.fillRect (r.getRight(), r.getY(), dividerWidthPx, r.getHeight());
    }
}

bool MainComponent::weightsAreUsable (const std::array<float, numPanels>& weights) noexcept
{
    const auto sum = std::accumulate (weights.begin(), weights.end(), 0.0f);
    return std::isfinite (sum) && sum > 0.0f &&
           std::all_of (weights.begin(), weights.end(),
                        [] (float w) { return std::isfinite (w) && w > 0.0f; });
}

void MainComponent::toggleLayoutLock()
{
    layoutLocked = ! layoutLocked;
    getEditLayoutButton().setEnabled (! layoutLocked);

    // Locking ends edit mode; when it was on, its click handler runs (repaint, save).
    if (layoutLocked)
        getEditLayoutButton().setToggleState (false, juce::sendNotification);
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
