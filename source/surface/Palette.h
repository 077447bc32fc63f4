#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    Every colour of Vemora's own drawing, named once.

    The drawing code asks for a colour by its role, through `findColour` with one of the IDs
    below; the look-and-feels set the roles once, in their constructors, from the named colours
    in `palette::argb`. The main surface and the settings window share every role but the rack
    face's gradient. The icon, drawn without a component, takes its colours from `argb` directly.
*/
namespace palette
{
/** The colours, as 32-bit ARGB. */
namespace argb
{
constexpr juce::uint32 black = 0xff000000;
constexpr juce::uint32 white = 0xffffffff;
constexpr juce::uint32 transparent = 0x00000000;
constexpr juce::uint32 surfaceFaceTop = 0xfff5f5f5;
constexpr juce::uint32 surfaceFaceBottom = 0xffa0a0a0;
constexpr juce::uint32 settingsFaceTop = 0xffffffff;
constexpr juce::uint32 settingsFaceBottom = 0xff555555;
constexpr juce::uint32 rail = 0xff2a2a2a;
constexpr juce::uint32 lightPanel = 0xffe0e0e0;
constexpr juce::uint32 darkControl = 0xff2a2a2a;
constexpr juce::uint32 presetBox = 0xff303030;
constexpr juce::uint32 displayText = 0xff00ffcc;
constexpr juce::uint32 ledBackground = 0xff151515;
constexpr juce::uint32 ledUnlit = 0xff2a402a;
constexpr juce::uint32 ledGreen = 0xff32cd32;
constexpr juce::uint32 ledOrange = 0xffffa500;
constexpr juce::uint32 ledRed = 0xffff0000;
constexpr juce::uint32 divider = 0xffff0000;
constexpr juce::uint32 knobBodyTop = 0xfff0f0f0;
constexpr juce::uint32 knobBodyBottom = 0xff909090;
constexpr juce::uint32 knobCapTop = 0xfff5f5f5;
constexpr juce::uint32 knobCapBottom = 0xff808080;
constexpr juce::uint32 iconTop = 0xffffffff;
constexpr juce::uint32 iconBottom = 0xff888888;
constexpr juce::uint32 tooltipBackground = 0xffffffe0;
/** The silence alarm's mark: the title box and the tray icon's dot. */
constexpr juce::uint32 alarm = 0xffe00000;
/** Behind the surface while a window is being resized (JUCE's dark grey). */
constexpr juce::uint32 windowBackground = 0xff555555;
} // namespace argb

/** The roles, as colour IDs of the look-and-feel (a range JUCE's own IDs do not use). */
enum ColourIds
{
    rackFaceTopColourId = 0x2900100,
    rackFaceBottomColourId,
    rackRailColourId,
    rackSlotColourId,
    panelFrameColourId,
    panelTitleTextColourId,
    lightPanelColourId,
    lightPanelOutlineColourId,
    lightPanelTextColourId,
    displayBackgroundColourId,
    displayTextColourId,
    ledBackgroundColourId,
    ledUnlitColourId,
    ledGreenColourId,
    ledOrangeColourId,
    ledRedColourId,
    dividerColourId,
    knobShadowColourId,
    knobBodyTopColourId,
    knobBodyBottomColourId,
    knobCapTopColourId,
    knobCapBottomColourId,
    knobPointerColourId,
};

/** Sets every role both windows share on `laf`; the rack face's gradient is left to the caller. */
void setSharedColours (juce::LookAndFeel& laf);
} // namespace palette
