#include <gtest/gtest.h>

#include "processor/ParameterTexts.h"
#include "processor/SchluerforgelProcessor.h"

namespace
{
struct ParameterRow
{
    const char* id;
    const char* name; // UTF-8
    bool isChoice;
    float start, end, interval, skew, defaultValue;
};

// The twelve parameters in the order a host sees them.
const ParameterRow parameterTable[] = {
    { "type", "Typ", true, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f },
    { "mode", "Spiel", true, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
    { "pressure", "Druck", false, 0.0f, 1.0f, 0.001f, 1.0f, 0.6f },
    { "length", "L\xc3\xa4nge", false, 0.2f, 8.0f, 0.01f, 0.4727066f, 2.5f },
    { "roughness", "Rauheit", false, 0.0f, 1.0f, 0.001f, 1.0f, 0.35f },
    { "fizz", "Kohlens\xc3\xa4ure", false, 0.0f, 1.0f, 0.001f, 1.0f, 0.3f },
    { "vowel", "Vokal", false, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f },
    { "opening",
      "Aufrei\xc3\x9f"
      "en",
      false, 0.0f, 1.0f, 0.001f, 1.0f, 0.4f },
    { "throat", "Kehle", false, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f },
    { "release", "Ausklang", false, 0.01f, 2.0f, 0.001f, 0.3276903f, 0.2f },
    { "cellar", "Keller", false, 0.0f, 1.0f, 0.001f, 1.0f, 0.2f },
    { "gain", "Lautst\xc3\xa4rke", false, -24.0f, 6.0f, 0.1f, 1.0f, 0.0f },
};

juce::String textFor (SchluerforgelProcessor& processor, const char* id, float plainValue, int maximumLength = 1024)
{
    auto* parameter = processor.apvts.getParameter (id);
    const auto& range = processor.apvts.getParameterRange (id);
    return parameter->getText (range.convertTo0to1 (plainValue), maximumLength);
}
} // namespace

TEST (ParameterSet, HasTwelveParametersInHostOrderWithRangesAndDefaults)
{
    SchluerforgelProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 12);

    for (int i = 0; i < 12; ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);

        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), row.id);
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_EQ (withId->getName (100), juce::String::fromUTF8 (row.name));
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
        EXPECT_EQ (withId->getLabel(), juce::String());

        EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (withId) != nullptr, row.isChoice);

        const auto& range = withId->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        EXPECT_NEAR (range.skew, row.skew, 1.0e-6f);
        EXPECT_FALSE (range.symmetricSkew);

        EXPECT_FLOAT_EQ (range.convertFrom0to1 (withId->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (row.id)->load(), row.defaultValue);
    }
}

TEST (ParameterSet, ChoiceParametersOfferTheBurpTypesAndPlayModes)
{
    SchluerforgelProcessor processor;
    auto* type = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("type"));
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("mode"));
    ASSERT_NE (type, nullptr);
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (type->choices, (juce::StringArray{ "Bierbass", "Knurrer", "Blubberer", "Hickser" }));
    EXPECT_EQ (mode->choices, (juce::StringArray{ "Halten", "Einmalig" }));
}

TEST (ParameterSet, FreshProcessorShowsTheDefaultTexts)
{
    SchluerforgelProcessor processor;
    const std::pair<const char*, const char*> expected[] = {
        { "type", "Bierbass" },  { "mode", "Halten" },    { "pressure", "60 %" },  { "length", "2.5 s" },
        { "roughness", "35 %" }, { "fizz", "30 %" },      { "vowel", "\xc3\x96" }, { "opening", "40 %" },
        { "throat", "Normal" },  { "release", "200 ms" }, { "cellar", "20 %" },    { "gain", "0.0 dB" },
    };

    for (const auto& [id, text] : expected)
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (processor.apvts.getParameter (id)->getCurrentValueAsText(), juce::String::fromUTF8 (text));
    }
}

TEST (ParameterSet, ValuesReadAsTheirTexts)
{
    using TextFunction = juce::String (*) (float, int);
    struct Case
    {
        TextFunction text;
        float value;
        const char* expected;
    };

    const Case cases[] = {
        { percentText, 0.0f, "0 %" },    { percentText, 1.0f, "100 %" },    { percentText, 0.35f, "35 %" },
        { percentText, 0.6f, "60 %" },   { lengthText, 0.2f, "200 ms" },    { lengthText, 0.99f, "990 ms" },
        { lengthText, 1.0f, "1.0 s" },   { lengthText, 2.5f, "2.5 s" },     { lengthText, 7.98f, "8.0 s" },
        { lengthText, 7.99f, "endlos" }, { lengthText, 8.0f, "endlos" },    { releaseText, 0.01f, "10 ms" },
        { releaseText, 0.2f, "200 ms" }, { releaseText, 0.999f, "999 ms" }, { releaseText, 1.0f, "1.00 s" },
        { releaseText, 1.5f, "1.50 s" }, { releaseText, 2.0f, "2.00 s" },   { throatText, -1.0f, "Eng" },
        { throatText, -0.331f, "Eng" },  { throatText, -0.33f, "Normal" },  { throatText, 0.0f, "Normal" },
        { throatText, 0.33f, "Normal" }, { throatText, 0.331f, "Weit" },    { throatText, 1.0f, "Weit" },
        { vowelText, 0.0f, "U" },        { vowelText, 0.124f, "U" },        { vowelText, 0.125f, "O" },
        { vowelText, 0.374f, "O" },      { vowelText, 0.375f, "\xc3\x96" }, { vowelText, 0.5f, "\xc3\x96" },
        { vowelText, 0.625f, "A" },      { vowelText, 0.874f, "A" },        { vowelText, 0.875f, "\xc3\x84" },
        { vowelText, 1.0f, "\xc3\x84" }, { gainText, -24.0f, "-24.0 dB" },  { gainText, -0.1f, "-0.1 dB" },
        { gainText, 0.0f, "0.0 dB" },    { gainText, 6.0f, "6.0 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value) + " -> " + juce::String::fromUTF8 (c.expected));
        EXPECT_EQ (c.text (c.value, 1024), juce::String::fromUTF8 (c.expected));
        EXPECT_EQ (c.text (c.value, 1), juce::String::fromUTF8 (c.expected)); // the length limit is ignored
    }
}

TEST (ParameterSet, HostsSeeTheParametersTexts)
{
    SchluerforgelProcessor processor;
    EXPECT_EQ (textFor (processor, "length", 8.0f), "endlos");
    EXPECT_EQ (textFor (processor, "release", 1.5f), "1.50 s");
    EXPECT_EQ (textFor (processor, "throat", 1.0f), "Weit");
    EXPECT_EQ (textFor (processor, "type", 3.0f), "Hickser");
    EXPECT_EQ (textFor (processor, "mode", 1.0f), "Einmalig");
    EXPECT_EQ (textFor (processor, "gain", -24.0f, 2), "-24.0 dB");
}

TEST (ParameterSet, SkewPutsTheCentreValueInTheMiddle)
{
    SchluerforgelProcessor processor;
    EXPECT_NEAR (processor.apvts.getParameterRange ("length").convertFrom0to1 (0.5f), 2.0f, 0.01f);
    EXPECT_NEAR (processor.apvts.getParameterRange ("release").convertFrom0to1 (0.5f), 0.25f, 0.001f);
}
