#include "helpers/SurfaceHarness.h"
#include "surface/Palette.h"

#include <gtest/gtest.h>

namespace
{
enum class Led
{
    unlit,
    green,
    orange,
    red,
    other
};

Led classify (juce::Colour c)
{
    switch (c.getARGB())
    {
        case palette::argb::ledUnlit:
            return Led::unlit;
        case palette::argb::ledGreen:
            return Led::green;
        case palette::argb::ledOrange:
            return Led::orange;
        case palette::argb::ledRed:
            return Led::red;
        default:
            return Led::other;
    }
}

/** The INPUT panel's bar as drawn for a level: the colour at the middle of each segment,
    bottom first. */
std::vector<Led> renderBar (MainComponent& surface, float levelDb)
{
    constexpr int width = 10, height = 99; // the bar of a 135-px panel
    auto& meter = surface.getMeter (0);
    meter.setSize (width, height);
    meter.setLevel (levelDb);
    const auto image = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);

    EXPECT_EQ (image.getPixelAt (0, height / 2).getARGB(), palette::argb::ledBackground)
        << "background at the sides";

    std::vector<Led> segments;
    const auto s = static_cast<float> (height) / 12.0f;
    for (int i = 0; i < 12; ++i)
        segments.push_back (
            classify (image.getPixelAt (width / 2, juce::roundToInt (static_cast<float> (height) -
                                                                     (static_cast<float> (i) + 0.5f) * s))));
    return segments;
}

/** Where the bar of metered panel `panel` lies on the surface. */
juce::Rectangle<int> barBounds (MainComponent& surface, int panel)
{
    auto& meter = surface.getMeter (panel);
    return surface.getLocalArea (&meter, meter.getLocalBounds());
}

std::vector<Led> expected (int lit)
{
    std::vector<Led> segments;
    for (int i = 0; i < 12; ++i)
        segments.push_back (i >= lit ? Led::unlit : i >= 10 ? Led::red : i >= 8 ? Led::orange : Led::green);
    return segments;
}
} // namespace

TEST (Meters, LevelsLightTheirSegments)
{
    struct Case
    {
        const char* sensitivity;
        float levelDb;
        int lit;
    };
    const Case cases[] {
        { "0", -100.0f, 0 }, { "0", -55.1f, 0 }, { "0", -55.0f, 1 },  { "0", -20.0f, 8 },
        { "0", -15.0f, 9 },  { "0", -0.1f, 11 }, { "0", 0.0f, 12 },   { "0", 6.0f, 12 },
        { "6", -28.0f, 7 },  { "6", -61.0f, 1 }, { "-6", -20.0f, 6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("sensitivity ") + c.sensitivity + ", level " + juce::String (c.levelDb));
        SurfaceHarness h (settingsText ({ { "meterSensitivity", c.sensitivity } }));
        EXPECT_EQ (renderBar (*h.surface, c.levelDb), expected (c.lit));
    }
}

TEST (Meters, TheTickCopiesTheTapsAndShowsTheStatus)
{
    SurfaceHarness h;
    auto& s = *h.surface;
    EXPECT_EQ (s.getStatusLabel().getText(), "Starting...");

    // Audio through the surface's chain: full scale in, so the taps rise.
    h.chain.prepare (48000.0, 480);
    juce::AudioBuffer<float> block (2, 480);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.5f, 480);
    h.chain.process (block);

    h.tick();
    EXPECT_EQ (s.getStatusLabel().getText(), h.engine.getStatusText());
    for (int tap = 0; tap < ProcessingChain::numTaps; ++tap)
        EXPECT_EQ (s.getMeterLevels()[static_cast<size_t> (tap)], h.chain.getLevelDb (tap));

    // The EXPANDER and COMPRESSOR bars show the same level, so they look the same.
    const auto image = s.createComponentSnapshot (s.getLocalBounds(), true, 1.0f);
    const auto expander = barBounds (s, 1);
    const auto compressor = barBounds (s, 2);
    ASSERT_EQ (expander.getHeight(), compressor.getHeight());
    for (int y = 0; y < expander.getHeight(); ++y)
        ASSERT_EQ (image.getPixelAt (expander.getX() + 5, expander.getY() + y),
                   image.getPixelAt (compressor.getX() + 5, compressor.getY() + y))
            << "row " << y;

    // And the input bar is lit at -6 dBFS: ten segments.
    const auto input = barBounds (s, 0);
    EXPECT_EQ (classify (image.getPixelAt (input.getX() + 5, input.getBottom() - 3)), Led::green);
}

// Without audio the bars fall to the floor rather than stand at the last block's levels, and
// come back with the next block.
TEST (Meters, FallToTheFloorWhenNoAudioFlows)
{
    SurfaceHarness h;
    auto& s = *h.surface;

    struct Case
    {
        double rate;
        int block;
    };
    for (const auto c : { Case { 48000.0, 480 }, Case { 8000.0, 8192 } })
    {
        SCOPED_TRACE (juce::String (c.block) + " frames at " + juce::String (c.rate) + " Hz");
        h.chain.prepare (c.rate, c.block);
        juce::AudioBuffer<float> block (2, c.block);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.5f, c.block);

        const auto processAndTick = [&]
        {
            h.chain.process (block);
            h.tick();
        };

        processAndTick();
        EXPECT_GT (s.getMeterLevels()[4], -20.0f);

        // Within the hold (a long block's audio lasts a second): still the last block's level.
        const auto holdMs =
            std::max (TapFreshness::minimumHoldMs, TapFreshness::holdBlocks * 1000.0 * c.block / c.rate);
        juce::Thread::sleep (static_cast<int> (std::min (holdMs / 2.0, 100.0)));
        h.tick();
        EXPECT_GT (s.getMeterLevels()[4], -20.0f);

        juce::Thread::sleep (static_cast<int> (holdMs) + 50);
        h.tick();
        for (int tap = 0; tap < ProcessingChain::numTaps; ++tap)
            EXPECT_EQ (s.getMeterLevels()[static_cast<size_t> (tap)], ProcessingChain::tapFloorDb)
                << "tap " << tap;
        for (int panel = 0; panel < MainComponent::numMeteredPanels; ++panel)
            EXPECT_EQ (s.getMeter (panel).getLitSegments(), 0) << "panel " << panel;

        processAndTick();
        EXPECT_GT (s.getMeterLevels()[4], -20.0f);
        EXPECT_GT (s.getMeter (4).getLitSegments(), 0);
    }
}

// With 10 ms blocks and a tick every 33 ms, two blocks in three come and go between ticks: a
// loud one among them must still light the bars.
TEST (Meters, ShowTheLoudestBlockSinceTheLastTick)
{
    SurfaceHarness h;
    auto& s = *h.surface;
    h.chain.setBypass (false);
    h.chain.prepare (48000.0, 480);

    const auto blockAt = [] (float level)
    {
        juce::AudioBuffer<float> block (2, 480);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), level, 480);
        return block;
    };

    auto quiet = blockAt (0.01f);
    h.chain.process (quiet);
    h.tick();
    EXPECT_LT (s.getMeterLevels()[0], -20.0f);

    for (const auto level : { 0.01f, 0.9f, 0.01f })
    {
        auto block = blockAt (level);
        h.chain.process (block);
    }

    h.tick();
    EXPECT_NEAR (s.getMeterLevels()[0], 20.0f * std::log10 (0.9f), 0.01f)
        << "the loud block, not the last one";
    EXPECT_GT (s.getMeter (0).getLitSegments(), 10);

    // The next tick shows what came since: the quiet block again.
    h.chain.process (quiet);
    h.tick();
    EXPECT_EQ (s.getMeterLevels()[0], h.chain.getLevelDb (0));
    EXPECT_LT (s.getMeterLevels()[0], -20.0f);
}
