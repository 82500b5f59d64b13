#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  A few graphics calls of newer JUCE releases, written with what JUCE 7.0.5 offers, so that the
    editor code reads the same on both. Each gives the result the newer call gives. */

#if JUCE_MAJOR_VERSION < 8

namespace juce
{

/** Describes a font by family name, style name and height. */
class FontOptions
{
public:
    FontOptions (const String& typefaceName, const String& typefaceStyle, float fontHeight)
        : name (typefaceName)
        , style (typefaceStyle)
        , height (fontHeight)
    {
    }

    String getName() const { return name; }
    String getStyle() const { return style; }
    float getHeight() const { return height; }

    /** The font these options describe. */
    operator Font() const { return Font (name, style, height); }

private:
    String name, style;
    float height;
};

} // namespace juce

namespace compat
{
/** The static string-width query that newer releases have on juce::GlyphArrangement. */
struct GlyphArrangement
{
    /** Width of a text on one line in a font, whitespace included. */
    static float getStringWidth (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        return glyphs.getBoundingBox (0, -1, true).getWidth();
    }
};
} // namespace compat

#else

namespace compat
{
using GlyphArrangement = juce::GlyphArrangement;
} // namespace compat

#endif

namespace compat
{
/** Parses SVG text into a drawable, as newer releases' juce::Drawable::createFromSVGString does;
    null when the text is not an SVG document. */
inline std::unique_ptr<juce::Drawable> createDrawableFromSVGString (const juce::String& svgText)
{
    if (auto xml = juce::parseXML (svgText))
        return juce::Drawable::createFromSVG (*xml);

    return nullptr;
}
} // namespace compat
