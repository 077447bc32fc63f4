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

    g.setColour (findColour (palette::knobShadowColourId).withAlpha (shadowAlpha));
    g.fillEllipse (rx + shadowOffsetXPx, ry + shadowOffsetYPx, diameter, diameter);

    g.setGradientFill (juce::ColourGradient (findColour (palette::knobBodyTopColourId), rx, ry,
                                             findColour (palette::knobBodyBottomColourId), rx, ry + diameter,
                                             false));
    g.fillEllipse (rx, ry, diameter, diameter);

    const auto capRadius = capShare * radius;
    g.setGradientFill (juce::ColourGradient (findColour (palette::knobCapTopColourId), cx, cy - capRadius,
                                             findColour (palette::knobCapBottomColourId), cx, cy + capRadius,
                                             false));
    g.fillEllipse (cx - capRadius, cy - capRadius, 2.0f * capRadius, 2.0f * capRadius);

    juce::Path pointer;
    pointer.addRectangle (-pointerWidthPx * 0.5f, pointerInsetPx - radius, pointerWidthPx,
                          pointerLengthShare * radius);
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    g.setColour (findColour (palette::knobPointerColourId));
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (cx, cy));
}
