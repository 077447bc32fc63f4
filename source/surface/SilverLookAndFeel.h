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

    /** The value box under a knob or band slider: black text with no outline (the surface's
        colours), in a font that fits the 14-px box, with a one-pixel border so that the
        longest value reads whole. */
    juce::Label* createSliderTextBox (juce::Slider& slider) override;

    /** As LookAndFeel_V4 draws it, except that the text never wraps or squeezes: where it does
        not fit beside the tick box at the usual size, the tick box moves closer to the edge and
        the font shrinks until it fits (see toggleFontHeight). */
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    /** The font of the value boxes. */
    static juce::Font getValueBoxFont();
    static constexpr float valueBoxFontHeight = 12.0f;
    static constexpr int valueBoxBorderPx = 1;

    /** The font height a toggle's text is drawn at: LookAndFeel_V4's (three quarters of the
        button's height, at most 15), or less where the text would not fit, down to 9. */
    static float toggleFontHeight (const juce::ToggleButton& button);
    /** Where a toggle's text is drawn, right of its tick box. */
    static juce::Rectangle<int> toggleTextArea (const juce::ToggleButton& button);
    /** The width a toggle needs to show `text` whole at LookAndFeel_V4's size and spacing, for
        a button `heightPx` high. */
    static int toggleWidthFor (const juce::String& text, int heightPx);

    /** The knob's shadow is the palette's shadow colour at this opacity. */
    static constexpr float shadowAlpha = 0.4f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SilverLookAndFeel)
};
