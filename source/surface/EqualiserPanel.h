#pragma once

#include "surface/RackPanel.h"

#include <array>

/**
    The "10-BAND EQ" panel: ten vertical band sliders with their band names below, over a strip
    with the "PRESETS:" caption and the preset box.

    The sliders take their ranges, steps and band names from the parameter table; the preset
    box lists the presets (IDs 1 to 10) and "CUSTOM" (ID 11). What they do is the owner's
    business. The value boxes, the caption and the preset box are as wide as their longest
    text needs where the panel has the room. Message thread.
*/
class EqualiserPanel final : public RackPanel
{
public:
    static constexpr int numBands = 10;
    /** Preset box item IDs: 1 to 10 the presets, 11 "CUSTOM", 0 nothing selected. */
    static constexpr int customPresetId = 11;

    EqualiserPanel();
    ~EqualiserPanel() override;

    juce::Slider& getBandSlider (int band) noexcept { return bandSliders[static_cast<size_t> (band)]; }
    juce::ComboBox& getPresetBox() noexcept { return presetBox; }
    juce::Label& getBandLabel (int band) noexcept { return bandLabels[static_cast<size_t> (band)]; }
    juce::Label& getPresetLabel() noexcept { return presetLabel; }

    /** The narrowest frame in which every band's value and the longest preset name read whole. */
    int getMinimumWidth() const override;

    void resized() override;

private:
    /** The widths the caption and the preset box need for their longest texts. */
    int presetLabelWidth() const;
    int presetBoxWidth() const;

    std::array<juce::Slider, numBands> bandSliders;
    std::array<juce::Label, numBands> bandLabels;
    juce::Label presetLabel;
    juce::ComboBox presetBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqualiserPanel)
};
