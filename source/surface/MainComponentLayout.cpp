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

    const auto widths = panelWidths (row.getWidth());

    for (size_t panel = 0; panel + 1 < panelBounds.size(); ++panel)
    {
        panelBounds[panel] = surfacestyle::takeLeft (row, widths[panel]);
        surfacestyle::takeLeft (row, dividerWidthPx);
    }

    panelBounds.back() = row;

    const auto panels = getPanels();

    for (size_t panel = 0; panel < panels.size(); ++panel)
        panels[panel]->setFrameBounds (panelBounds[panel]);
}

std::array<int, MainComponent::numPanels> MainComponent::panelWidths (int rowWidth) const
{
    const auto space = rowWidth - (numPanels - 1) * dividerWidthPx;

    // Panels 0 to 4 get their width rounded, at most what is left; the last takes the rest.
    const auto share = [space] (auto widthOf)
    {
        std::array<int, numPanels> widths {};
        auto left = std::max (0, space);

        for (size_t panel = 0; panel + 1 < widths.size(); ++panel)
        {
            widths[panel] = std::clamp (widthOf (panel), 0, left);
            left -= widths[panel];
        }

        widths.back() = left;
        return widths;
    };

    const auto weightSum = std::accumulate (panelWeights.begin(), panelWeights.end(), 0.0f);
    const auto unit = static_cast<float> (space) / weightSum;
    const auto byWeight =
        share ([&] (size_t panel) { return juce::roundToInt (unit * panelWeights[panel]); });

    // A panel narrower than its controls need gets what it needs, taken from the panels with
    // room to spare in proportion to their weights; the stored weights stay as they are. Where
    // the row is too narrow for every panel's needs, the widths stay as weighed.
    std::array<int, numPanels> needs {};
    const auto panels = getPanels();

    for (size_t panel = 0; panel < panels.size(); ++panel)
        needs[panel] = panels[panel]->getMinimumWidth();

    if (std::accumulate (needs.begin(), needs.end(), 0) > space)
        return byWeight;

    // Each round holds at least one more panel at its need, or ends: at most six rounds.
    std::array<bool, numPanels> held {};
    auto freeUnit = unit;

    for (auto heldMore = true; heldMore;)
    {
        auto freeSpace = space;
        auto freeWeight = 0.0f;

        for (size_t panel = 0; panel < held.size(); ++panel)
        {
            if (held[panel])
                freeSpace -= needs[panel];
            else
                freeWeight += panelWeights[panel];
        }

        freeUnit = freeWeight > 0.0f ? static_cast<float> (freeSpace) / freeWeight : 0.0f;
        heldMore = false;

        for (size_t panel = 0; panel < held.size(); ++panel)
        {
            if (! held[panel] && freeUnit * panelWeights[panel] < static_cast<float> (needs[panel]))
                held[panel] = heldMore = true;
        }
    }

    if (std::none_of (held.begin(), held.end(), [] (bool h) { return h; }))
        return byWeight;

    auto widths =
        share ([&] (size_t panel)
               { return held[panel] ? needs[panel] : juce::roundToInt (freeUnit * panelWeights[panel]); });

    // Rounding may leave the last panel a pixel short: the widest free panel gives it.
    if (const auto shortBy = needs.back() - widths.back(); shortBy > 0 && ! held.back())
    {
        size_t widest = 0;

        for (size_t panel = 1; panel + 1 < widths.size(); ++panel)
            if (! held[panel] && (held[widest] || widths[panel] > widths[widest]))
                widest = panel;

        widths[widest] -= shortBy;
        widths.back() += shortBy;
    }

    return widths;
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

    // Neither neighbour may go below the drag's smallest weight, nor narrower than its
    // controls need (unless it was already, and the step widens it).
    const auto unit =
        static_cast<float> (std::max (0, getWidth() - 2 * sideMarginPx - (numPanels - 1) * dividerWidthPx)) /
        sum;
    const auto panels = getPanels();
    const auto keepsControls = [&] (int panel, float newWeight, float startWeight)
    {
        return unit * newWeight >=
                   static_cast<float> (panels[static_cast<size_t> (panel)]->getMinimumWidth()) ||
               newWeight >= startWeight;
    };

    if (newLeft > smallestDragWeight && newRight > smallestDragWeight &&
        keepsControls (dragIndex, newLeft, dragStartLeft) &&
        keepsControls (dragIndex + 1, newRight, dragStartRight))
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
