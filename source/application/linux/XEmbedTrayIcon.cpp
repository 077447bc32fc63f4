#include "application/linux/XEmbedTrayIcon.h"

#include "surface/Palette.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/socket.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
// The freedesktop system tray protocol and XEmbed.
constexpr long systemTrayRequestDock = 0;
constexpr long xembedVersion = 0;
constexpr long xembedMapped = 1;
constexpr int defaultIconSizePx = 24;
constexpr int tooltipDelayMs = 600;
constexpr int drainIntervalMs = 50;
constexpr int tooltipOffsetPx = 16;
constexpr float tooltipFontHeight = 14.0f;
constexpr int tooltipPaddingPx = 6;

/** The tooltip: a small borderless window that shows one line of text and ignores the mouse. */
class TooltipPopup final : public juce::Component
{
public:
    explicit TooltipPopup (const juce::String& textToShow) : text (textToShow)
    {
        const auto font = juce::Font (tooltipFontHeight);
        setSize (font.getStringWidth (text) + 2 * tooltipPaddingPx,
                 juce::roundToInt (font.getHeight()) + 2 * tooltipPaddingPx);
        setAlwaysOnTop (true);
        setInterceptsMouseClicks (false, false);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (palette::argb::tooltipBackground));
        g.setColour (juce::Colour (palette::argb::black));
        g.drawRect (getLocalBounds());
        g.setFont (tooltipFontHeight);
        g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
    }

private:
    juce::String text;
};
} // namespace

struct XEmbedTrayIcon::Impl final : private juce::Timer
{
    Impl (const juce::Image& iconToShow, const juce::String& tooltipText, PressCallback pressCallback)
        : icon (iconToShow.convertedToFormat (juce::Image::ARGB)), tooltip (tooltipText),
          onPress (std::move (pressCallback))
    {
        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        const auto screen = DefaultScreen (display);
        root = RootWindow (display, screen);
        trayAtom = XInternAtom (display, ("_NET_SYSTEM_TRAY_S" + juce::String (screen)).toRawUTF8(), False);
        opcodeAtom = XInternAtom (display, "_NET_SYSTEM_TRAY_OPCODE", False);
        managerAtom = XInternAtom (display, "MANAGER", False);
        xembedInfoAtom = XInternAtom (display, "_XEMBED_INFO", False);

        // A 24-bit visual: tray hosts embed these, unlike 32-bit ARGB windows.
        XVisualInfo visualInfo {};
        if (! XMatchVisualInfo (display, screen, 24, TrueColor, &visualInfo))
        {
            visualInfo.visual = DefaultVisual (display, screen);
            visualInfo.depth = DefaultDepth (display, screen);
        }

        visual = visualInfo.visual;
        depth = visualInfo.depth;

        XSetWindowAttributes attributes {};
        attributes.colormap = XCreateColormap (display, root, visual, AllocNone);
        attributes.background_pixmap = ParentRelative;
        attributes.border_pixel = 0;
        attributes.event_mask =
            ExposureMask | ButtonPressMask | EnterWindowMask | LeaveWindowMask | StructureNotifyMask;
        colormap = attributes.colormap;

        window =
            XCreateWindow (display, root, 0, 0, defaultIconSizePx, defaultIconSizePx, 0, depth, InputOutput,
                           visual, CWColormap | CWBackPixmap | CWBorderPixel | CWEventMask, &attributes);
        XStoreName (display, window, windowName);

        // Tray hosts size their slot from these hints.
        XSizeHints sizeHints {};
        sizeHints.flags = PSize | PMinSize | PBaseSize;
        sizeHints.width = sizeHints.min_width = sizeHints.base_width = defaultIconSizePx;
        sizeHints.height = sizeHints.min_height = sizeHints.base_height = defaultIconSizePx;
        XSetWMNormalHints (display, window, &sizeHints);

        XClassHint classHint { const_cast<char*> ("vemora"), const_cast<char*> ("Vemora") };
        XSetClassHint (display, window, &classHint);

        const long info[] { xembedVersion, xembedMapped };
        XChangeProperty (display, window, xembedInfoAtom, xembedInfoAtom, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (info), 2);

        // Hear of tray managers that start later (or restart): they announce themselves on the
        // root window.
        XSelectInput (display, root, StructureNotifyMask);

        requestDock();
        XFlush (display);

        juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display),
                                                  [this] (int) { handleEvents(); });
    }

    ~Impl() override
    {
        stopTimer();
        tooltipPopup.reset();

        if (display == nullptr)
            return;

        juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
        XDestroyWindow (display, window);
        XFreeColormap (display, colormap);
        XCloseDisplay (display);
    }

    void requestDock()
    {
        const auto manager = XGetSelectionOwner (display, trayAtom);

        if (manager == None)
            return;

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = manager;
        event.xclient.message_type = opcodeAtom;
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = systemTrayRequestDock;
        event.xclient.data.l[2] = static_cast<long> (window);
        XSendEvent (display, manager, False, NoEventMask, &event);
    }

    void handleEvents()
    {
        if (display == nullptr)
            return;

        while (XPending (display) > 0)
        {
            XEvent event {};
            XNextEvent (display, &event);

            switch (event.type)
            {
                case Expose:
                    if (event.xexpose.count == 0)
                        draw();
                    break;

                case ReparentNotify:
                    // The host's socket window takes the icon in; when the host goes away the
                    // icon returns to the root window.
                    if (event.xreparent.window == window)
                        docked = event.xreparent.parent != root;
                    break;

                case ConfigureNotify:
                    if (event.xconfigure.window == window)
                    {
                        width = event.xconfigure.width;
                        height = event.xconfigure.height;
                        draw();
                    }
                    break;

                case ClientMessage:
                    if (event.xclient.message_type == managerAtom &&
                        static_cast<Atom> (event.xclient.data.l[1]) == trayAtom)
                        requestDock();
                    break;

                case EnterNotify:
                    // Only the pointer coming in: not the crossings that a click's own pointer
                    // grab makes, which would bring the tooltip up over the menu just opened.
                    if (event.xcrossing.mode == NotifyNormal)
                        startTimer (tooltipDelayMs);
                    break;

                case LeaveNotify:
                    hideTooltip();
                    break;

                case ButtonPress:
                    hideTooltip();

                    if (onPress != nullptr &&
                        (event.xbutton.button == Button1 || event.xbutton.button == Button3))
                    {
                        // JUCE's view of its windows' focus is up to date before the press
                        // acts on it (see handleJuceEvents)...
                        handleJuceEvents();
                        onPress (event.xbutton.button == Button3);
                        // ...and after: what the press did to JUCE's windows (hiding the main
                        // window, say) waits in JUCE's X output buffer until the round trip
                        // flushes it, and the focus change it makes is handled at once.
                        handleJuceEvents();
                    }
                    break;

                default:
                    break;
            }
        }

        XFlush (display);
    }

    /** Has JUCE handle, now, every event the X server has sent it so far.

        JUCE's event loop reads its X connection when the connection's socket has data. A round
        trip on that connection (a pointer query, say: JUCE's own tooltip and menu timers make
        them, and so do we below) reads whatever the server sent meanwhile into Xlib's queue, and
        the socket then has nothing to say: those events wait until the next one arrives. The
        main window's focus-out when it was hidden is such an event; read only when the tray
        menu opens, it marks the application inactive, and the menu closes itself at once. So:
        a round trip (after which everything the server sent before it is in the queue), then
        JUCE's own handler for its connection. */
    void handleJuceEvents()
    {
        juce::Desktop::getMousePosition();

        if (const auto fd = findJuceConnection(); fd >= 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    }

    /** JUCE's X connection among the event loop's descriptors: the socket connected to the
        same X server socket as ours. -1 when there is none. */
    int findJuceConnection() const
    {
        const auto ours = ConnectionNumber (display);
        sockaddr_storage ourPeer {};
        socklen_t ourLength = sizeof (ourPeer);

        if (getpeername (ours, reinterpret_cast<sockaddr*> (&ourPeer), &ourLength) != 0)
            return -1;

        for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        {
            sockaddr_storage peer {};
            socklen_t length = sizeof (peer);

            if (fd != ours && getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &length) == 0 &&
                length == ourLength && std::memcmp (&peer, &ourPeer, length) == 0)
                return fd;
        }

        return -1;
    }

    /** Draws the icon scaled to the window, over the tray's background where it is transparent. */
    void draw()
    {
        if (width <= 0 || height <= 0)
            return;

        const auto scaled = icon.rescaled (width, height, juce::Graphics::highResamplingQuality);
        const juce::Image::BitmapData pixels (scaled, juce::Image::BitmapData::readOnly);

        auto* image =
            XCreateImage (display, visual, static_cast<unsigned int> (depth), ZPixmap, 0, nullptr,
                          static_cast<unsigned int> (width), static_cast<unsigned int> (height), 32, 0);
        image->data =
            static_cast<char*> (std::calloc (static_cast<size_t> (image->bytes_per_line * height), 1));

        // A one-bit mask of the opaque pixels keeps the tray's background in the corners.
        const auto maskStride = (width + 7) / 8;
        std::vector<char> maskBits (static_cast<size_t> (maskStride * height), 0);

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const auto c = pixels.getPixelColour (x, y);
                const auto opaque = c.getAlpha() > 127;
                const auto rgb = c.withAlpha (1.0f);
                XPutPixel (image, x, y,
                           (static_cast<unsigned long> (rgb.getRed()) << 16) |
                               (static_cast<unsigned long> (rgb.getGreen()) << 8) | rgb.getBlue());

                if (opaque)
                    maskBits[static_cast<size_t> (y * maskStride + x / 8)] |=
                        static_cast<char> (1 << (x % 8));
            }
        }

        const auto mask =
            XCreateBitmapFromData (display, window, maskBits.data(), static_cast<unsigned int> (width),
                                   static_cast<unsigned int> (height));
        auto* gc = XCreateGC (display, window, 0, nullptr);
        XClearWindow (display, window);
        XSetClipMask (display, gc, mask);
        XPutImage (display, window, gc, image, 0, 0, 0, 0, static_cast<unsigned int> (width),
                   static_cast<unsigned int> (height));
        XFreeGC (display, gc);
        XFreePixmap (display, mask);
        XDestroyImage (image); // frees the pixel data too
        XFlush (display);
    }

    void timerCallback() override
    {
        stopTimer();

        // No tooltip over the open menu (or any other modal window of ours).
        if (juce::Component::getCurrentlyModalComponent() != nullptr)
            return;

        tooltipPopup = std::make_unique<TooltipPopup> (tooltip);
        // Below the pointer, kept on the screen: trays sit at a screen edge.
        const auto mouse = juce::Desktop::getMousePosition();
        const auto area = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (mouse)->userArea;
        auto bounds = tooltipPopup->getBounds().withPosition (mouse.translated (0, tooltipOffsetPx));

        if (bounds.getBottom() > area.getBottom())
            bounds.setY (mouse.y - tooltipOffsetPx - bounds.getHeight());

        tooltipPopup->setBounds (bounds.constrainedWithin (area));
        tooltipPopup->addToDesktop (juce::ComponentPeer::windowIsTemporary |
                                    juce::ComponentPeer::windowIgnoresMouseClicks);
        tooltipPopup->setVisible (true);
    }

    void hideTooltip()
    {
        stopTimer();
        tooltipPopup.reset();
    }

    juce::Image icon;
    juce::String tooltip;
    PressCallback onPress;

    Display* display = nullptr;
    Window root = 0, window = 0;
    Colormap colormap = 0;
    Visual* visual = nullptr;
    int depth = 0;
    Atom trayAtom = 0, opcodeAtom = 0, managerAtom = 0, xembedInfoAtom = 0;
    int width = defaultIconSizePx, height = defaultIconSizePx;
    bool docked = false;
    std::unique_ptr<TooltipPopup> tooltipPopup;
};

XEmbedTrayIcon::XEmbedTrayIcon (const juce::Image& icon, const juce::String& tooltip, PressCallback onPress)
    : impl (std::make_unique<Impl> (icon, tooltip, std::move (onPress)))
{
}

XEmbedTrayIcon::~XEmbedTrayIcon() = default;

bool XEmbedTrayIcon::isDocked() const noexcept { return impl->docked; }

void XEmbedTrayIcon::setIcon (const juce::Image& icon)
{
    impl->icon = icon.convertedToFormat (juce::Image::ARGB);

    if (impl->display != nullptr && impl->window != 0)
        impl->draw();
}

void XEmbedTrayIcon::setTooltip (const juce::String& tooltip)
{
    if (tooltip == impl->tooltip)
        return;

    impl->tooltip = tooltip;

    if (impl->tooltipPopup != nullptr)
    {
        impl->hideTooltip();
        impl->timerCallback();
    }
}
