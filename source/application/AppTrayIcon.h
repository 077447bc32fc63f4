#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

class XEmbedTrayIcon;

/**
    The icon in the notification area: a left click shows or hides the main window, a right
    click opens a menu to show or hide it, lock or unlock the panel layout, and quit.

    It knows nothing of the surface: the application creates it with three callbacks and owns it.
    On X11 desktops the icon is a small XEmbed client of our own (JUCE's component does not dock
    there); elsewhere it is JUCE's tray component itself. Message thread only.
*/
class AppTrayIcon final : public juce::SystemTrayIconComponent, private juce::Timer
{
public:
    /** Menu item IDs. */
    enum MenuItem
    {
        toggleWindowItem = 1,
        quitItem = 2,
        toggleLockItem = 3
    };

    static constexpr const char* tooltipText = "ORVALIS Processor";
    static constexpr int iconSizePx = 32;

    AppTrayIcon (std::function<void()> onToggleWindow, std::function<bool()> isLayoutLocked,
                 std::function<void()> onToggleLock);
    ~AppTrayIcon() override;

    void mouseDown (const juce::MouseEvent& event) override;

    /** What a press does: the menu for a pop-up click, otherwise the window toggle. */
    void handlePress (bool isPopupMenuClick);

    /** The menu as it stands now (the lock entry follows the lock). */
    juce::PopupMenu createMenu() const;

    /** Runs the action of a chosen menu item; 0 (dismissed) and unknown IDs do nothing. */
    void menuItemChosen (int itemId);

    /** True when a tray host shows the icon, so that a window hidden to the tray can be brought
        back from it. On X11 that is when a tray host has docked the icon (stock GNOME, say, has
        none); elsewhere the notification area is always there. */
    bool isInTray() const noexcept;

    /** The icon: a grey-gradient rounded square with a black note, drawn on a 32-unit grid and
        scaled to `sizePx` (the tray uses 32; the desktop entry's icons are made from this too).
        With `alarm`, a red disc with a white bar fills its upper right quarter. */
    static juce::Image createIconImage (int sizePx = iconSizePx, bool alarm = false);

    /** While `alarmText` is not empty: the icon with its alarm mark, and the text as its
        tooltip; empty: the usual icon and tooltip. */
    void showAlarm (const juce::String& alarmText);

    std::function<void()> onToggleWindow;
    std::function<bool()> isLayoutLocked;
    std::function<void()> onToggleLock;

private:
    /** Keeps the menu opened from the tray open: see handlePress. */
    void keepMenuFocused();
    void timerCallback() override;

    std::unique_ptr<XEmbedTrayIcon> x11Icon;
    bool alarmShown = false;
    /** The menu's window while it is open. */
    juce::Component::SafePointer<juce::Component> openMenu;
    /** Timer ticks left in which the menu may take the focus back from elsewhere. */
    int menuFocusTicksLeft = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppTrayIcon)
};
