#include "surface/SilverLookAndFeel.h"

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
} // namespace

SilverLookAndFeel::SilverLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff000000));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff303030));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xffffffff));
}

SilverLookAndFeel::~SilverLookAndFeel() = default;

void SilverLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPosProportional, float rotaryStartAngle,
                                          float rotaryEndAngle, juce::Slider&)
{
    // Areas of 9 px or less give no positive radius: nothing to draw.
    const auto radiusPx = std::min (width / 2, height / 2) - bodyInsetPx;

    if (radiusPx <= 0)
        return;

    const auto radius = static_cast<float> (radiusPx);
    const auto cx = static_cast<float> (x) + static_cast<float> (width) * 0.5f;
    const auto cy = static_cast<float> (y) + static_cast<float> (height) * 0.5f;
    const auto rx = cx - radius;
    const auto ry = cy - radius;
    const auto diameter = 2.0f * radius;

    g.setColour (juce::Colour (shadowArgb).withAlpha (shadowAlpha));
    g.fillEllipse (rx + shadowOffsetXPx, ry + shadowOffsetYPx, diameter, diameter);

    g.setGradientFill (juce::ColourGradient (juce::Colour (bodyTopArgb), rx, ry,
                                             juce::Colour (bodyBottomArgb), rx, ry + diameter, false));
    g.fillEllipse (rx, ry, diameter, diameter);

    const auto capRadius = capShare * radius;
    g.setGradientFill (juce::ColourGradient (juce::Colour (capTopArgb), cx, cy - capRadius,
                                             juce::Colour (capBottomArgb), cx, cy + capRadius, false));
    g.fillEllipse (cx - capRadius, cy - capRadius, 2.0f * capRadius, 2.0f * capRadius);

    juce::Path pointer;
    pointer.addRectangle (-pointerWidthPx * 0.5f, pointerInsetPx - radius, pointerWidthPx,
                          pointerLengthShare * radius);
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    g.setColour (juce::Colour (pointerArgb));
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (cx, cy));
}
