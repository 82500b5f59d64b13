/*
 * Draws one image file into a square ARGB image and writes it as a PNG, in a single pass. The
 * output file is touched only after the drawing is finished, so a bad input or size leaves an
 * earlier icon alone.
 */
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

/*  Renders an SVG file into a square PNG of a given size, for the desktop icon:
        schluerforgel-icon INPUT.svg OUTPUT.png SIZE  */

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: schluerforgel-icon INPUT.svg OUTPUT.png SIZE\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    const juce::File input (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const int size = juce::String (argv[3]).getIntValue();

    const auto drawable = juce::Drawable::createFromImageFile (input);
    // A size that is not a number reads as 0 and is refused here too.
    if (drawable == nullptr || size <= 0 || size > 4096)
    {
        std::cerr << "schluerforgel-icon: cannot render " << input.getFullPathName() << " at size " << argv[3] << "\n";
        return 1;
    }

    juce::Image image (juce::Image::ARGB, size, size, true);
    {
        // The inner scope ends the drawing before the image is encoded.
        juce::Graphics g (image);
        drawable->drawWithin (g, juce::Rectangle<float> (0.0f, 0.0f, (float) size, (float) size),
                              juce::RectanglePlacement::centred, 1.0f);
    }

    // A FileOutputStream appends to an existing file, so without this the new PNG would follow the
    // old bytes.
    output.deleteFile();
    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "schluerforgel-icon: cannot write " << output.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
