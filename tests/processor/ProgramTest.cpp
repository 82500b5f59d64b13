#include <gtest/gtest.h>

#include "processor/SchluerforgelProcessor.h"

TEST (Programs, TheOneProgramIsCalledStandardAndKeepsItsName)
{
    SchluerforgelProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Standard");

    // A host that renames or switches programs changes nothing: there is only the one.
    processor.changeProgramName (0, juce::String::fromUTF8 ("Mein R\xc3\xbclpser"));
    processor.setCurrentProgram (1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Standard");

    // Asked for a program there is not, the answer has no name.
    EXPECT_EQ (processor.getProgramName (1), juce::String());
}
