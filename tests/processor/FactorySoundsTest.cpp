#include <gtest/gtest.h>

#include "instrument/FactorySounds.h"
#include "processor/SoundLibrary.h"

#include <cmath>
#include <tuple>
#include <type_traits>
#include <utility>

// The factory sounds as data: each must be a set of values the instrument's parameters can hold,
// under a name that survives every road a name travels (host preset lists, LV2 preset labels,
// state file names, the renderer's command line).

namespace
{
// A sound's row takes exactly one value per parameter: one missing or one too many does not compile.
template <typename Values, typename = void>
struct IsSoundRow : std::false_type
{
};

template <typename... Values>
struct IsSoundRow<std::tuple<Values...>,
                  std::void_t<decltype (schluerf::FactorySounds::row ("", std::declval<Values>()...))>> : std::true_type
{
};

template <std::size_t... i>
constexpr bool rowOfCompiles (std::index_sequence<i...>)
{
    return IsSoundRow<std::tuple<decltype (static_cast<float> (i))...>>::value;
}

template <std::size_t numValues>
constexpr bool rowOf = rowOfCompiles (std::make_index_sequence<numValues>());

static_assert (rowOf<schluerf::Parameters::all.size()>, "a row with a value for every parameter is a sound");
static_assert (! rowOf<schluerf::Parameters::all.size() - 1>, "a row with a value missing must not compile");
static_assert (! rowOf<schluerf::Parameters::all.size() + 1>, "a row with a value too many must not compile");
static_assert (! IsSoundRow<std::tuple<float, float, float, float, float, float, float, float, float, float, float,
                                       const char*>>::value,
               "every value of a row is a number");

class FactorySound : public ::testing::TestWithParam<std::size_t>
{
protected:
    const schluerf::FactorySounds::Sound& sound() const { return schluerf::FactorySounds::sounds[GetParam()]; }
};

std::string nameOfSound (const ::testing::TestParamInfo<std::size_t>& info)
{
    // Test names allow letters and digits only.
    return "Sound" + std::to_string (info.param + 1);
}

TEST_P (FactorySound, GivesEveryParameterAValueOfItsRangeOnItsSteps)
{
    for (const auto* parameter : schluerf::Parameters::all)
    {
        SCOPED_TRACE (parameter->id);
        const auto value = sound().valueOf (*parameter);
        const auto& range = parameter->range;

        ASSERT_TRUE (std::isfinite (value)) << sound().getName();
        EXPECT_GE (value, range.start) << sound().getName();
        EXPECT_LE (value, range.end) << sound().getName();

        // A value between two steps would move when the host or a saved state hands it back.
        const auto steps = (value - range.start) / range.interval;
        EXPECT_NEAR (steps, std::round (steps), 1.0e-3f) << sound().getName() << ": " << value;
    }
}

TEST_P (FactorySound, HasANameThatSurvivesFilesPresetListsAndTheCommandLine)
{
    const auto* raw = sound().name;
    ASSERT_NE (raw, nullptr);

    const auto name = juce::String (sound().getName());
    EXPECT_TRUE (name.isNotEmpty());
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (raw, std::numeric_limits<int>::max())) << raw;
    EXPECT_EQ (name.toStdString(), std::string (raw)) << "the name changes on its way through UTF-8";

    // Installed as NAME.state and typed on a command line.
    EXPECT_EQ (name.trim(), name);
    EXPECT_EQ (juce::File::createLegalFileName (name), name);
    EXPECT_FALSE (name.containsAnyOf (" \t\r\n"));

    // The LV2 wrapper writes the name into the bundle's Turtle as it is, between double quotes.
    EXPECT_FALSE (name.containsAnyOf ("\"\\"));

    // Found under its own name, in any letter case, umlauts included: no other program has it.
    const auto program = static_cast<int> (GetParam()) + 1;
    EXPECT_EQ (processor::SoundLibrary::findProgram (name), program);
    EXPECT_EQ (processor::SoundLibrary::findProgram (name.toUpperCase().replaceCharacters (
                   juce::String::fromUTF8 ("äöü"), juce::String::fromUTF8 ("ÄÖÜ"))),
               program);
}

INSTANTIATE_TEST_SUITE_P (Table, FactorySound,
                          ::testing::Range (std::size_t{ 0 }, schluerf::FactorySounds::sounds.size()), nameOfSound);

//==============================================================================
TEST (FactorySounds, EveryProgramDiffersFromEveryOtherInSeveralParameters)
{
    // Two programs that differ in a knob or two are one sound twice in a host's list.
    constexpr int fewestDifferences = 3;
    const auto numPrograms = schluerf::FactorySounds::getNumPrograms();

    for (int a = 0; a < numPrograms; ++a)
    {
        for (int b = a + 1; b < numPrograms; ++b)
        {
            int differences = 0;

            for (const auto* parameter : schluerf::Parameters::all)
                if (schluerf::FactorySounds::getProgramValue (a, *parameter) !=
                    schluerf::FactorySounds::getProgramValue (b, *parameter))
                    ++differences;

            EXPECT_GE (differences, fewestDifferences) << processor::SoundLibrary::getProgramName (a) << " and "
                                                       << processor::SoundLibrary::getProgramName (b);
        }
    }
}

TEST (FactorySounds, ProgramsOutsideTheListHaveNoNameAndUnknownNamesNoProgram)
{
    for (const int program : { -1, schluerf::FactorySounds::getNumPrograms(), 1000 })
        EXPECT_EQ (processor::SoundLibrary::getProgramName (program), juce::String()) << program;

    for (const auto* unknown : { "", " ", "Wasserfall", "Standard2" })
        EXPECT_FALSE (processor::SoundLibrary::findProgram (unknown).has_value()) << unknown;
}
} // namespace
