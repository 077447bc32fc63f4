/*
 * Sets the main surface's knob and toggle drawing, plus the value-box font and border.
 * toggleGeometry is the one place where a toggle's font size, tick position and text start are
 * worked out. drawToggleButton, toggleFontHeight and toggleTextArea each recompute it from the
 * button's current size and text, so layout and drawing agree. toggleWidthFor predicts the width
 * needed at the usual size from the same constants. A knob is painted in four layers: shadow, body
 * gradient, cap gradient, then pointer.
 */
#include "surface/SilverLookAndFeel.h"

#include "surface/Palette.h"

namespace
{
/** Inset of the knob body from the shorter half-side of its area, in pixels. */
constexpr int bodyInsetPx = 4;
constexpr float shadowOffsetXPx = 2.0f;
constexpr float shadowOffsetYPx = 3.0f;
/** Cap radius as a share of the body radius. */
constexpr float capShare = 0.75f;
constexpr float pointerWidthPx = 3.0f;
/** The pointer starts this far inside the body's edge... */
constexpr float pointerInsetPx = 2.0f;
/** ...and is this share of the body radius long. */
constexpr float pointerLengthShare = 0.4f;

// LookAndFeel_V4's toggle: font three quarters of the height (at most 15), a tick box 1.1 times
// the font, 4 px from the left, the text 10 px right of the tick box's width, 2 px kept right.
constexpr float toggleFontShare = 0.75f;
constexpr float toggleLargestFontHeight = 15.0f;
constexpr float tickShare = 1.1f;
constexpr float usualTickLeftPx = 4.0f;
constexpr int usualTextGapPx = 10;
constexpr int textRightPx = 2;
// Where the text does not fit that way: the tick box 1 px from the edge, the text 3 px after it.
constexpr float compactTickLeftPx = 1.0f;
constexpr int compactTextGapPx = 4;
constexpr float smallestToggleFontHeight = 9.0f;
constexpr float toggleFontStep = 0.5f;

// Three quarters of the height, capped. A height of 16 gives 12, while a height of 24 gives 18,
// which is cut to 15.
float usualToggleFontHeight (int heightPx)
{
    return std::min (toggleLargestFontHeight, static_cast<float> (heightPx) * toggleFontShare);
}

struct ToggleGeometry
{
    float fontHeight, tickLeft;
    int textLeft;
};

// Tries the usual spacing at the usual font first. Otherwise it switches to the compact spacing,
// whose first pass still uses the usual font, and only then shrinks the font. At a font of 12, the
// text starts at round(13.2) + 10 = 23 with usual spacing, or round(1 + 13.2) + 4 = 18 with
// compact spacing.
ToggleGeometry toggleGeometry (const juce::ToggleButton& button)
{
    const auto text = button.getButtonText();
    const auto textFits = [&] (float fontHeight, int textLeft)
    {
        return juce::Font (fontHeight).getStringWidthFloat (text) <=
               static_cast<float> (button.getWidth() - textLeft - textRightPx);
    };

    const auto usual = usualToggleFontHeight (button.getHeight());
    const auto usualTextLeft = juce::roundToInt (usual * tickShare) + usualTextGapPx;

    if (textFits (usual, usualTextLeft))
        return { usual, usualTickLeftPx, usualTextLeft };

    auto fontHeight = usual;
    auto textLeft = 0;

    // Steps down by 0.5 and stops at the first size that fits, or at 9 or below whether the text
    // fits or not. A usual size already under 9, from a button under 12 px high, stops on the
    // first pass.
    for (;; fontHeight -= toggleFontStep)
    {
        textLeft = juce::roundToInt (compactTickLeftPx + fontHeight * tickShare) + compactTextGapPx;

        if (fontHeight <= smallestToggleFontHeight || textFits (fontHeight, textLeft))
            break;
    }

    return { fontHeight, compactTickLeftPx, textLeft };
}
} // namespace

SilverLookAndFeel::SilverLookAndFeel()
{
    palette::setSharedColours (*this);
    setColour (palette::rackFaceTopColourId, juce::Colour (palette::argb::surfaceFaceTop));
    setColour (palette::rackFaceBottomColourId, juce::Colour (palette::argb::surfaceFaceBottom));

    setColour (juce::Label::textColourId, juce::Colour (palette::argb::black));
    setColour (juce::ToggleButton::textColourId, juce::Colour (palette::argb::black));
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (palette::argb::black));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (palette::argb::transparent));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (palette::argb::presetBox));
    setColour (juce::ComboBox::textColourId, juce::Colour (palette::argb::white));
}

SilverLookAndFeel::~SilverLookAndFeel() = default;

juce::Font SilverLookAndFeel::getValueBoxFont() { return juce::Font (valueBoxFontHeight); }

juce::Label* SilverLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // Keeps the base class's label and behaviour and replaces only its font and its left and right
    // border.
    auto* box = LookAndFeel_V4::createSliderTextBox (slider);
    box->setFont (getValueBoxFont());
    box->setBorderSize (juce::BorderSize<int> (0, valueBoxBorderPx, 0, valueBoxBorderPx));
    return box;
}

float SilverLookAndFeel::toggleFontHeight (const juce::ToggleButton& button)
{
    return toggleGeometry (button).fontHeight;
}

juce::Rectangle<int> SilverLookAndFeel::toggleTextArea (const juce::ToggleButton& button)
{
    return button.getLocalBounds()
        .withTrimmedLeft (toggleGeometry (button).textLeft)
        .withTrimmedRight (textRightPx);
}

// Uses only the usual geometry: the tick box's width plus the 10 px gap, the text rounded up, and
// 2 px kept on the right. The 4 px tick offset is not added, matching how toggleGeometry measures
// the text start.
int SilverLookAndFeel::toggleWidthFor (const juce::String& text, int heightPx)
{
    const auto fontHeight = usualToggleFontHeight (heightPx);
    return juce::roundToInt (fontHeight * tickShare) + usualTextGapPx +
           static_cast<int> (std::ceil (juce::Font (fontHeight).getStringWidthFloat (text))) + textRightPx;
}

void SilverLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto geometry = toggleGeometry (button);
    const auto tickSize = geometry.fontHeight * tickShare;

    // The tick box is square and vertically centred. At a height of 20, the font is 15 and the
    // tick box 16.5, so it sits at y = 1.75.
    drawTickBox (g, button, geometry.tickLeft, (static_cast<float> (button.getHeight()) - tickSize) * 0.5f,
                 tickSize, tickSize, button.getToggleState(), button.isEnabled(),
                 shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (geometry.fontHeight);

    // Only the text is dimmed here, because drawTickBox receives the enabled state itself.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // One line, unsqueezed: the geometry above makes it fit.
    g.drawFittedText (button.getButtonText(), toggleTextArea (button), juce::Justification::centredLeft, 1,
                      1.0f);
}

void SilverLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPosProportional, float rotaryStartAngle,
                                          float rotaryEndAngle, juce::Slider&)
{
    // Areas of 9 px or less give no positive radius: nothing to draw.
    const auto radiusPx = std::min (width / 2, height / 2) - bodyInsetPx;

    // For example, a 60×60 area gives a radius of 30 - 4 = 26.
    if (radiusPx <= 0)
        return;

    const auto radius = static_cast<float> (radiusPx);
    const auto cx = static_cast<float> (x) + static_cast<float> (width) * 0.5f;
    const auto cy = static_cast<float> (y) + static_cast<float> (height) * 0.5f;
    const auto rx = cx - radius;
    const auto ry = cy - radius;
    const auto diameter = 2.0f * radius;

    // Drawn first and offset right and down, so the body covers all but a crescent toward the
    // lower right.
    g.setColour (findColour (palette::knobShadowColourId).withAlpha (shadowAlpha));
    g.fillEllipse (rx + shadowOffsetXPx, ry + shadowOffsetYPx, diameter, diameter);

    g.setGradientFill (juce::ColourGradient (findColour (palette::knobBodyTopColourId), rx, ry,
                                             findColour (palette::knobBodyBottomColourId), rx, ry + diameter,
                                             false));
    g.fillEllipse (rx, ry, diameter, diameter);

    // With a radius of 26, the cap's radius is 19.5. Its gradient runs only across the cap's own
    // height.
    const auto capRadius = capShare * radius;
    g.setGradientFill (juce::ColourGradient (findColour (palette::knobCapTopColourId), cx, cy - capRadius,
                                             findColour (palette::knobCapBottomColourId), cx, cy + capRadius,
                                             false));
    g.fillEllipse (cx - capRadius, cy - capRadius, 2.0f * capRadius, 2.0f * capRadius);

    juce::Path pointer;
    // Built in knob-centred coordinates pointing straight up, where negative y is up. With a
    // radius of 26, it spans y from -24 to -13.6.
    pointer.addRectangle (-pointerWidthPx * 0.5f, pointerInsetPx - radius, pointerWidthPx,
                          pointerLengthShare * radius);
    // Interpolates linearly between the start and end angles. The rotation is about the origin
    // before the move to the centre, so an angle of 0 leaves the pointer upright and larger angles
    // turn it clockwise.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    g.setColour (findColour (palette::knobPointerColourId));
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (cx, cy));
}
