// quorvane-e2e-close WINDOW: asks an X window to close the way a window manager does when the user
// clicks its close box (a WM_DELETE_WINDOW client message). Under Xvfb there is no window manager to
// ask, and destroying the window (xdotool windowclose) would skip the program's close handler.
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fputs("usage: quorvane-e2e-close WINDOW\n", stderr);
        return 2;
    }
    char *end = NULL;
    const Window window = (Window)strtoul(argv[1], &end, 0);
    if (!end || *end || window == 0) {
        fprintf(stderr, "quorvane-e2e-close: not a window id: %s\n", argv[1]);
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fputs("quorvane-e2e-close: cannot open the display\n", stderr);
        return 1;
    }
    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent ? 0 : 1;
}
