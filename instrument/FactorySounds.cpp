#include "instrument/FactorySounds.h"

#include "instrument/PlainText.h"

namespace schluerf::FactorySounds
{
namespace
{
    constexpr float typeOf (schluerf::Type burpType)
    {
        return static_cast<float> (burpType);
    }

    constexpr float bierbass = typeOf (schluerf::Type::Bierbass);
    constexpr float knurrer = typeOf (schluerf::Type::Knurrer);
    constexpr float blubberer = typeOf (schluerf::Type::Blubberer);
    constexpr float hickser = typeOf (schluerf::Type::Hickser);

    // The entries of the play mode.
    constexpr float held = 0.0f;
    constexpr float oneShot = 1.0f;

    // The knob's right end: a held note never runs out of air.
    constexpr float endless = schluerf::kEndlessLength;

    // The vowel knob's mouth shapes.
    constexpr float vowelU = Parameters::vowels[0].position;
    constexpr float vowelO = Parameters::vowels[1].position;
    constexpr float vowelOe = Parameters::vowels[2].position;
    constexpr float vowelA = Parameters::vowels[3].position;
    constexpr float vowelAe = Parameters::vowels[4].position;
} // namespace

// Every sound is one row: its name, then a value for each parameter in the order hosts list them:
// type, mode, pressure, length, roughness, fizz, vowel, opening, throat, release, cellar, gain.
// A row with a value missing or one too many does not compile.
const std::array<Sound, 11> sounds = { {
    // The classic across a long table: a full, round "O" from a wide throat, pushed hard enough to
    // rattle, with the hall answering. Lower and darker than the standard sound, and longer.
    row ("Bierhalle", bierbass, held, 0.85f, 3.5f, 0.5f, 0.15f, vowelO, 0.6f, 0.8f, 0.6f, 0.55f, -2.0f),

    // After the last litre: one touch lets out four seconds at full pressure, growling, the mouth
    // tearing open from "A" to "Ä". Every key plays it to the end; turned down, as its overlapping
    // notes would otherwise sit in the output's soft clip.
    row ("Maßkrug", knurrer, oneShot, 1.0f, 4.0f, 0.6f, 0.2f, vowelA, 0.9f, 0.3f, 0.4f, 0.3f, -5.0f),

    // A grumbling growl with the rolled R all the way up: held like an organ, dark "O".
    row ("Knurrhahn", knurrer, held, 0.75f, 2.0f, 0.9f, 0.05f, vowelO, 0.3f, 0.4f, 0.25f, 0.25f, 0.0f),

    // A brassy staccato for fast tunes: full pressure scoops every note up from below, the mouth
    // opens from "A" to "Ä", and a short length cuts it off whatever the key does.
    row ("Rülpstrompete", bierbass, oneShot, 1.0f, 0.45f, 0.2f, 0.0f, vowelA, 0.5f, -0.3f, 0.05f, 0.1f, -3.0f),

    // The baby's burp after the bottle: a quarter second from the narrowest throat, soft, a
    // little wet, and gone. Lifted in level, as it is so small.
    row ("Bäuerchen", bierbass, oneShot, 0.25f, 0.25f, 0.1f, 0.4f, vowelOe, 0.3f, -1.0f, 0.03f, 0.0f, 3.0f),

    // Kept in, with the mouth shut: a dark, dry "U" at little pressure, the darkest of the sounds.
    row ("Verkniffen", bierbass, held, 0.15f, 0.8f, 0.15f, 0.05f, vowelU, 0.0f, -0.5f, 0.1f, 0.0f, 0.0f),

    // Straight after a glass of cola: the gurgling type with the fizz almost all the way up, so
    // bubbles pop and hiss over the whole burp.
    row ("Cola-Zischer", blubberer, held, 0.55f, 1.5f, 0.2f, 0.95f, 0.6f, 0.4f, -0.3f, 0.3f, 0.15f, 0.0f),

    // Sparkling wine: short, bright "Ä" bursts from a narrow throat, fizzing, in a bit of room.
    row ("Sektperlen", blubberer, oneShot, 0.4f, 0.7f, 0.05f, 0.8f, vowelAe, 0.1f, -0.8f, 0.2f, 0.4f, 0.0f),

    // A hiccup attack: every key chokes out a run of hiccups for a second, dry, however short the
    // touch.
    row ("Schluckauf", hickser, oneShot, 0.7f, 1.2f, 0.3f, 0.1f, 0.4f, 0.2f, -0.2f, 0.05f, 0.1f, 0.0f),

    // The hiccups as an organ: they pulse as long as the key is held, bright, in a reverberant room.
    row ("Hicksorgel", hickser, held, 0.65f, endless, 0.15f, 0.2f, 0.9f, 0.0f, -0.4f, 0.6f, 0.6f, 0.0f),

    // A drone for the cellar: an endless, closed "U" from the widest throat, the vault almost all
    // reverb, and a long fade when the key is let go.
    row ("Kellerbrummen", bierbass, held, 0.5f, endless, 0.2f, 0.1f, vowelU, 0.0f, 1.0f, 1.5f, 0.95f, -4.0f),
} };

float Sound::valueOf (const Parameters::Info& parameter) const noexcept
{
    const auto index = Parameters::indexOf (parameter);
    return index < values.size() ? values[index] : parameter.defaultValue;
}

int getNumPrograms() noexcept
{
    return static_cast<int> (sounds.size()) + 1;
}

const char* nameOfProgram (int program) noexcept
{
    if (program == 0)
        return standardName;

    if (program > 0 && program < getNumPrograms())
        return sounds[static_cast<std::size_t> (program - 1)].name;

    return "";
}

float getProgramValue (int program, const Parameters::Info& parameter) noexcept
{
    if (program >= 1 && program < getNumPrograms())
        return sounds[static_cast<std::size_t> (program - 1)].valueOf (parameter);

    return parameter.defaultValue;
}

std::optional<int> findProgram (std::string_view name)
{
    const auto wanted = PlainText::inSmallLetters (name);

    for (int program = 0; program < getNumPrograms(); ++program)
        if (wanted == PlainText::inSmallLetters (nameOfProgram (program)))
            return program;

    return {};
}

std::optional<int> findProgram (const char* name)
{
    return findProgram (std::string_view (name));
}
} // namespace schluerf::FactorySounds
