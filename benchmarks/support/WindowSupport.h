#pragma once

// What the benchmarks of the window need besides the window itself: its bar counter, and a
// process that an X server's harmless errors do not end.

#include <dlfcn.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/BarCounter.h"

namespace benchmarksupport
{
/** The bar counter among a window's components (nullptr when it has none), found as the window
    holds it, without reaching into its members. */
inline editor::BarCounter* findBarCounter (juce::Component& window)
{
    if (auto* counter = dynamic_cast<editor::BarCounter*> (&window))
        return counter;

    for (auto* child : window.getChildren())
        if (auto* counter = findBarCounter (*child))
            return counter;

    return nullptr;
}

/** JUCE installs an Xlib error handler only in standalone applications; elsewhere Xlib's default
    handler ends the process on the first harmless error, e.g. when a bare X server without a window
    manager lacks the window-manager atoms. A benchmark's window gets the standalone behaviour: X
    errors are ignored. */
inline void ignoreXErrorsLikeAStandaloneApp()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto* setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}
} // namespace benchmarksupport
