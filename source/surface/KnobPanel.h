#pragma once

#include "audio/Parameters.h"
#include "surface/LedMeter.h"
#include "surface/RackPanel.h"

#include <vector>

/**
    A dynamics panel: one or two knobs in columns from the left, each with its caption below,
    optionally the IN/OUT toggle under the first, and the LED bar at the right edge.

    Columns are 55 px wide where the panel has the room, narrower where it has not, but never
    under the LED bar. Where two columns side by side would cut a value or a caption, the knobs
    stand one above the other instead, smaller. getMinimumWidth is the narrowest frame that still
    shows every control whole; the surface never makes a panel narrower than that.

    Each knob takes its range, step, first-start value, unit and caption from the parameter
    table; what a knob does when turned is the owner's business (`getKnob`). Message thread.
*/
class KnobPanel final : public RackPanel
{
public:
    static constexpr int maxKnobs = 2;
    /** The knobs start this far below the frame's top edge, under the 20-px title bar. */
    static constexpr int contentTopPx = 25;
    static constexpr int knobColumnWidthPx = 55;
    static constexpr int knobHeightPx = 60;
    static constexpr int captionHeightPx = 16;
    static constexpr int bypassHeightPx = 20;
    /** The right edge of the panel is kept for its LED bar. */
    static constexpr int ledReservePx = 18;

    /** A panel titled `title` with a knob for each parameter row in `knobRows` (one or two),
        and the IN/OUT toggle under the first knob when `withBypass`. */
    KnobPanel (const juce::String& title, std::vector<parameters::Index> knobRows, bool withBypass);
    ~KnobPanel() override;

    int getNumKnobs() const noexcept { return numKnobs; }
    juce::Slider& getKnob (int index) noexcept { return knobs[static_cast<size_t> (index)]; }
    /** The IN/OUT toggle, or null when the panel has none. */
    juce::ToggleButton* getBypassButton() noexcept { return bypassButton.get(); }
    LedMeter& getMeter() noexcept { return meter; }
    const juce::Label& getCaption (int index) const noexcept { return captions[static_cast<size_t> (index)]; }

    /** The narrowest frame in which every value, caption and the IN/OUT toggle read whole. */
    int getMinimumWidth() const override;

    /** True when the knobs stand one above the other (the panel is too narrow for two columns). */
    bool isStacked() const noexcept { return stacked; }

    void resized() override;

private:
    /** Places knob `index` in a column at (left, top), `width` wide and `knobHeight` high (its
        value box included), with its caption `captionHeight` high below it. */
    void place (int index, int left, int top, int width, int knobHeight, int captionHeight);

    int numKnobs = 0;
    bool stacked = false;
    /** The width each knob's column needs for its value box and its caption. */
    std::array<int, maxKnobs> columnNeeds {};
    LedMeter meter;
    std::array<juce::Slider, maxKnobs> knobs;
    std::array<juce::Label, maxKnobs> captions;
    std::unique_ptr<juce::ToggleButton> bypassButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobPanel)
};
