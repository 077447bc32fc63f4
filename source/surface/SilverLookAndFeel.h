#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The main surface's look: LookAndFeel_V4 (dark scheme) with black value text, no value-box
    outline, a dark preset box, and silver three-dimensional knobs with a black pointer.
    Message thread.
*/
class SilverLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    SilverLookAndFeel();
    ~SilverLookAndFeel() override;

    /** Draws a silver knob from the given numbers only: it reads nothing from the slider, so a
        knob looks the same enabled, disabled, hovered or dragged. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

    static constexpr juce::uint32 shadowArgb = 0xff000000;
    static constexpr float shadowAlpha = 0.4f;
    static constexpr juce::uint32 bodyTopArgb = 0xfff0f0f0;
    static constexpr juce::uint32 bodyBottomArgb = 0xff909090;
    static constexpr juce::uint32 capTopArgb = 0xfff5f5f5;
    static constexpr juce::uint32 capBottomArgb = 0xff808080;
    static constexpr juce::uint32 pointerArgb = 0xff000000;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SilverLookAndFeel)
};
