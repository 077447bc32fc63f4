/*
 * Lays out the equaliser panel inside the frame drawn by its RackPanel base: one vertical slider
 * and caption per band from parameters::table, and a bottom strip with a label and a box listing
 * parameters::presets plus CUSTOM. The constructor only builds and styles the children. resized
 * places them, and getMinimumWidth reports the width at which every band's value box and caption,
 * and the preset strip, still fit. Both rely on presetLabelWidth and presetBoxWidth, which measure
 * text in the current fonts.
 */
#include "surface/EqualiserPanel.h"

#include "audio/Parameters.h"
#include "surface/SurfaceStyle.h"
#include "surface/ValueBoxText.h"

#include <algorithm>
#include <cmath>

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
/** LookAndFeel_V4 keeps this much of the preset box for its arrow, and 1 px at the left. */
constexpr int comboArrowPx = 30;
constexpr int comboTextLeftPx = 1;

// The panel's arrays and the parameter table must hold the same number of bands, or the band loops
// would run past one of them.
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
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false,
                                surfacestyle::valueBoxWidth (spec, surfacestyle::bandBoxWidthPx),
                                surfacestyle::valueBoxHeightPx);
        slider.setRange (spec.minimum, spec.maximum, spec.step);
        ValueBoxText::install (slider);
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

int EqualiserPanel::presetLabelWidth() const
{
    return std::max (presetLabelWidthPx, surfacestyle::labelWidthFor (presetLabel, presetLabel.getText()));
}

int EqualiserPanel::presetBoxWidth() const
{
    // The box's font follows its height: measure at the strip's height.
    juce::ComboBox probe;
    // A separate box at the strip's height yields the font the real box will use, whatever size
    // the real box has now.
    probe.setSize (presetBoxWidthPx, presetStripHeightPx);
    const auto font = getLookAndFeel().getComboBoxFont (probe);
    auto widest = 0.0f;

    for (int i = 0; i < presetBox.getNumItems(); ++i)
        widest = std::max (widest, font.getStringWidthFloat (presetBox.getItemText (i)));

    // The box's text label keeps a border of its own inside the space left of the arrow.
    const auto labelBorder = juce::Label().getBorderSize().getLeftAndRight();
    // For example, a widest name of 90.3 px rounds up to 91, and the label border, the 30-px arrow
    // and 1 px are added; the result is never below 120.
    return std::max (presetBoxWidthPx,
                     static_cast<int> (std::ceil (widest)) + labelBorder + comboArrowPx + comboTextLeftPx);
}

int EqualiserPanel::getMinimumWidth() const
{
    auto bandNeed = 0;

    for (size_t band = 0; band < parameters::numBands; ++band)
        bandNeed = std::max (
            { bandNeed, surfacestyle::valueBoxNeed (parameters::table[parameters::bandIndex (band)]),
              surfacestyle::captionWidth (parameters::table[parameters::bandIndex (band)].caption) });

    // The columns share one width, so each must hold the widest need of any band: with 10 bands
    // needing 40 px that is 400 px plus 5 px each side, unless the preset strip is wider.
    return std::max (numBands * bandNeed, presetLabelWidth() + presetBoxWidth()) + 2 * insetXPx;
}

void EqualiserPanel::resized()
{
    const auto frame = getFrame();
    const auto contentWidth = std::max (0, frame.getWidth() - 2 * insetXPx);
    const auto contentHeight = std::max (0, frame.getHeight() - contentSpacePx);
    // On a very short panel the strip takes all the height and the band row gets 0 rather than a
    // negative size.
    const auto stripHeight = std::min (presetStripHeightPx, contentHeight);
    const auto rowHeight = contentHeight - stripHeight;
    auto area = juce::Rectangle<int> (frame.getX() + insetXPx, frame.getY() + bandsTopPx, contentWidth,
                                      contentHeight);

    auto presetStrip = area.removeFromBottom (stripHeight);
    presetLabel.setBounds (takeLeft (presetStrip, presetLabelWidth()));
    presetBox.setBounds (takeLeft (presetStrip, presetBoxWidth()));

    // Integer division: the leftover contentWidth % numBands px stays unused at the right.
    const auto columnWidth = contentWidth / numBands;
    const auto labelHeight = std::min (bandLabelHeightPx, rowHeight);

    for (size_t band = 0; band < bandSliders.size(); ++band)
    {
        auto column = takeLeft (area, columnWidth);
        // The caption takes the bottom 15 px of each column, or all of the row if it is shorter;
        // the slider fills the rest.
        bandSliders[band].setBounds (column.getX(), column.getY(), column.getWidth(),
                                     rowHeight - labelHeight);
        bandLabels[band].setBounds (column.getX(), column.getY() + rowHeight - labelHeight, column.getWidth(),
                                    labelHeight);
    }
}
