/*
 * Turns a dB level plus the meter sensitivity into a count of lit segments and paints the bar from
 * the bottom up. setLevel and setSensitivity both go through update, which repaints only when the
 * count changes.
 */
#include "surface/LedMeter.h"

#include "surface/Palette.h"

#include <algorithm>

namespace
{
constexpr float segmentInsetPx = 2.0f;
constexpr float segmentGapPx = 2.0f;
} // namespace

LedMeter::LedMeter()
{
    // Clicks pass through to whatever lies beneath.
    setInterceptsMouseClicks (false, false);
    // The default level of -100 dB clamps to 0 lit segments, which litSegments already holds, so
    // this call causes no repaint.
    update();
}

LedMeter::~LedMeter() = default;

int LedMeter::litSegmentsFor (float level, float sensitivity) noexcept
{
    // The result is truncated. For example, -15 dB with 0 sensitivity gives 45 / 60 = 0.75, which
    // lights 9 segments. With +6 sensitivity it gives 0.85, which lights 10.
    const auto fraction = std::clamp ((level + rangeDb + sensitivity) / rangeDb, 0.0f, 1.0f);
    return static_cast<int> (fraction * static_cast<float> (numSegments));
}

void LedMeter::setLevel (float newLevelDb)
{
    levelDb = newLevelDb;
    update();
}

void LedMeter::setSensitivity (float newSensitivityDb)
{
    sensitivityDb = newSensitivityDb;
    update();
}

void LedMeter::update()
{
    const auto lit = litSegmentsFor (levelDb, sensitivityDb);

    if (lit != litSegments)
    {
        litSegments = lit;
        repaint();
    }
}

void LedMeter::paint (juce::Graphics& g)
{
    g.setColour (findColour (palette::ledBackgroundColourId));
    g.fillRect (getLocalBounds());

    // Segment 0 is the lowest. Each segment is inset 2 px at the sides and loses half the gap
    // above and below it, so a 120-px bar draws 8-px segments 10 px apart.
    const auto segment = static_cast<float> (getHeight()) / static_cast<float> (numSegments);
    const auto bottom = static_cast<float> (getHeight());
    const auto w = static_cast<float> (getWidth());
    const auto green = findColour (palette::ledGreenColourId);
    const auto orange = findColour (palette::ledOrangeColourId);
    const auto red = findColour (palette::ledRedColourId);
    const auto unlit = findColour (palette::ledUnlitColourId);

    for (int i = 0; i < numSegments; ++i)
    {
        // Segments 0 to 7 are green, 8 and 9 orange, and 10 and 11 red.
        const auto litColour = i >= firstRedSegment ? red : i >= firstOrangeSegment ? orange : green;
        g.setColour (i < litSegments ? litColour : unlit);
        g.fillRect (juce::Rectangle<float> (
            segmentInsetPx, bottom - static_cast<float> (i + 1) * segment + segmentGapPx * 0.5f,
            w - 2.0f * segmentInsetPx, segment - segmentGapPx));
    }
}
