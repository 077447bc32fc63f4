#include "surface/Palette.h"
#include "surface/RackDrawing.h"
#include "surface/SilverLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace palette::argb;

/** An opaque white image to draw on. */
juce::Image canvas (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics (image).fillAll (juce::Colours::white);
    return image;
}

/** True when the pixel is within `tolerance` of `argb` in every channel. */
::testing::AssertionResult near (const juce::Image& image, int x, int y, juce::uint32 argb, int tolerance = 2)
{
    const auto actual = image.getPixelAt (x, y);
    const auto expected = juce::Colour (argb);
    const auto close = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs (a - b) <= tolerance; };

    if (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen()) &&
        close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (false) << ", expected "
           << expected.toDisplayString (false);
}
} // namespace

TEST (RackFace, RailsSlotsAndGradient)
{
    constexpr int w = 400, h = 175;
    const SilverLookAndFeel lookAndFeel;
    auto image = canvas (w, h);
    {
        juce::Graphics g (image);
        rackdrawing::drawRackFace (g, w, h, lookAndFeel);
    }

    // Rails 35 px wide on both sides, and the first pixel of the face beside them.
    for (const auto x : { 0, 34, w - 35, w - 1 })
        EXPECT_TRUE (near (image, x, h / 2, rail));
    EXPECT_FALSE (near (image, 35, h / 2, rail, 20));

    // The four slots: 20 by 12 at 7 px from the outer edge and 15 px from the top and bottom.
    for (const auto x : { 17, w - 17 })
        for (const auto y : { 21, h - 21 })
            EXPECT_TRUE (near (image, x, y, black)) << x << ", " << y;

    // Just outside a slot the rail shows again.
    EXPECT_TRUE (near (image, 17, 13, rail));
    EXPECT_TRUE (near (image, 29, 21, rail));

    // The face runs from the top colour to the bottom colour.
    EXPECT_TRUE (near (image, w / 2, 0, surfaceFaceTop, 3));
    EXPECT_TRUE (near (image, w / 2, h - 1, surfaceFaceBottom, 3));
}

TEST (SilverKnob, BodyShadowAndPointer)
{
    // A 60 by 46 area: radius 19 around (30, 23).
    constexpr int w = 60, h = 46;
    constexpr float start = 1.2f * juce::MathConstants<float>::pi;
    constexpr float end = 2.8f * juce::MathConstants<float>::pi;
    constexpr float radius = 19.0f, cx = 30.0f, cy = 23.0f;

    for (const auto proportion : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (proportion);
        SilverLookAndFeel lookAndFeel;
        juce::Slider slider;
        auto image = canvas (w, h);
        {
            juce::Graphics g (image);
            lookAndFeel.drawRotarySlider (g, 0, 0, w, h, proportion, start, end, slider);
        }

        // The body starts 4 px inside the shorter side: light at its top, white just above it.
        EXPECT_TRUE (near (image, 30, 5, knobBodyTop, 12));
        EXPECT_TRUE (near (image, 30, 2, 0xffffffff));

        // The shadow shows 2 px right and 3 px down: below the body, 40 % black over white.
        EXPECT_TRUE (near (image, 32, 44, 0xff999999, 12));
        EXPECT_TRUE (near (image, 9, 23, 0xffffffff, 12)) << "no shadow to the left";

        // The pointer: black at the middle of its bar along the angle, and not at the other angles.
        for (const auto other : { 0.0f, 0.5f, 1.0f })
        {
            const auto angle = start + other * (end - start);
            const auto distance = 0.8f * radius - 2.0f;
            const auto px = juce::roundToInt (cx + distance * std::sin (angle));
            const auto py = juce::roundToInt (cy - distance * std::cos (angle));

            if (other == proportion)
                EXPECT_TRUE (near (image, px, py, black, 30));
            else
                EXPECT_FALSE (near (image, px, py, black, 60));
        }
    }
}

TEST (SilverKnob, OddWidthCentresOnAHalfPixel)
{
    // 61 by 61: radius 26 around (30.5, 30.5): the body is symmetric about x = 30.5.
    SilverLookAndFeel lookAndFeel;
    juce::Slider slider;
    auto image = canvas (61, 61);
    {
        juce::Graphics g (image);
        lookAndFeel.drawRotarySlider (g, 0, 0, 61, 61, 0.5f, 1.2f * juce::MathConstants<float>::pi,
                                      2.8f * juce::MathConstants<float>::pi, slider);
    }

    // The body's left edge lies at 30.5 - 26 = 4.5: column 3 is clear, column 4 half covered
    // (lighter than the body beside it), column 6 fully covered.
    const auto brightness = [&] (int x) { return image.getPixelAt (x, 30).getBrightness(); };
    EXPECT_TRUE (near (image, 3, 30, 0xffffffff));
    EXPECT_LT (brightness (4), 0.98f);
    EXPECT_GT (brightness (4), brightness (6) + 0.08f);
}

TEST (PanelFrame, TitleBarOutlineAndShortPanels)
{
    for (const auto height : { 100, 15 })
    {
        SCOPED_TRACE (height);
        const SilverLookAndFeel lookAndFeel;
        auto image = canvas (200, 120);
        {
            juce::Graphics g (image);
            rackdrawing::drawPanelFrame (g, 10, 10, 180, height, "INPUT", lookAndFeel);
        }

        const auto bar = std::min (20, height);

        // Black title bar, square at its lower corners (the square-off strip reaches the edge).
        EXPECT_TRUE (near (image, 15, 12, black));
        EXPECT_TRUE (near (image, 11, 10 + bar - 2, black));
        EXPECT_TRUE (near (image, 188, 10 + bar - 2, black));

        // White title text somewhere in the middle of the bar.
        bool sawWhite = false;
        for (int x = 80; x < 120; ++x)
            for (int y = 10; y < 10 + bar; ++y)
                sawWhite = sawWhite || near (image, x, y, white, 40);
        EXPECT_TRUE (sawWhite);

        if (height == 100)
        {
            // Below the bar the panel is open, with the outline down the sides.
            EXPECT_TRUE (near (image, 100, 60, 0xffffffff));
            EXPECT_TRUE (near (image, 10, 60, black, 90));
            EXPECT_TRUE (near (image, 100, 109, black, 90));
        }
    }
}
