#include "helpers/SurfaceHarness.h"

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

juce::String flexSettings (const std::array<float, 6>& weights)
{
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n");
    for (size_t i = 0; i < weights.size(); ++i)
        text << "  <VALUE name=\"flex" << static_cast<int> (i) << "\" val=\"" << weights[i] << "\"/>\n";
    return text + "</PROPERTIES>\n";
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
    s.setSize (1111, 175);

    auto* title = s.getChildComponent (0);
    ASSERT_NE (title, nullptr);
    EXPECT_EQ (title->getBounds(), juce::Rectangle<int> (45, 5, 350, 25));
    EXPECT_EQ (s.getDisplayBox().getBounds(), juce::Rectangle<int> (395, 9, 250, 17));
    EXPECT_EQ (s.getStatusLabel().getBounds(), juce::Rectangle<int> (645, 5, 61, 25));
    EXPECT_EQ (s.getEditLayoutButton().getBounds(), juce::Rectangle<int> (706, 7, 100, 21));
    EXPECT_EQ (s.getTrayButton().getBounds(), juce::Rectangle<int> (806, 7, 80, 21));
}

TEST (Layout, ControlsSitInsideTheirPanels)
{
    SurfaceHarness h;
    auto& s = *h.surface;
    s.setSize (1111, 175);
    const auto& panels = s.getPanelBounds();

    EXPECT_EQ (s.getKnobs()[0]->getBounds(), juce::Rectangle<int> (45, 60, 55, 60));
    EXPECT_EQ (s.getBypassButton().getBounds(), juce::Rectangle<int> (45, 136, 55, 20));
    EXPECT_EQ (s.getKnobs()[2]->getBounds(), juce::Rectangle<int> (129 + 55, 60, 55, 60));

    // The equaliser: ten columns of (485 - 10) / 10 = 47 px from x 586, the preset strip below.
    for (int band = 0; band < MainComponent::numBands; ++band)
        EXPECT_EQ (s.getEqSlider (band).getBounds(), juce::Rectangle<int> (586 + 47 * band, 57, 47, 71));

    EXPECT_EQ (s.getPresetBox().getBounds(), juce::Rectangle<int> (586 + 55, 143, 120, 22));
    EXPECT_TRUE (panels[5].contains (s.getPresetBox().getBounds()));
}

TEST (Layout, TheSurfacePaintsTheRackFaceAndPanelFrames)
{
    SurfaceHarness h;
    h.surface->setSize (1111, 175);
    const auto image = h.surface->createComponentSnapshot (h.surface->getLocalBounds(), true, 1.0f);

    EXPECT_EQ (image.getPixelAt (10, 90).getARGB(), 0xff2a2a2au) << "left rail";
    EXPECT_EQ (image.getPixelAt (1100, 90).getARGB(), 0xff2a2a2au) << "right rail";
    EXPECT_EQ (image.getPixelAt (17, 21).getARGB(), 0xff000000u) << "a mounting slot";

    // Each panel's title bar is black at its left end.
    for (const auto& r : h.surface->getPanelBounds())
        EXPECT_EQ (image.getPixelAt (r.getX() + 4, r.getY() + 10).getARGB(), 0xff000000u) << r.toString();
}
