#include "editor/PictureCache.h"

#include <cmath>

namespace editor
{

namespace
{
    /** The context's pixel scale when it is a whole number, else 0. */
    int wholePixelScaleOf (const juce::Graphics& g)
    {
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto whole = std::round (scale);
        return whole >= 1.0f && std::abs (scale - whole) < 1.0e-4f ? static_cast<int> (whole) : 0;
    }
} // namespace

void PictureCache::setEnabled (bool shouldBeEnabled)
{
    enabled = shouldBeEnabled;
    invalidate();
}

bool PictureCache::copiesInto (const juce::Graphics& g) const
{
    return enabled && wholePixelScaleOf (g) > 0;
}

void PictureCache::draw (juce::Graphics& g, juce::Rectangle<int> area, const Painter& painter)
{
    const auto scale = wholePixelScaleOf (g);

    if (! enabled || scale == 0 || area.isEmpty())
    {
        painter (g);
        return;
    }

    if (! image.isValid() || scale != imageScale || area != imageArea)
    {
        // Painted with the same transform as on the screen, up to a shift by whole pixels. The
        // pictures cover their whole area, so the image keeps no opacity: copying it onto the
        // screen is then a plain copy of each pixel, where an image with opacity would be
        // blended pixel by pixel.
        image = juce::Image (juce::Image::RGB, area.getWidth() * scale, area.getHeight() * scale, true,
                             juce::SoftwareImageType());
        juce::Graphics imageGraphics (image);
        imageGraphics.addTransform (
            juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled ((float) scale));
        painter (imageGraphics);

        imageArea = area;
        imageScale = scale;
    }

    // One image pixel on one screen pixel, at a whole-pixel offset: the framework copies it as it
    // is, at full opacity whatever colour the context was left with.
    juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.drawImageTransformed (
        image,
        juce::AffineTransform::scale (1.0f / (float) scale).translated ((float) area.getX(), (float) area.getY()));
}
} // namespace editor
