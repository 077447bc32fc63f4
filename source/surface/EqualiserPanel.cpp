#include "surface/EqualiserPanel.h"

#include "audio/Parameters.h"
#include "surface/SurfaceStyle.h"

#include <algorithm>

namespace
{
constexpr int insetXPx = 5;
/** The sliders start this far below the frame's top edge, under the 20-px title bar. */
constexpr int bandsTopPx = 22;
/** The space the title bar and the margins take from the panel's height. */
constexpr int contentSpacePx = 27;
constexpr int presetStripHeightPx = 22;
constexpr int presetLabelWidthPx = 55;
constexpr int presetBoxWidthPx = 120;
constexpr int bandLabelHeightPx = 15;

static_assert (EqualiserPanel::numBands == static_cast<int> (parameters::numBands));
} // namespace

using surfacestyle::takeLeft;

EqualiserPanel::EqualiserPanel() : RackPanel ("10-BAND EQ")
{
    for (size_t band = 0; band < bandSliders.size(); ++band)
    {
        const auto& spec = parameters::table[parameters::bandIndex (band)];
        auto& slider = bandSliders[band];
        slider.setSliderStyle (juce::Slider::LinearVertical);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, surfacestyle::bandBoxWidthPx,
                                surfacestyle::valueBoxHeightPx);
        slider.setRange (spec.minimum, spec.maximum, spec.step);
        addAndMakeVisible (slider);

        surfacestyle::styleCaption (bandLabels[band], spec.caption);
        addAndMakeVisible (bandLabels[band]);
    }

    for (size_t i = 0; i < parameters::presets.size(); ++i)
        presetBox.addItem (parameters::presets[i].name, static_cast<int> (i) + 1);
    presetBox.addItem ("CUSTOM", customPresetId);
    addAndMakeVisible (presetBox);

    presetLabel.setText ("PRESETS:", juce::dontSendNotification);
    addAndMakeVisible (presetLabel);
}

EqualiserPanel::~EqualiserPanel() = default;

void EqualiserPanel::resized()
{
    const auto frame = getFrame();
    const auto contentWidth = std::max (0, frame.getWidth() - 2 * insetXPx);
    const auto contentHeight = std::max (0, frame.getHeight() - contentSpacePx);
    const auto stripHeight = std::min (presetStripHeightPx, contentHeight);
    const auto rowHeight = contentHeight - stripHeight;
    auto area = juce::Rectangle<int> (frame.getX() + insetXPx, frame.getY() + bandsTopPx, contentWidth,
                                      contentHeight);

    auto presetStrip = area.removeFromBottom (stripHeight);
    presetLabel.setBounds (takeLeft (presetStrip, std::min (presetLabelWidthPx, contentWidth)));
    presetBox.setBounds (takeLeft (presetStrip, std::min (presetBoxWidthPx, presetStrip.getWidth())));

    const auto columnWidth = contentWidth / numBands;
    const auto labelHeight = std::min (bandLabelHeightPx, rowHeight);

    for (size_t band = 0; band < bandSliders.size(); ++band)
    {
        auto column = takeLeft (area, columnWidth);
        bandSliders[band].setBounds (column.getX(), column.getY(), column.getWidth(),
                                     rowHeight - labelHeight);
        bandLabels[band].setBounds (column.getX(), column.getY() + rowHeight - labelHeight, column.getWidth(),
                                    labelHeight);
    }
}
