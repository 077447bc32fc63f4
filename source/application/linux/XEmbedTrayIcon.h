#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/**
    A notification-area icon for X11 desktops, as a plain XEmbed tray client.

    JUCE's own tray component gives its icon window a 32-bit ARGB visual, which common tray hosts
    refuse to embed. This one uses a 24-bit visual, announces itself with _XEMBED_INFO, asks the
    tray manager of the screen to dock it (and again whenever a new tray manager appears), draws
    the icon over the tray's own background, reports button presses, and shows its tooltip in a
    small popup while the pointer rests on it.

    It uses an X connection of its own, served on the message thread through JUCE's event loop.
    Message thread only.
*/
class XEmbedTrayIcon final
{
public:
    /** Called on a button press: true for the right button (the menu), false for the left. */
    using PressCallback = std::function<void (bool isPopupMenuClick)>;

    XEmbedTrayIcon (const juce::Image& icon, const juce::String& tooltip, PressCallback onPress);
    ~XEmbedTrayIcon();

    /** True while a tray host holds the icon (its window has been docked into the host's). */
    bool isDocked() const noexcept;

    /** Shows another icon (drawn at once) and tooltip (from the next time it comes up, or now
        while it is up). */
    void setIcon (const juce::Image& icon);
    void setTooltip (const juce::String& tooltip);

    /** The name of the icon's X window ("Vemora tray"), for finding it from outside. */
    static constexpr const char* windowName = "Vemora tray";

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (XEmbedTrayIcon)
};
