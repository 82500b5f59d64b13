#include "processor/FactorySounds.h"

namespace FactorySounds
{
namespace
{
    using Parameters::cellar;
    using Parameters::fizz;
    using Parameters::gain;
    using Parameters::length;
    using Parameters::mode;
    using Parameters::opening;
    using Parameters::pressure;
    using Parameters::release;
    using Parameters::roughness;
    using Parameters::throat;
    using Parameters::type;
    using Parameters::vowel;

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
    constexpr float vowelU = 0.0f;
    constexpr float vowelO = 0.25f;
    constexpr float vowelOe = 0.5f;
    constexpr float vowelA = 0.75f;
    constexpr float vowelAe = 1.0f;

    /** The text in small letters, umlauts included, which the framework's case folding leaves
        alone outside a UTF-8 locale. */
    juce::String inSmallLetters (const juce::String& text)
    {
        return text.replaceCharacters (juce::String::fromUTF8 ("ÄÖÜ"), juce::String::fromUTF8 ("äöü")).toLowerCase();
    }
} // namespace

// Every sound sets all twelve parameters, in the order hosts list them: type, mode, pressure,
// length, roughness, fizz, vowel, opening, throat, release, cellar, gain.
const std::array<Sound, 11> sounds = { {
    // The classic across a long table: a full, round "O" from a wide throat, pushed hard enough to
    // rattle, with the hall answering. Lower and darker than the standard sound, and longer.
    { "Bierhalle",
      { { { &type, bierbass },
          { &mode, held },
          { &pressure, 0.85f },
          { &length, 3.5f },
          { &roughness, 0.5f },
          { &fizz, 0.15f },
          { &vowel, vowelO },
          { &opening, 0.6f },
          { &throat, 0.8f },
          { &release, 0.6f },
          { &cellar, 0.55f },
          { &gain, -2.0f } } } },

    // After the last litre: one touch lets out four seconds at full pressure, growling, the mouth
    // tearing open from "A" to "Ä". Every key plays it to the end; turned down, as its overlapping
    // notes would otherwise sit in the output's soft clip.
    { "Maßkrug",
      { { { &type, knurrer },
          { &mode, oneShot },
          { &pressure, 1.0f },
          { &length, 4.0f },
          { &roughness, 0.6f },
          { &fizz, 0.2f },
          { &vowel, vowelA },
          { &opening, 0.9f },
          { &throat, 0.3f },
          { &release, 0.4f },
          { &cellar, 0.3f },
          { &gain, -5.0f } } } },

    // A grumbling growl with the rolled R all the way up: held like an organ, dark "O".
    { "Knurrhahn",
      { { { &type, knurrer },
          { &mode, held },
          { &pressure, 0.75f },
          { &length, 2.0f },
          { &roughness, 0.9f },
          { &fizz, 0.05f },
          { &vowel, vowelO },
          { &opening, 0.3f },
          { &throat, 0.4f },
          { &release, 0.25f },
          { &cellar, 0.25f },
          { &gain, 0.0f } } } },

    // A brassy staccato for fast tunes: full pressure scoops every note up from below, the mouth
    // opens from "A" to "Ä", and a short length cuts it off whatever the key does.
    { "Rülpstrompete",
      { { { &type, bierbass },
          { &mode, oneShot },
          { &pressure, 1.0f },
          { &length, 0.45f },
          { &roughness, 0.2f },
          { &fizz, 0.0f },
          { &vowel, vowelA },
          { &opening, 0.5f },
          { &throat, -0.3f },
          { &release, 0.05f },
          { &cellar, 0.1f },
          { &gain, -3.0f } } } },

    // The baby's burp after the bottle: a quarter second from the narrowest throat, soft, a
    // little wet, and gone. Lifted in level, as it is so small.
    { "Bäuerchen",
      { { { &type, bierbass },
          { &mode, oneShot },
          { &pressure, 0.25f },
          { &length, 0.25f },
          { &roughness, 0.1f },
          { &fizz, 0.4f },
          { &vowel, vowelOe },
          { &opening, 0.3f },
          { &throat, -1.0f },
          { &release, 0.03f },
          { &cellar, 0.0f },
          { &gain, 3.0f } } } },

    // Kept in, with the mouth shut: a dark, dry "U" at little pressure, the darkest of the sounds.
    { "Verkniffen",
      { { { &type, bierbass },
          { &mode, held },
          { &pressure, 0.15f },
          { &length, 0.8f },
          { &roughness, 0.15f },
          { &fizz, 0.05f },
          { &vowel, vowelU },
          { &opening, 0.0f },
          { &throat, -0.5f },
          { &release, 0.1f },
          { &cellar, 0.0f },
          { &gain, 0.0f } } } },

    // Straight after a glass of cola: the gurgling type with the fizz almost all the way up, so
    // bubbles pop and hiss over the whole burp.
    { "Cola-Zischer",
      { { { &type, blubberer },
          { &mode, held },
          { &pressure, 0.55f },
          { &length, 1.5f },
          { &roughness, 0.2f },
          { &fizz, 0.95f },
          { &vowel, 0.6f },
          { &opening, 0.4f },
          { &throat, -0.3f },
          { &release, 0.3f },
          { &cellar, 0.15f },
          { &gain, 0.0f } } } },

    // Sparkling wine: short, bright "Ä" bursts from a narrow throat, fizzing, in a bit of room.
    { "Sektperlen",
      { { { &type, blubberer },
          { &mode, oneShot },
          { &pressure, 0.4f },
          { &length, 0.7f },
          { &roughness, 0.05f },
          { &fizz, 0.8f },
          { &vowel, vowelAe },
          { &opening, 0.1f },
          { &throat, -0.8f },
          { &release, 0.2f },
          { &cellar, 0.4f },
          { &gain, 0.0f } } } },

    // A hiccup attack: every key chokes out a run of hiccups for a second, dry, however short the
    // touch.
    { "Schluckauf",
      { { { &type, hickser },
          { &mode, oneShot },
          { &pressure, 0.7f },
          { &length, 1.2f },
          { &roughness, 0.3f },
          { &fizz, 0.1f },
          { &vowel, 0.4f },
          { &opening, 0.2f },
          { &throat, -0.2f },
          { &release, 0.05f },
          { &cellar, 0.1f },
          { &gain, 0.0f } } } },

    // The hiccups as an organ: they pulse as long as the key is held, bright, in a reverberant room.
    { "Hicksorgel",
      { { { &type, hickser },
          { &mode, held },
          { &pressure, 0.65f },
          { &length, endless },
          { &roughness, 0.15f },
          { &fizz, 0.2f },
          { &vowel, 0.9f },
          { &opening, 0.0f },
          { &throat, -0.4f },
          { &release, 0.6f },
          { &cellar, 0.6f },
          { &gain, 0.0f } } } },

    // A drone for the cellar: an endless, closed "U" from the widest throat, the vault almost all
    // reverb, and a long fade when the key is let go.
    { "Kellerbrummen",
      { { { &type, bierbass },
          { &mode, held },
          { &pressure, 0.5f },
          { &length, endless },
          { &roughness, 0.2f },
          { &fizz, 0.1f },
          { &vowel, vowelU },
          { &opening, 0.0f },
          { &throat, 1.0f },
          { &release, 1.5f },
          { &cellar, 0.95f },
          { &gain, -4.0f } } } },
} };

float Sound::valueOf (const Parameters::Info& parameter) const noexcept
{
    for (const auto& setting : settings)
        if (setting.parameter == &parameter)
            return setting.value;

    return parameter.defaultValue;
}

int getNumPrograms() noexcept
{
    return static_cast<int> (sounds.size()) + 1;
}

juce::String getProgramName (int program)
{
    if (program == 0)
        return standardName;

    if (juce::isPositiveAndBelow (program, getNumPrograms()))
        return sounds[static_cast<std::size_t> (program - 1)].getName();

    return {};
}

float getProgramValue (int program, const Parameters::Info& parameter) noexcept
{
    if (program >= 1 && program < getNumPrograms())
        return sounds[static_cast<std::size_t> (program - 1)].valueOf (parameter);

    return parameter.defaultValue;
}

std::optional<int> findProgram (const juce::String& name)
{
    const auto wanted = inSmallLetters (name);

    for (int program = 0; program < getNumPrograms(); ++program)
        if (wanted == inSmallLetters (getProgramName (program)))
            return program;

    return {};
}
} // namespace FactorySounds
