// Xlib's default error handler ends the process. Without a window manager some of the atoms
// JUCE sets on a new window do not exist, so a test that puts a window on the screen installs
// this instead, as the standalone application does with a handler of its own. Kept apart from
// the tests: Xlib's macros (KeyPress, None, ...) clash with JUCE's names.
#include <X11/Xlib.h>

namespace gwtest
{
void ignoreXErrors()
{
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}
} // namespace gwtest
