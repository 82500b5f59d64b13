#pragma once

#include "instrument/Parameters.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

/** The instrument's named sounds and the programs hosts list.

    A sound is a full set of parameter values under a German name that says what it sounds
    like. The programs are the instrument's defaults under the name "Standard", then the sounds in
    the order of the table, so that program 0 leaves an existing session as it was. Choosing a
    program only sets parameters: nothing of it goes into the saved state. */
namespace schluerf::FactorySounds
{
/** One sound: a value for every parameter, in the parameter's own units and in the order of
    Parameters::all. */
struct Sound
{
    const char* name; // UTF-8
    Parameters::Values values;

    std::string getName() const { return name; }

    /** The value the sound gives the parameter; the default for a parameter not in the table. */
    float valueOf (const Parameters::Info& parameter) const noexcept;
};

/** A sound from its name and exactly one value per parameter, in the order of Parameters::all:
    a row with a value missing or one too many does not compile. */
template <
    typename... Values,
    std::enable_if_t<sizeof...(Values) == Parameters::all.size() && (std::is_arithmetic_v<Values> && ...), int> = 0>
constexpr Sound row (const char* name, Values... values)
{
    return { name, { static_cast<float> (values)... } };
}

/** The name of program 0, the instrument's defaults. */
inline constexpr const char* standardName = "Standard";

/** The sounds, in the order hosts list them after the standard program. */
extern const std::array<Sound, 11> sounds;

/** The standard program and every sound. */
int getNumPrograms() noexcept;

/** The name of a program (UTF-8), or an empty text for a program there is not. */
const char* nameOfProgram (int program) noexcept;

/** The value a program gives a parameter: the default in program 0, the sound's value in the
    others. A program there is not gives the default. */
float getProgramValue (int program, const Parameters::Info& parameter) noexcept;

/** The program with a name (UTF-8), letter case aside (umlauts included); nothing for a name no
    program has. */
std::optional<int> findProgram (std::string_view name);
std::optional<int> findProgram (const char* name);
} // namespace schluerf::FactorySounds
