// Closes a top-level window the way a window manager does when its close button is pressed (a
// WM_DELETE_WINDOW message), for tests that run on a bare X server.
//
//   close-window prepare       makes the window-manager atoms known, as a window manager does
//                              on start; run it before the application opens its window
//   close-window <window id>   asks the window to close
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: close-window prepare | <window id>\n";
        return 2;
    }

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::cerr << "no display\n";
        return 1;
    }

    // Applications only offer the close protocol when these atoms already exist.
    const Atom protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);

    Status sent = 1;
    if (std::strcmp (argv[1], "prepare") != 0)
    {
        const auto window = static_cast<Window> (std::strtoul (argv[1], nullptr, 0));

        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long> (deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        sent = XSendEvent (display, window, False, NoEventMask, &event);
    }

    XSync (display, False);
    XCloseDisplay (display);
    return sent != 0 ? 0 : 1;
}
