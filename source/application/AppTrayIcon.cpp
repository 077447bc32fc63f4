#include "application/AppTrayIcon.h"

#include "surface/Palette.h"

#if JUCE_LINUX
#include "application/linux/XEmbedTrayIcon.h"
#else
// Only X11 desktops need an icon of our own; elsewhere the pointer stays empty.
class XEmbedTrayIcon
{
};
#endif

namespace
{
constexpr float iconCornerPx = 4.0f;
constexpr int menuFocusIntervalMs = 10;
constexpr int menuFocusTicks = 40;
} // namespace

AppTrayIcon::AppTrayIcon (std::function<void()> toggleWindow, std::function<bool()> layoutLocked,
                          std::function<void()> toggleLock)
    : onToggleWindow (std::move (toggleWindow)), isLayoutLocked (std::move (layoutLocked)),
      onToggleLock (std::move (toggleLock))
{
    const auto image = createIconImage();

#if JUCE_LINUX
    x11Icon =
        std::make_unique<XEmbedTrayIcon> (image, tooltipText, [this] (bool popup) { handlePress (popup); });
#else
    setIconImage (image, {});
    setIconTooltip (tooltipText);
#endif
}

AppTrayIcon::~AppTrayIcon() = default;

void AppTrayIcon::showAlarm (const juce::String& alarmText)
{
    const auto alarm = alarmText.isNotEmpty();
    const auto tooltip = alarm ? alarmText : juce::String (tooltipText);

    if (alarm != alarmShown)
    {
        alarmShown = alarm;
        const auto image = createIconImage (iconSizePx, alarm);

#if JUCE_LINUX
        x11Icon->setIcon (image);
#else
        setIconImage (image, {});
#endif
    }

#if JUCE_LINUX
    x11Icon->setTooltip (tooltip);
#else
    setIconTooltip (tooltip);
#endif
}

juce::Image AppTrayIcon::createIconImage (int sizePx, bool alarm)
{
    juce::Image image (juce::Image::ARGB, sizePx, sizePx, true);
    juce::Graphics g (image);
    const auto size = static_cast<float> (iconSizePx);
    g.addTransform (juce::AffineTransform::scale (static_cast<float> (sizePx) / size));

    g.setGradientFill (juce::ColourGradient (juce::Colour (palette::argb::iconTop), 0.0f, 0.0f,
                                             juce::Colour (palette::argb::iconBottom), 0.0f, size, false));
    g.fillRoundedRectangle (0.0f, 0.0f, size, size, iconCornerPx);

    // A note: head, stem and flag.
    juce::Path note;
    note.addEllipse (8.0f, 18.0f, 8.0f, 6.0f);
    note.addRectangle (14.0f, 8.0f, 2.0f, 14.0f);
    note.addTriangle (14.0f, 8.0f, 24.0f, 12.0f, 16.0f, 12.0f);
    g.setColour (juce::Colour (palette::argb::black));
    g.fillPath (note);

    if (alarm)
    {
        // Seen across the room: a red disc with a white bar over the corner.
        g.setColour (juce::Colour (palette::argb::alarm));
        g.fillEllipse (16.0f, 0.0f, 16.0f, 16.0f);
        g.setColour (juce::Colour (palette::argb::white));
        g.fillRect (19.0f, 6.5f, 10.0f, 3.0f);
    }

    return image;
}

void AppTrayIcon::mouseDown (const juce::MouseEvent& event) { handlePress (event.mods.isPopupMenu()); }

void AppTrayIcon::handlePress (bool isPopupMenuClick)
{
    if (! isPopupMenuClick)
    {
        if (onToggleWindow)
            onToggleWindow();

        return;
    }

    juce::Component::SafePointer<AppTrayIcon> self (this);
    createMenu().showMenuAsync (juce::PopupMenu::Options(),
                                [self] (int itemId)
                                {
                                    if (self != nullptr)
                                        self->menuItemChosen (itemId);
                                });

#if JUCE_LINUX
    // The click came through our own X connection, so JUCE does not count the application as
    // active, and an open menu closes itself as soon as it finds the application inactive.
    // Give the menu's window the focus: it may not be on screen yet, so keep at it for the
    // menu's first moments.
    openMenu = juce::Component::getCurrentlyModalComponent();
    menuFocusTicksLeft = menuFocusTicks;
    keepMenuFocused();
    startTimer (menuFocusIntervalMs);
#endif
}

bool AppTrayIcon::isInTray() const noexcept
{
#if JUCE_LINUX
    return x11Icon != nullptr && x11Icon->isDocked();
#else
    return true;
#endif
}

void AppTrayIcon::keepMenuFocused()
{
#if JUCE_LINUX
    auto* menuWindow = openMenu.getComponent();

    if (menuWindow == nullptr)
    {
        stopTimer();
        return;
    }

    if (juce::Process::isForegroundProcess())
        return;

    // In the menu's first moments, take the focus for it: the operator has just clicked our
    // icon. Later, a focus elsewhere is the operator's doing, and the menu closes as usual.
    if (menuFocusTicksLeft > 0)
        menuWindow->toFront (true);
#endif
}

void AppTrayIcon::timerCallback()
{
    if (menuFocusTicksLeft > 0)
        --menuFocusTicksLeft;

    keepMenuFocused();
}

juce::PopupMenu AppTrayIcon::createMenu() const
{
    const auto locked = isLayoutLocked ? isLayoutLocked() : false;

    juce::PopupMenu menu;
    menu.addItem (toggleWindowItem, "Otevrit / Skryt aplikaci");
    menu.addSeparator();
    menu.addItem (toggleLockItem, locked ? "Odemknout rozvrzeni" : "Uzamknout rozvrzeni");
    menu.addSeparator();
    menu.addItem (quitItem, "Ukoncit (Quit)");
    return menu;
}

void AppTrayIcon::menuItemChosen (int itemId)
{
    switch (itemId)
    {
        case toggleWindowItem:
            if (onToggleWindow)
                onToggleWindow();
            break;

        case toggleLockItem:
            if (onToggleLock)
                onToggleLock();
            break;

        case quitItem:
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
            break;

        default:
            break;
    }
}
