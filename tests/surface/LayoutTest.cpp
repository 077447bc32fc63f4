#include "helpers/SurfaceHarness.h"
#include "surface/Palette.h"

#include <gtest/gtest.h>

namespace
{
using Spans = std::vector<std::pair<int, int>>;

Spans panelSpans (MainComponent& surface)
{
    Spans spans;
    for (const auto& r : surface.getPanelBounds())
    {
        EXPECT_EQ (r.getY(), 35);
        EXPECT_EQ (r.getHeight(), 135);
        spans.emplace_back (r.getX(), r.getWidth());
    }
    return spans;
}

/** Where a control lies on the surface (controls sit in the top strip or in their panels). */
juce::Rectangle<int> onSurface (MainComponent& surface, juce::Component& control)
{
    return surface.getLocalArea (&control, control.getLocalBounds());
}
} // namespace

TEST (Layout, PanelsAtTheDesignSize)
{
    {
        SurfaceHarness h;
        h.surface->setSize (1111, 175);
        EXPECT_EQ (
            panelSpans (*h.surface),
            (Spans { { 45, 76 }, { 129, 130 }, { 267, 134 }, { 409, 79 }, { 496, 77 }, { 581, 485 } }));
    }
    {
        SurfaceHarness h (flexSettings ({ 1.0f, 1.625f, 1.625f, 1.0f, 1.0f, 4.625f }));
        h.surface->setSize (1111, 175);
        EXPECT_EQ (
            panelSpans (*h.surface),
            (Spans { { 45, 90 }, { 143, 147 }, { 298, 147 }, { 453, 90 }, { 551, 90 }, { 649, 417 } }));
    }
}

TEST (Layout, TopStrip)
{
    SurfaceHarness h;
    auto& s = *h.surface;

    // Wide enough: the title 350 px and the display box 250 px from the left, SETTINGS 100,
    // ABOUT 80, TO TRAY 80 and EDIT LAYOUT (as wide as its text needs) from the right, the
    // status line between.
    s.setSize (1500, 250);
    EXPECT_EQ (onSurface (s, s.getTitleLabel()), juce::Rectangle<int> (45, 5, 350, 25));
    EXPECT_EQ (onSurface (s, s.getDisplayBox()), juce::Rectangle<int> (395, 9, 250, 17));
    EXPECT_EQ (onSurface (s, s.getSettingsButton()), juce::Rectangle<int> (1355, 7, 100, 21));
    EXPECT_EQ (onSurface (s, s.getTrayButton()), juce::Rectangle<int> (1195, 7, 80, 21));
    const auto editLayout = onSurface (s, s.getEditLayoutButton());
    EXPECT_EQ (editLayout.getRight(), 1195);
    EXPECT_GE (editLayout.getWidth(), 100);
    EXPECT_EQ (onSurface (s, s.getStatusLabel()), juce::Rectangle<int> (645, 5, editLayout.getX() - 645, 25));

    // Narrower: the title gives up width (never below its text's) before the status line does;
    // the display box keeps its 250 px; the pieces stay in order without overlapping.
    for (const auto width : { 1000, 1111, 1300 })
    {
        SCOPED_TRACE (width);
        s.setSize (width, 250);
        const std::array<juce::Component*, 7> inOrder { &s.getTitleLabel(),    &s.getDisplayBox(),
                                                        &s.getStatusLabel(),   &s.getEditLayoutButton(),
                                                        &s.getTrayButton(),    &s.getAboutButton(),
                                                        &s.getSettingsButton() };

        for (size_t i = 1; i < inOrder.size(); ++i)
            EXPECT_EQ (onSurface (s, *inOrder[i - 1]).getRight(), onSurface (s, *inOrder[i]).getX()) << i;

        EXPECT_EQ (onSurface (s, s.getDisplayBox()).getWidth(), 250);
        EXPECT_EQ (onSurface (s, s.getSettingsButton()).getRight(), width - 45);
        EXPECT_GE (s.getStatusLabel().getWidth(), width >= 1111 ? 200 : 100);
    }
}

TEST (Layout, ControlsSitInsideTheirPanels)
{
    SurfaceHarness h;
    auto& s = *h.surface;
    s.setSize (1111, 175);
    const auto& panels = s.getPanelBounds();

    // INPUT is 76 px: its knob column is what the LED bar leaves of it (76 - 18).
    EXPECT_EQ (onSurface (s, *s.getKnobs()[0]), juce::Rectangle<int> (45, 60, 55, 60));
    EXPECT_EQ (onSurface (s, s.getBypassButton()), juce::Rectangle<int> (45, 136, 58, 20));
    EXPECT_EQ (onSurface (s, *s.getKnobs()[2]), juce::Rectangle<int> (129 + 55, 60, 55, 60));

    // The equaliser: ten columns of (485 - 10) / 10 = 47 px from x 586, the preset strip below.
    for (int band = 0; band < MainComponent::numBands; ++band)
        EXPECT_EQ (onSurface (s, s.getEqSlider (band)), juce::Rectangle<int> (586 + 47 * band, 57, 47, 71));

    const auto presetLabel = onSurface (s, s.getPresetLabel());
    EXPECT_EQ (presetLabel.getPosition(), juce::Point<int> (586, 143));
    EXPECT_EQ (onSurface (s, s.getPresetBox()).getPosition(), juce::Point<int> (presetLabel.getRight(), 143));
    EXPECT_GE (s.getPresetBox().getWidth(), 120);
    EXPECT_TRUE (panels[5].contains (onSurface (s, s.getPresetBox())));
}

TEST (Layout, TheSurfacePaintsTheRackFaceAndPanelFrames)
{
    SurfaceHarness h;
    h.surface->setSize (1111, 175);
    const auto image = h.surface->createComponentSnapshot (h.surface->getLocalBounds(), true, 1.0f);

    EXPECT_EQ (image.getPixelAt (10, 90).getARGB(), palette::argb::rail) << "left rail";
    EXPECT_EQ (image.getPixelAt (1100, 90).getARGB(), palette::argb::rail) << "right rail";
    EXPECT_EQ (image.getPixelAt (17, 21).getARGB(), palette::argb::black) << "a mounting slot";

    // Each panel's title bar is black at its left end.
    for (const auto& r : h.surface->getPanelBounds())
        EXPECT_EQ (image.getPixelAt (r.getX() + 4, r.getY() + 10).getARGB(), palette::argb::black)
            << r.toString();
}

namespace
{
/** Sends a mouse event on the surface's background at x (y in the middle of the panels). */
void mouse (MainComponent& surface, void (MainComponent::*handler) (const juce::MouseEvent&), int x,
            int downX)
{
    const juce::Point<float> position (static_cast<float> (x), 100.0f);
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f, 0.0f,
                                  0.0f, 0.0f, 0.0f, &surface, &surface, juce::Time::getCurrentTime(),
                                  { static_cast<float> (downX), 100.0f }, juce::Time::getCurrentTime(), 1,
                                  x != downX);
    (surface.*handler) (event);
}

void press (MainComponent& s, int x) { mouse (s, &MainComponent::mouseDown, x, x); }
void drag (MainComponent& s, int x, int downX) { mouse (s, &MainComponent::mouseDrag, x, downX); }
void release (MainComponent& s, int x, int downX) { mouse (s, &MainComponent::mouseUp, x, downX); }

std::vector<int> widths (MainComponent& s)
{
    std::vector<int> result;
    for (const auto& r : s.getPanelBounds())
        result.push_back (r.getWidth());
    return result;
}
} // namespace

TEST (LayoutEditing, DividersMoveOnlyInEditMode)
{
    SurfaceHarness h;
    auto& s = *h.surface;
    s.setSize (1111, 175);
    h.deliverMessages();
    h.tick (MainComponent::saveDelayTicks);
    const auto before = widths (s);
    const auto edge = s.getPanelBounds()[1].getRight(); // between EXPANDER and COMPRESSOR

    // Out of edit mode nothing happens.
    press (s, edge);
    drag (s, edge + 50, edge);
    release (s, edge + 50, edge);
    EXPECT_EQ (widths (s), before);
    EXPECT_FALSE (s.isSavePending());

    // In edit mode a 50-px drag moves only the two neighbours.
    s.getEditLayoutButton().triggerClick();
    h.deliverMessages();
    ASSERT_TRUE (s.isEditing());
    h.tick (MainComponent::saveDelayTicks);

    press (s, edge);
    drag (s, edge + 50, edge);
    release (s, edge + 50, edge);
    const auto after = widths (s);
    EXPECT_NEAR (after[1], before[1] + 50, 1);
    EXPECT_NEAR (after[2], before[2] - 50, 1);
    for (const auto panel : { 0, 3, 4, 5 })
        EXPECT_NEAR (after[static_cast<size_t> (panel)], before[static_cast<size_t> (panel)], 1) << panel;
    EXPECT_TRUE (s.isSavePending());
}

TEST (LayoutEditing, HitZoneLimitAndSave)
{
    SurfaceHarness h;
    auto& s = *h.surface;
    s.setSize (1111, 175);
    s.getEditLayoutButton().triggerClick();
    h.deliverMessages();
    h.tick (MainComponent::saveDelayTicks);
    const auto edge = s.getPanelBounds()[0].getRight();
    const auto weights = s.getPanelWeights();

    // 6 px left of the edge is outside the zone: no drag, no save.
    press (s, edge - 6);
    drag (s, edge + 20, edge - 6);
    release (s, edge + 20, edge - 6);
    EXPECT_EQ (s.getPanelWeights(), weights);
    EXPECT_FALSE (s.isSavePending());

    // 5 px left is inside; press and release without moving still saves.
    press (s, edge - 5);
    release (s, edge - 5, edge - 5);
    EXPECT_EQ (s.getPanelWeights(), weights);
    EXPECT_TRUE (s.isSavePending());

    // Dragging INPUT down to the 0.3 limit stops there, and follows again on the way back.
    press (s, edge);
    drag (s, edge - 40, edge);
    const auto atLimit = s.getPanelWeights()[0];
    EXPECT_GT (atLimit, MainComponent::smallestDragWeight);
    drag (s, edge - 300, edge);
    EXPECT_EQ (s.getPanelWeights()[0], atLimit) << "a step past the limit is dropped";
    drag (s, edge - 10, edge);
    EXPECT_NEAR (s.getPanelWeights()[0], weights[0] - 10.0f * 10.875f / 981.0f, 1.0e-4f);
    release (s, edge - 10, edge);

    const auto sum = [] (const std::array<float, 6>& w)
    { return std::accumulate (w.begin(), w.end(), 0.0f); };
    EXPECT_NEAR (sum (s.getPanelWeights()), sum (weights), 1.0e-4f);
}

TEST (LayoutEditing, LockingEndsEditModeAndDisablesIt)
{
    SurfaceHarness h;
    auto& s = *h.surface;
    s.getEditLayoutButton().triggerClick();
    h.deliverMessages();
    ASSERT_TRUE (s.isEditing());

    s.toggleLayoutLock();
    EXPECT_TRUE (s.isLayoutLocked());
    EXPECT_FALSE (s.isEditing());
    EXPECT_FALSE (s.getEditLayoutButton().isEnabled());

    s.toggleLayoutLock();
    EXPECT_FALSE (s.isLayoutLocked());
    EXPECT_FALSE (s.isEditing());
    EXPECT_TRUE (s.getEditLayoutButton().isEnabled());

    // Stored locked: EDIT LAYOUT starts disabled and unticked.
    s.toggleLayoutLock();
    h.create();
    EXPECT_TRUE (h.surface->isLayoutLocked());
    EXPECT_FALSE (h.surface->getEditLayoutButton().isEnabled());
}

TEST (LayoutEditing, UnusableStoredWeightsAndNarrowSurfaces)
{
    const std::array<float, 6> unusable[] {
        { 0, 0, 0, 0, 0, 0 },
        { -1, 2, 2, 2, 2, 2 },
        { std::numeric_limits<float>::quiet_NaN(), 1, 1, 1, 1, 1 },
        { std::numeric_limits<float>::infinity(), 1, 1, 1, 1, 1 },
        { 3e38f, 3e38f, 1, 1, 1, 1 },
    };

    for (const auto& weights : unusable)
    {
        SurfaceHarness h (flexSettings (weights));
        EXPECT_EQ (h.surface->getPanelWeights(), MainComponent::defaultPanelWeights);
    }

    // 130 px or narrower: panels collapse but stay inside the surface, and a drag does nothing.
    for (const auto width : { 130, 100, 40, 0 })
    {
        SCOPED_TRACE (width);
        SurfaceHarness h;
        auto& s = *h.surface;
        s.getEditLayoutButton().triggerClick();
        s.setSize (width, 175);

        for (const auto& r : s.getPanelBounds())
            EXPECT_GE (r.getWidth(), 0);

        const auto weights = s.getPanelWeights();
        const auto edge = s.getPanelBounds()[0].getRight();
        press (s, edge);
        drag (s, edge + 30, edge);
        release (s, edge + 30, edge);
        EXPECT_EQ (s.getPanelWeights(), weights);
    }
}
