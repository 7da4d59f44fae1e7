/* A small X client for the key-output tests: opens a window, takes the
 * keyboard focus and prints one line per key event it receives, then "ready"
 * once it has the focus:
 *     press 65 0x20 20
 *     release 65 0x20 20
 * i.e. the event, the keycode, the keysym at the key's first level and the
 * bytes XLookupString gives (hexadecimal; "-" for none). The keymap is
 * refreshed on every mapping change, as a well-behaved client does. Runs until
 * killed; stdout is flushed after every line. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "xkeylog: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 200, 100, 0,
                                        BlackPixel(display, screen), WhitePixel(display, screen));
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask);
    XMapRaised(display, window);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
            case MapNotify:
                XSetInputFocus(display, window, RevertToParent, CurrentTime);
                break;
            case FocusIn:
                printf("ready\n");
                break;
            case FocusOut:
                printf("focus lost\n");
                break;
            case MappingNotify:
                XRefreshKeyboardMapping(&event.xmapping);
                break;
            case KeyPress:
            case KeyRelease: {
                char text[32];
                KeySym ignored;
                const int length = XLookupString(&event.xkey, text, sizeof text, &ignored, NULL);
                printf("%s %u 0x%lx ", event.type == KeyPress ? "press" : "release", event.xkey.keycode,
                       (unsigned long)XLookupKeysym(&event.xkey, 0));
                for (int i = 0; i < length; ++i) printf("%02x", (unsigned char)text[i]);
                printf("%s\n", length > 0 ? "" : "-");
                break;
            }
            default:
                break;
        }
        fflush(stdout);
    }
}
