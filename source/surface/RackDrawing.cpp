/*
 * Paints the rack background and the panel frames that the surface and the settings window share,
 * taking every colour from the given look-and-feel by palette role. drawRackFace works in layers:
 * a vertical gradient over the whole area, then the two side rails over it, then four rounded
 * slots over the rails. drawPanelFrame strokes the outline first and then fills the title bar over
 * the outline's top edge, so the bar hides that part of the stroke. Neither routine restores the
 * context, so a caller that draws afterwards must set its own colour and font.
 */
#include "surface/RackDrawing.h"

#include "surface/Palette.h"

namespace
{
constexpr float slotWidthPx = 20.0f;
constexpr float slotHeightPx = 12.0f;
constexpr float slotCornerPx = 6.0f;
/** Slots sit this far from the outer edge of their rail... */
constexpr int slotEdgeInsetPx = 7;
/** ...and this far from the top or bottom edge of the component. */
constexpr int slotEndInsetPx = 15;
constexpr float frameCornerPx = 4.0f;
constexpr float frameThicknessPx = 2.0f;
/** The strip that squares off the title bar's lower corners. */
constexpr int squareOffPx = 4;
constexpr float titleFontHeight = 12.0f;
} // namespace

namespace rackdrawing
{
void drawRackFace (juce::Graphics& g, int width, int height, const juce::LookAndFeel& laf)
{
    const auto h = static_cast<float> (height);
    g.setGradientFill (juce::ColourGradient (laf.findColour (palette::rackFaceTopColourId), 0.0f, 0.0f,
                                             laf.findColour (palette::rackFaceBottomColourId), 0.0f, h,
                                             false));
    g.fillAll();

    g.setColour (laf.findColour (palette::rackRailColourId));
    g.fillRect (0, 0, railWidthPx, height);
    g.fillRect (width - railWidthPx, 0, railWidthPx, height);

    g.setColour (laf.findColour (palette::rackSlotColourId));
    const auto slotHeight = static_cast<int> (slotHeightPx);
    const auto nearX = static_cast<float> (slotEdgeInsetPx);
    // The far slot's right edge ends 7 px inside the right edge, mirroring the near slot. For a
    // width of 700: 700 - 7 - 20 = 673, so the slot spans 673 to 693 and lies within the 35 px
    // rail that starts at 665.
    const auto farX = static_cast<float> (width - slotEdgeInsetPx - static_cast<int> (slotWidthPx));
    const auto topY = static_cast<float> (slotEndInsetPx);
    // Mirrors the top inset from the bottom. For a height of 500: 500 - 15 - 12 = 473, so the
    // slot's lower edge sits at 485, which is 15 px above the bottom.
    const auto bottomY = static_cast<float> (height - slotEndInsetPx - slotHeight);

    // The outer loop picks the rail and the inner loop the end, giving four slots: one at each end
    // of each rail.
    for (const auto slotX : { nearX, farX })
        for (const auto slotY : { topY, bottomY })
            g.fillRoundedRectangle (slotX, slotY, slotWidthPx, slotHeightPx, slotCornerPx);
}

void drawPanelFrame (juce::Graphics& g, int x, int y, int width, int height, const juce::String& title,
                     const juce::LookAndFeel& laf)
{
    const auto fx = static_cast<float> (x);
    const auto fy = static_cast<float> (y);
    const auto fw = static_cast<float> (width);

    g.setColour (laf.findColour (palette::panelFrameColourId));
    g.drawRoundedRectangle (fx, fy, fw, static_cast<float> (height), frameCornerPx, frameThicknessPx);

    // Clamped so that a panel shorter than the bar gets a bar only as high as the panel itself.
    const auto titleHeight = std::min (titleBarHeightPx, height);
    // The 2 px outline is centred on the edge and reaches 1 px above y. Starting 1 px higher and
    // making the bar 1 px taller lets the fill cover that outer half too.
    g.fillRoundedRectangle (fx, fy - 1.0f, fw, static_cast<float> (titleHeight + 1), frameCornerPx);
    // Refills the bar's bottom 4 px, which equals the corner radius, as a plain rectangle. This
    // squares off the two lower corners that fillRoundedRectangle rounded.
    g.fillRect (x, y + titleHeight - squareOffPx, width, squareOffPx);

    g.setColour (laf.findColour (palette::panelTitleTextColourId));
    g.setFont (juce::Font (titleFontHeight, juce::Font::bold));
    g.drawText (title, x, y, width, titleHeight, juce::Justification::centred, false);
}
} // namespace rackdrawing
