#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace editor
{

/** A picture that seldom changes (the window's background, the scene behind the drinks), kept as
    an image at the pixel scale of the screen it is shown on and copied there, instead of being
    painted anew under every frame of the animation.

    The copy is pixel for pixel what painting gives only where the drawing maps whole units to
    whole pixels, as it does at the window scales 1, 2, 3 and so on. At any other scale the picture
    is painted directly, as it would be without the cache: what the screen shows never depends on
    the cache.

    A picture covers its whole area with opaque colour (it is kept without opacity). */
class PictureCache
{
public:
    using Painter = std::function<void (juce::Graphics&)>;

    /** Draws the picture that painter paints into the area (in the context's units): copied from
        the image, which is painted first when there is none yet or the scale or the area changed,
        or painted directly. */
    void draw (juce::Graphics& g, juce::Rectangle<int> area, const Painter& painter);

    /** Forgets the image: what the picture shows has changed. */
    void invalidate() { image = {}; }

    /** Off, every picture is painted directly, as before there was a cache: to compare the two
        and to measure what the cache saves. */
    void setEnabled (bool shouldBeEnabled);
    bool isEnabled() const noexcept { return enabled; }

    /** Whether draw() would copy the picture into this context rather than paint it. */
    bool copiesInto (const juce::Graphics& g) const;

private:
    juce::Image image;
    juce::Rectangle<int> imageArea;
    int imageScale = 0;
    bool enabled = true;
};
} // namespace editor
