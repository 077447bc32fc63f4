#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The two drawing routines shared by the main surface and the settings window. Both take their
    colours from the look-and-feel's palette (see Palette) and leave the context's colour, fill
    and font changed. Message thread, inside paint. */
namespace rackdrawing
{
constexpr int railWidthPx = 35;
constexpr int titleBarHeightPx = 20;

/** The rack face over a whole component of width w and height h: a top-to-bottom gradient,
    dark side rails and four pill-shaped mounting slots. */
void drawRackFace (juce::Graphics& g, int width, int height, const juce::LookAndFeel& laf);

/** One processing panel's frame: a rounded outline, a title bar (at most 20 px high, only its
    top corners rounded) and the title centred on it, cut short without an ellipsis when it does
    not fit. The outline is 2 px wide, centred on the rectangle's edge: it reaches 1 px outside. */
void drawPanelFrame (juce::Graphics& g, int x, int y, int width, int height, const juce::String& title,
                     const juce::LookAndFeel& laf);
} // namespace rackdrawing
