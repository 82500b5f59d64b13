#pragma once

#include "engine/BurpType.h"
#include "engine/VoiceSettings.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

/** The instrument's twelve parameters, each described once: its ID, the name hosts show, its
    range and default, how its values read as text and how a text reads back as a value, and what
    a window shows beside its control. The plug-in builds its parameters from these rows (see
    processor/ParameterLayout.h), its window labels its controls with them, the renderer sets and lists
    parameters through them, and the web page's engine serves them to the page. Plain C++: texts
    are UTF-8 in std::string.

    The ten sound settings start where the sound engine's settings record starts, so that a voice
    made without the processor sounds like a fresh instrument; the table takes those defaults from
    the engine rather than spelling them a second time. */
namespace schluerf::Parameters
{
/** One entry of a choice parameter and what the window shows on its button. */
struct Choice
{
    const char* name;    // UTF-8; what hosts show and what the button reads
    const char* tooltip; // UTF-8
    const char* hint;    // UTF-8; the line under the selector while this entry is chosen, or nullptr
};

/** Where a continuous parameter's values lie. */
struct Range
{
    float start;
    float end;
    float interval;
    std::optional<float> skewCentre = {}; // the value the middle of a knob's travel stands for; none: linear

    /** The exponent a knob's travel p (0..1) is raised to, value = start + (end - start) * p^(1 / skew),
        that puts the skew centre in the middle of the travel; 1 for a linear range. */
    float skew() const noexcept;
};

/** One parameter. A choice parameter's plain values are the indices of its choices. */
struct Info
{
    using ToText = std::string (*) (float plainValue);
    using FromText = std::optional<float> (*) (std::string_view text);

    const char* id;
    const char* name; // UTF-8, as hosts show it
    Range range;
    float defaultValue;    // plain value, in the parameter's own unit
    ToText valueToText;    // nullptr for a choice: its text is the choice's name
    FromText textToValue;  // nullptr for a choice: the choice's name or index
    const char* caption;   // UTF-8; the window's label beside the control
    const char* tooltip;   // UTF-8; the knob's tooltip, or nullptr for a choice (its buttons have their own)
    const Choice* choices; // nullptr for a continuous parameter
    int numChoices;
    float schluerf::SoundSettings::*setting; // the sound setting the value goes to as it is, or nullptr

    bool isChoice() const noexcept { return choices != nullptr; }

    std::string getName() const { return name; }
    std::string getCaption() const { return caption; }
    std::string getTooltip() const { return tooltip != nullptr ? tooltip : std::string(); }

    /** The entry a choice value stands for: the fraction cut off, kept within the choices; not a
        number gives the first. */
    int choiceIndexOf (float plainValue) const noexcept;

    /** What a plain value reads as: the name of the choice, or the parameter's own text. */
    std::string toText (float plainValue) const;

    /** The plain value a text stands for: a plain number, or one of the parameter's own texts
        (letter case and spaces aside), such as "Knurrer", "endlos", "80 %", "500 ms", "-3 dB",
        "Weit" or "Ö". A number with a unit the parameter does not show, or a word it never
        shows, gives nothing. The value may lie outside the range; the caller decides. */
    std::optional<float> fromText (std::string_view text) const;
};

//==============================================================================
// How the values read: each takes the plain value and returns the text.

std::string percentText (float value);
std::string lengthText (float seconds);
std::string vowelText (float position);
std::string throatText (float value);
std::string releaseText (float seconds);
std::string gainText (float decibels);

// And back: the plain value a text stands for, as Info::fromText describes.

std::optional<float> percentFromText (std::string_view text);
std::optional<float> lengthFromText (std::string_view text);
std::optional<float> vowelFromText (std::string_view text);
std::optional<float> throatFromText (std::string_view text);
std::optional<float> releaseFromText (std::string_view text);
std::optional<float> gainFromText (std::string_view text);

//==============================================================================
// What a raw parameter value means. Every value gives a valid answer: values between the
// entries, outside the range, infinite or not a number at all (whatever its bit pattern).

/** The burp type of a `type` value: the fraction cut off, kept within the four types; not a
    number gives the first. */
schluerf::Type burpTypeOf (float value) noexcept;

/** Whether a `mode` value plays every burp to its full length: above one half; exactly one half
    and not a number play while the key is held. */
bool isOneShot (float value) noexcept;

/** The mouth shape 0..4 (U, O, Ö, A, Ä) of a `vowel` value 0..1: the nearest of the five, halves
    rounded up; outside the range the nearest end, not a number the first. */
int vowelIndexOf (float value) noexcept;

//==============================================================================
/** A mouth shape of the vowel knob. */
struct Vowel
{
    const char* name;  // UTF-8, as the knob reads: "U"
    const char* small; // UTF-8, in a burp's word: "u"
    float position;    // the knob's value for it
};

/** The five mouth shapes, from closed and dark to wide and bright, evenly along the knob. */
inline constexpr Vowel vowels[] = {
    { "U", "u", 0.0f },
    { "O", "o", 0.25f },
    { "\xc3\x96", "\xc3\xb6", 0.5f },
    { "A", "a", 0.75f },
    { "\xc3\x84", "\xc3\xa4", 1.0f },
};

//==============================================================================
inline constexpr schluerf::SoundSettings soundDefaults{};

inline constexpr Choice typeChoices[] = {
    { "Bierbass", "Satt und tonal: der Klassiker zum Melodienspielen", nullptr },
    { "Knurrer", "Rau und knarrend, mit rollendem R", nullptr },
    { "Blubberer", "Gluckernd vor lauter Kohlensäure", nullptr },
    { "Hickser", "Stoßweise: hick, hick, hick", nullptr },
};

inline constexpr Choice modeChoices[] = {
    { "Halten", "Wie eine Orgel: klingt, solange die Taste gedrückt ist",
      "tönt, solange die Taste gedrückt ist – höchstens so lange wie die Länge" },
    { "Einmalig", "Wie nach einem großen Schluck: einmal anstoßen, der Rest kommt von allein",
      "jeder Anschlag spielt die volle Länge, egal wie kurz die Taste gedrückt wird" },
};

/** A choice parameter, labelled with its caption; its range is the indices of its choices. */
template <std::size_t numChoices>
constexpr Info choiceParameter (const char* id, const char* name, const char* caption,
                                const Choice (&choices)[numChoices], float defaultIndex)
{
    Info info{};
    info.id = id;
    info.name = name;
    info.range = { 0.0f, static_cast<float> (numChoices - 1), 1.0f };
    info.defaultValue = defaultIndex;
    info.caption = caption;
    info.choices = choices;
    info.numChoices = static_cast<int> (numChoices);
    return info;
}

/** A continuous parameter, shown on a knob labelled with the parameter's name. */
constexpr Info knobParameter (const char* id, const char* name, Range range, float defaultValue, Info::ToText toText,
                              Info::FromText fromText, const char* tooltip,
                              float schluerf::SoundSettings::*setting = nullptr)
{
    return { id, name, range, defaultValue, toText, fromText, name, tooltip, nullptr, 0, setting };
}

/** A fraction 0..1 that reads in percent. */
constexpr Info percentParameter (const char* id, const char* name, float defaultValue, const char* tooltip,
                                 float schluerf::SoundSettings::*setting = nullptr)
{
    return knobParameter (id, name, { 0.0f, 1.0f, 0.001f }, defaultValue, percentText, percentFromText, tooltip,
                          setting);
}

inline constexpr Info type =
    choiceParameter ("type", "Typ", "TYP", typeChoices, static_cast<float> (soundDefaults.type));
inline constexpr Info mode =
    choiceParameter ("mode", "Spiel", "SPIEL", modeChoices, soundDefaults.oneShot ? 1.0f : 0.0f);
inline constexpr Info pressure = percentParameter ("pressure", "Druck", soundDefaults.pressure,
                                                   "Wie kräftig es hochkommt: Lautstärke, Helligkeit und Anrollen",
                                                   &schluerf::SoundSettings::pressure);
inline constexpr Info length =
    knobParameter ("length", "Länge", { 0.2f, schluerf::kEndlessLength, 0.01f, 2.0f }, soundDefaults.length, lengthText,
                   lengthFromText, "Wie lange die Luft reicht. Ganz rechts: endlos, solange die Taste gehalten wird",
                   &schluerf::SoundSettings::length);
inline constexpr Info roughness =
    percentParameter ("roughness", "Rauheit", soundDefaults.roughness, "Heiserkeit, Knarren und rollendes R",
                      &schluerf::SoundSettings::roughness);
inline constexpr Info fizz = percentParameter ("fizz", "Kohlensäure", soundDefaults.fizz,
                                               "Gluckern, Blasen und Prickeln", &schluerf::SoundSettings::fizz);
inline constexpr Info vowel =
    knobParameter ("vowel", "Vokal", { 0.0f, 1.0f, 0.001f }, soundDefaults.vowel, vowelText, vowelFromText,
                   "Mundform: U, O, Ö, A oder Ä", &schluerf::SoundSettings::vowel);
inline constexpr Info opening = percentParameter ("opening", "Aufreißen", soundDefaults.opening,
                                                  "Der Mund geht während des Rülpsers auf: aus „Ööö“ wird „Öööaaah“",
                                                  &schluerf::SoundSettings::opening);
inline constexpr Info throat =
    knobParameter ("throat", "Kehle", { -1.0f, 1.0f, 0.001f }, soundDefaults.throat, throatText, throatFromText,
                   "Rachengröße: von eng und nasal bis weit und hohl", &schluerf::SoundSettings::throat);
inline constexpr Info release =
    knobParameter ("release", "Ausklang", { 0.01f, 2.0f, 0.001f, 0.25f }, soundDefaults.release, releaseText,
                   releaseFromText, "Länge des Ausklangs beim Loslassen", &schluerf::SoundSettings::release);
inline constexpr Info cellar = percentParameter ("cellar", "Keller", 0.2f, "Hall eines gewölbten Bierkellers");
inline constexpr Info gain =
    knobParameter ("gain", "Lautstärke", { -24.0f, 6.0f, 0.1f }, 0.0f, gainText, gainFromText, "Ausgangspegel");

/** All twelve, in the order hosts see them. */
inline constexpr std::array<const Info*, 12> all = { &type,  &mode,    &pressure, &length,  &roughness, &fizz,
                                                     &vowel, &opening, &throat,   &release, &cellar,    &gain };

/** A plain value for every parameter, in the order of `all`: the processor's values, a sound's row. */
using Values = std::array<float, all.size()>;

/** The position of a parameter in `all`, the order of the processor's values and of a sound's row. */
constexpr std::size_t indexOf (const Info& parameter) noexcept
{
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == &parameter)
            return i;

    return all.size();
}

/** The ten continuous parameters, in the order of the window's knobs. */
inline constexpr std::array<const Info*, 10> knobs = { &pressure, &length, &roughness, &fizz,   &vowel,
                                                       &opening,  &throat, &release,   &cellar, &gain };

/** The row of an ID, or nullptr. */
const Info* find (std::string_view id) noexcept;

/** Every parameter at its default. */
Values defaultValues() noexcept;

/** The sound settings the voices play with for a set of values: each setting that takes a
    parameter's value as it is, then the burp type and the play mode read from their choices. The
    cellar and the level are not the voices' but the output stage's. */
schluerf::SoundSettings soundSettingsOf (const Values& values) noexcept;
} // namespace schluerf::Parameters
