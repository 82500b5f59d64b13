/*
 * Draws a progress bar on standard error by rewriting one line in place after a carriage return.
 * Calls to update pass a time gate before anything is drawn, and finish blanks the line if a bar
 * is showing. Whether to draw at all is fixed at construction.
 */
#include "tools/render/TerminalProgress.h"

#include <cstdio>

#if JUCE_WINDOWS
#include <io.h>
#else
#include <unistd.h>

namespace render
{
#endif

namespace
{
constexpr double secondsBeforeShowing = 1.0;
constexpr double secondsBetweenDraws = 0.1;
constexpr int barWidth = 40;

double now()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}
} // namespace

TerminalProgress::TerminalProgress (bool shouldDraw)
    : enabled (shouldDraw)
    , startTime (now())
{
}

bool TerminalProgress::errorStreamIsTerminal()
{
#if JUCE_WINDOWS
    return _isatty (_fileno (stderr)) != 0;
#else
    return isatty (STDERR_FILENO) != 0;
#endif
}

void TerminalProgress::update (double fractionDone, double secondsRendered)
{
    if (! enabled)
        return;

    const auto time = now();

    // lastDrawTime starts at 0, so the first draw waits for the opening second alone. The gate can
    // also drop the last update, so the bar may end short of 100 %.
    if (time - startTime < secondsBeforeShowing || time - lastDrawTime < secondsBetweenDraws)
        return;

    lastDrawTime = time;
    draw (fractionDone, secondsRendered);
}

void TerminalProgress::draw (double fractionDone, double secondsRendered)
{
    const auto fraction = juce::jlimit (0.0, 1.0, fractionDone);
    const auto filled = juce::roundToInt (fraction * barWidth);

    const auto line = "\r[" + juce::String::repeatedString ("#", filled) +
                      juce::String::repeatedString ("-", barWidth - filled) + "] " +
                      juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) + " %  " +
                      juce::String (secondsRendered, 1) + " s rendered";

    std::fputs (line.toRawUTF8(), stderr);
    std::fflush (stderr);
    visible = true;
}

void TerminalProgress::finish()
{
    if (! visible)
        return;

    // The bar takes 61 columns plus the seconds, so 72 blanks cover a number of up to 11
    // characters.
    std::fputs (("\r" + juce::String::repeatedString (" ", barWidth + 32) + "\r").toRawUTF8(), stderr);
    std::fflush (stderr);
    visible = false;
}
} // namespace render
