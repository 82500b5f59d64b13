// A scale's and a mapping's texts as the musician hands them over, to a tuning with its name or to
// the German reason why there is none: the one reading that the plug-in's window, its saved state
// and the web page share.

#include <gtest/gtest.h>

#include "tuning/TuningFromTexts.h"

#include <cmath>
#include <string>

namespace
{

constexpr double middleC = 261.6255653; // the equal-tempered C4

std::string equalSteps (int steps, const std::string& description)
{
    std::string text = description + "\n" + std::to_string (steps) + "\n";
    for (int step = 1; step <= steps; ++step)
        text += std::to_string (1200.0 * step / steps) + "\n";
    return text;
}

// Twelve keys to the octave, A4 at 432 Hz.
const std::string a432 = "12\n0\n127\n60\n69\n432.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";

struct Case
{
    const char* what;
    std::string scale;
    std::string mapping;
    bool ok;
    std::string nameOrMessageStart;
    int key;          // with ok: a key whose frequency is checked
    double frequency; // Hz
};

class TuningFromTextsTest : public ::testing::TestWithParam<Case>
{
};

TEST_P (TuningFromTextsTest, GivesTheTuningAndItsNameOrTheReason)
{
    const auto& c = GetParam();
    const auto result = schluerf::tuningFromTexts (c.scale, c.mapping);

    ASSERT_EQ (result.ok(), c.ok) << c.what << ": " << result.error.message;
    if (! c.ok)
    {
        EXPECT_EQ (result.error.message.rfind (c.nameOrMessageStart, 0), 0u) << c.what << ": " << result.error.message;
        return;
    }

    EXPECT_EQ (result.value->name, c.nameOrMessageStart) << c.what;
    EXPECT_NEAR (1200.0 * std::log2 (result.value->tuning.frequencyOf (c.key) / c.frequency), 0.0, 0.01) << c.what;
}

INSTANTIATE_TEST_SUITE_P (
    Texts, TuningFromTextsTest,
    ::testing::Values (
        Case{ "neither text", "", "", true, "Gleichstufig", 69, 440.0 },
        Case{ "a scale, blanks around its description", equalSteps (19, "  Neunzehn gleiche Stufen  "), "", true,
              "Neunzehn gleiche Stufen", 61, middleC* std::pow (2.0, 1.0 / 19.0) },
        Case{ "a scale without a description", equalSteps (12, ""), "", true, "Eigene Skala", 69, 440.0 },
        Case{ "a mapping alone lays out twelve equal steps", "", a432, true, "Gleichstufig, eigene Tastenbelegung", 72,
              432.0 * std::pow (2.0, 3.0 / 12.0) },
        Case{ "a scale and a mapping", equalSteps (12, "Zwölf"), a432, true, "Zwölf", 69, 432.0 },
        Case{ "a broken scale", "Kaputt\n2\n100.\n", "", false, "Skala: Zeile ", 0, 0.0 },
        Case{ "a broken mapping", "", "12\n0\n", false, "Tastenbelegung: ", 0, 0.0 },
        Case{ "a mapping whose reference key is silent", "",
              "12\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\nx\n10\n11\n", false, "", 0, 0.0 }));

} // namespace
