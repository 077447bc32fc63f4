#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The main surface's look: LookAndFeel_V4 (dark scheme) with black value text and captions, no
    value-box outline, a dark preset box, silver three-dimensional knobs with a black pointer,
    and the palette's roles (see Palette) with the surface's rack face. Message thread.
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

    /** The knob's shadow is the palette's shadow colour at this opacity. */
    static constexpr float shadowAlpha = 0.4f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SilverLookAndFeel)
};
