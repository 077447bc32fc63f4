#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The two drawing routines shared by the main surface and the settings window. Both leave the
    context's colour, fill and font changed. Message thread, inside paint. */
namespace rackdrawing
{
constexpr int railWidthPx = 35;
constexpr juce::uint32 railArgb = 0xff2a2a2a;
constexpr juce::uint32 slotArgb = 0xff000000;
constexpr juce::uint32 frameArgb = 0xff000000;
constexpr juce::uint32 titleTextArgb = 0xffffffff;
constexpr int titleBarHeightPx = 20;

/** The rack face over a whole component of width w and height h: a top-to-bottom gradient,
    dark side rails and four pill-shaped mounting slots. */
void drawRackFace (juce::Graphics& g, int width, int height, juce::Colour top, juce::Colour bottom);

/** One processing panel's frame: a black rounded outline, a black title bar (at most 20 px high,
    only its top corners rounded) and the title in white, centred, cut short without an ellipsis
    when it does not fit. */
void drawPanelFrame (juce::Graphics& g, int x, int y, int width, int height, const juce::String& title);
} // namespace rackdrawing
