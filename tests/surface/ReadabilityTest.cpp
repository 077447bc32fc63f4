// Every text the operator reads on the surface reads whole: the longest value of every knob and
// band, every caption, IN/OUT, EDIT LAYOUT, every preset name, the status line; at the
// first-start size and larger, and with any one panel dragged as narrow as a drag allows. The
// widths are measured with the fonts the controls actually draw with.

#include "helpers/SurfaceHarness.h"
#include "surface/Palette.h"
#include "surface/SilverLookAndFeel.h"
#include "surface/SurfaceStyle.h"

#include <gtest/gtest.h>

namespace
{
juce::Rectangle<int> onSurface (MainComponent& surface, const juce::Component& control)
{
    return surface.getLocalArea (&control, control.getLocalBounds());
}

juce::Label* childLabel (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

/** The width a label has for its text, and the width `text` takes in the label's font. */
void expectFits (juce::Label& label, const juce::String& text, const juce::String& what)
{
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    const auto font = label.getLookAndFeel().getLabelFont (label);
    EXPECT_LE (font.getStringWidthFloat (text), static_cast<float> (area.getWidth()))
        << what << ": \"" << text << "\" in " << area.getWidth() << " px at font " << font.getHeight();
    EXPECT_GE (static_cast<float> (area.getHeight()), std::floor (font.getHeight())) << what;
}

void expectToggleFits (juce::ToggleButton& toggle)
{
    const auto fontHeight = SilverLookAndFeel::toggleFontHeight (toggle);
    const auto area = SilverLookAndFeel::toggleTextArea (toggle);
    EXPECT_GE (fontHeight, 9.0f) << toggle.getButtonText();
    EXPECT_LE (juce::Font (fontHeight).getStringWidthFloat (toggle.getButtonText()),
               static_cast<float> (area.getWidth()))
        << toggle.getButtonText() << " in " << area.getWidth() << " px";
}

void expectAllReadable (MainComponent& s)
{
    // Value boxes: inside their slider (which would cut them), the longest value whole.
    const auto knobs = s.getKnobs();

    for (size_t row = 0; row < parameters::numParameters; ++row)
    {
        const auto& spec = parameters::table[row];
        auto& slider =
            row < knobs.size() ? *knobs[row] : s.getEqSlider (static_cast<int> (row - knobs.size()));
        auto* box = childLabel (slider);
        ASSERT_NE (box, nullptr) << spec.key;
        EXPECT_TRUE (slider.getLocalBounds().contains (box->getBounds())) << spec.key;
        EXPECT_EQ (box->findColour (juce::Label::textColourId).getARGB(), palette::argb::black) << spec.key;
        expectFits (*box, surfacestyle::longestValueText (spec), spec.key);
    }

    // Captions, and nothing in a knob panel overlapping anything else or leaving the frame.
    for (auto* panel : s.getKnobPanels())
    {
        std::vector<juce::Rectangle<int>> parts { onSurface (s, panel->getMeter()) };

        for (int i = 0; i < panel->getNumKnobs(); ++i)
        {
            auto& caption = const_cast<juce::Label&> (panel->getCaption (i));
            expectFits (caption, caption.getText(), "caption");
            parts.push_back (onSurface (s, panel->getKnob (i)));
            parts.push_back (onSurface (s, caption));
        }

        if (auto* bypass = panel->getBypassButton())
        {
            expectToggleFits (*bypass);
            parts.push_back (onSurface (s, *bypass));
        }

        for (size_t a = 0; a < parts.size(); ++a)
        {
            EXPECT_TRUE (panel->getFrameBounds().contains (parts[a])) << parts[a].toString();

            for (size_t b = a + 1; b < parts.size(); ++b)
                EXPECT_FALSE (parts[a].intersects (parts[b]))
                    << parts[a].toString() << " and " << parts[b].toString();
        }
    }

    for (int band = 0; band < MainComponent::numBands; ++band)
        expectFits (s.getBandLabel (band), s.getBandLabel (band).getText(), "band caption");

    expectFits (s.getPresetLabel(), s.getPresetLabel().getText(), "preset caption");
    auto* presetText = childLabel (s.getPresetBox());
    ASSERT_NE (presetText, nullptr);

    for (int i = 0; i < s.getPresetBox().getNumItems(); ++i)
        expectFits (*presetText, s.getPresetBox().getItemText (i), "preset box");

    expectToggleFits (s.getEditLayoutButton());
    expectFits (s.getTitleLabel(), s.getTitleLabel().getText(), "title");
    expectFits (s.getStatusLabel(), "Audio running", "status line");
}
} // namespace

TEST (Readability, EveryTextReadsWholeFromTheFirstStartSizeUp)
{
    SurfaceHarness h;

    for (const auto width : { 1000, 1111, 1300, 1500, 2500 })
    {
        SCOPED_TRACE (width);
        h.surface->setSize (width, 250);
        expectAllReadable (*h.surface);
    }
}

TEST (Readability, APanelAtTheSmallestDragWeightKeepsEveryControl)
{
    // Each panel in turn at the smallest weight a drag leaves (its right neighbour, or for the
    // last panel its left one, takes the rest), at the first-start size: it is drawn at least as
    // wide as its controls need, and everything still reads whole.
    for (size_t narrow = 0; narrow < MainComponent::numPanels; ++narrow)
    {
        SCOPED_TRACE (narrow);
        auto weights = MainComponent::defaultPanelWeights;
        const auto neighbour = narrow + 1 < weights.size() ? narrow + 1 : narrow - 1;
        weights[neighbour] += weights[narrow] - 0.31f;
        weights[narrow] = 0.31f;

        SurfaceHarness h (flexSettings (weights));
        h.surface->setSize (1000, 250);
        expectAllReadable (*h.surface);

        // A knob panel is exactly as wide as its controls need (0.31 weight units would be
        // 25 px); the two-knob panels stand their knobs one above the other then.
        if (narrow < MainComponent::numMeteredPanels)
        {
            auto* panel = h.surface->getKnobPanels()[narrow];
            EXPECT_EQ (h.surface->getPanelBounds()[narrow].getWidth(), panel->getMinimumWidth());
            EXPECT_EQ (panel->isStacked(), panel->getNumKnobs() == 2);
        }
    }
}
