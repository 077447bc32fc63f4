/*
 * Sets each colour role that the main surface and the settings window share on a look-and-feel. A
 * table pairs each role ID with its named ARGB value, and one loop applies the whole table. The
 * two rack-face gradient IDs are not in the table, so each caller must set them itself.
 */
#include "surface/Palette.h"

namespace palette
{
void setSharedColours (juce::LookAndFeel& laf)
{
    const std::pair<int, juce::uint32> roles[] {
        { rackRailColourId, argb::rail },           { rackSlotColourId, argb::black },
        { panelFrameColourId, argb::black },        { panelTitleTextColourId, argb::white },
        { lightPanelColourId, argb::lightPanel },   { lightPanelOutlineColourId, argb::black },
        { lightPanelTextColourId, argb::black },    { displayBackgroundColourId, argb::black },
        { displayTextColourId, argb::displayText }, { ledBackgroundColourId, argb::ledBackground },
        { ledUnlitColourId, argb::ledUnlit },       { ledGreenColourId, argb::ledGreen },
        { ledOrangeColourId, argb::ledOrange },     { ledRedColourId, argb::ledRed },
        { dividerColourId, argb::divider },         { knobShadowColourId, argb::black },
        { knobBodyTopColourId, argb::knobBodyTop }, { knobBodyBottomColourId, argb::knobBodyBottom },
        { knobCapTopColourId, argb::knobCapTop },   { knobCapBottomColourId, argb::knobCapBottom },
        { knobPointerColourId, argb::black },
    };

    // Several roles take the same named colour (black for the frame, slot, pointer and more), so
    // changing one `argb` value changes every role mapped to it.
    for (const auto& [id, colour] : roles)
        laf.setColour (id, juce::Colour (colour));
}
} // namespace palette
