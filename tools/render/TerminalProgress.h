#pragma once

#include <juce_core/juce_core.h>

namespace render
{

/** A one-line progress bar on the terminal's error stream. It stays hidden when the stream is
    not a terminal and for renders that finish within a second. */
class TerminalProgress
{
public:
    explicit TerminalProgress (bool shouldDraw);

    /** True when standard error is an interactive terminal. */
    static bool errorStreamIsTerminal();

    void update (double fractionDone, double secondsRendered);

    /** Removes the bar, leaving the line free for what follows. */
    void finish();

private:
    void draw (double fractionDone, double secondsRendered);

    bool enabled;
    bool visible = false;
    double startTime;
    double lastDrawTime = 0.0;
};
} // namespace render
