// The engine's functions as the web page and the tests call them from JavaScript: one instrument
// per module instance, plain C types, texts as UTF-8 in the module's memory. The page's worklet
// queues the MIDI of a render quantum with sf_midi (or, for any message, system exclusive too,
// with its bytes in sf_midi_buffer and sf_midi_bytes) and renders it with sf_render.

#include "instrument/Drinks.h"
#include "instrument/Parameters.h"
#include "synth/Instrument.h"
#include "synth/ParameterRow.h"
#include "tuning/TuningFromTexts.h"
#include "tuning/TuningText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Largest render per channel: output is sized by it, so every frame count must be clamped to it
// before use.
constexpr int maxFrames = 1024;
constexpr auto maxTextBytes = static_cast<int> (schluerf::TuningText::maxTextBytes);
// The queue holds no more than the instrument's own limit for one block, because sf_render hands
// it over whole before a single process call.
constexpr int maxQueuedEvents = schluerf::Instrument::maxEventsPerBlock;

struct Engine
{
    schluerf::Instrument instrument;
    schluerf::ParameterRow parameters;
    std::array<schluerf::Instrument::Event, maxQueuedEvents> events{}; // until the render says how long the block is
    int numEvents = 0;
    alignas (16) std::array<float, 2 * maxFrames> output{};
    std::string tuningName = schluerf::equalTemperamentName;
    bool retunedByMidi = false;      // since the name was last asked for
    schluerf::TuningName dumpName{}; // the name of the last retuning render's bulk dump, or empty
    std::string tuningMessage;
};

/** Room for the longest MIDI message the page hands over in one piece: a bulk tuning dump is 408. */
constexpr int maxMessageBytes = 1024;

std::unique_ptr<Engine> engine;
std::array<std::uint8_t, maxMessageBytes> messageBuffer{};
// Kept outside Engine, so texts written here survive sf_init.
std::vector<char> textBuffer;
std::string textResult; // the last text handed out that is not a constant

// Creates the engine on first use, so calls made before sf_init work at 48 kHz with the initial
// parameters. A later sf_init discards that engine and what was set on it.
Engine& theEngine()
{
    if (engine == nullptr)
    {
        engine = std::make_unique<Engine>();
        engine->instrument.setSettings (engine->parameters.settings());
        engine->instrument.prepare (48000.0);
    }
    return *engine;
}

bool isGroup (int group)
{
    return group >= 0 && group < schluerf::Drinks::numGroups;
}

/** How many bytes a channel message has, status included; 0 for anything else. */
int messageSize (int status)
{
    // Below 0x80 is a data byte without a status, and from 0xf0 on come system messages, which are
    // not queued.
    if (status < 0x80 || status >= 0xf0)
        return 0;
    // The low four bits are the channel and are masked off: 0xc5 becomes 0xc0 and has 2 bytes,
    // 0x93 becomes 0x90 and has 3.
    const int kind = status & 0xf0;
    return kind == 0xc0 || kind == 0xd0 ? 2 : 3;
}

/** Retunes the keys by a scale's and a mapping's texts, as the instrument's window does. */
bool loadTuning (Engine& e, std::string_view scaleText, std::string_view mappingText)
{
    auto result = schluerf::tuningFromTexts (scaleText, mappingText);
    if (! result.ok())
    {
        e.tuningMessage = std::move (result.error.message);
        return false;
    }

    e.instrument.setTuning (result.value->tuning);
    e.tuningName = std::move (result.value->name);
    e.retunedByMidi = false;
    e.tuningMessage.clear();
    return true;
}
} // namespace

extern "C"
{
    // Resets parameters, tuning and queued events by building a new engine. Addresses obtained
    // earlier from sf_render, sf_tuning_name or sf_tuning_message are dangling afterwards.
    void sf_init (float sampleRate)
    {
        engine = std::make_unique<Engine>();
        engine->instrument.setSettings (engine->parameters.settings());
        // Web Audio runs between 3 kHz and 768 kHz; anything else is no rate at all.
        const bool usable = std::isfinite (sampleRate) && sampleRate > 0.0f;
        // A rate of 500 is raised to 1000, while zero, negative, infinite or NaN rates become
        // 48000.
        engine->instrument.prepare (usable ? std::clamp (static_cast<double> (sampleRate), 1000.0, 768000.0) : 48000.0);
    }

    void sf_midi (int offset, int status, int data1, int data2)
    {
        auto& e = theEngine();
        const int size = messageSize (status);
        // Unusable messages, and those arriving at a full queue, are dropped silently. data2 must
        // be within 0 to 127 even for two-byte messages, which do not use it.
        if (size == 0 || e.numEvents >= maxQueuedEvents || data1 < 0 || data1 > 127 || data2 < 0 || data2 > 127)
            return;

        auto& event = e.events[static_cast<std::size_t> (e.numEvents++)];
        // The length of the coming render is not known yet, so this holds the offset to the
        // largest possible one; sf_render narrows it further.
        event.offset = std::clamp (offset, 0, maxFrames - 1);
        event.size = size;
        event.data[0] = static_cast<std::uint8_t> (status);
        event.data[1] = static_cast<std::uint8_t> (data1);
        event.data[2] = static_cast<std::uint8_t> (size > 2 ? data2 : 0);
    }

    /** Where the page writes a MIDI message's bytes for sf_midi_bytes. */
    std::uint8_t* sf_midi_buffer (void)
    {
        return messageBuffer.data();
    }

    /** Queues the message of `bytes` bytes in sf_midi_buffer at `offset` frames into the next
        render: a channel message as sf_midi does, or a whole system-exclusive message (F0 to F7;
        MIDI Tuning Standard messages retune the keys). Returns 1 when it was taken. */
    int sf_midi_bytes (int offset, int bytes)
    {
        auto& e = theEngine();
        if (bytes < 1 || bytes > maxMessageBytes)
            return 0;

        const auto* data = messageBuffer.data();
        if (data[0] == 0xf0)
        {
            if (bytes < 2 || data[bytes - 1] != 0xf7)
                return 0;
            return e.instrument.addEvent (std::clamp (offset, 0, maxFrames - 1), data, bytes) ? 1 : 0;
        }

        if (messageSize (data[0]) != bytes)
            return 0;

        const int queuedBefore = e.numEvents;
        sf_midi (offset, data[0], bytes > 1 ? data[1] : 0, bytes > 2 ? data[2] : 0);
        return e.numEvents > queuedBefore ? 1 : 0;
    }

    void sf_set_parameter (int index, float plainValue)
    {
        auto& e = theEngine();
        e.parameters.set (index, plainValue);
        // The instrument takes its settings as a whole, so changing one parameter passes on the
        // full set.
        e.instrument.setSettings (e.parameters.settings());
    }

    float sf_get_parameter (int index)
    {
        return theEngine().parameters.get (index);
    }

    int sf_render (int frames)
    {
        auto& e = theEngine();
        frames = std::clamp (frames, 0, maxFrames);
        if (frames == 0)
            return static_cast<int> (reinterpret_cast<std::uintptr_t> (e.output.data()));

        float* left = e.output.data();
        float* right = e.output.data() + frames;

        // A message meant for beyond this render plays on its last sample rather than never.
        for (int i = 0; i < e.numEvents; ++i)
        {
            const auto& event = e.events[static_cast<std::size_t> (i)];
            e.instrument.addEvent (std::min (event.offset, frames - 1), event.data, event.size);
        }
        e.numEvents = 0;

        e.instrument.process (left, right, frames);

        // The name follows on the page's thread when it is asked for: a string may allocate.
        schluerf::TuningName name{};
        if (e.instrument.takeTuningChange (name))
        {
            e.retunedByMidi = true;
            e.dumpName = name;
        }
        return static_cast<int> (reinterpret_cast<std::uintptr_t> (left));
    }

    // The descriptions from here to sf_program_value come from static functions of ParameterRow,
    // so reading them creates no engine.
    int sf_parameter_count (void)
    {
        return schluerf::ParameterRow::count();
    }

    const char* sf_parameter_id (int index)
    {
        return schluerf::ParameterRow::id (index);
    }

    const char* sf_parameter_name (int index)
    {
        return schluerf::ParameterRow::name (index);
    }

    const char* sf_parameter_caption (int index)
    {
        return schluerf::ParameterRow::caption (index);
    }

    const char* sf_parameter_tooltip (int index)
    {
        return schluerf::ParameterRow::tooltip (index);
    }

    float sf_parameter_min (int index)
    {
        return schluerf::ParameterRow::minimum (index);
    }

    float sf_parameter_max (int index)
    {
        return schluerf::ParameterRow::maximum (index);
    }

    float sf_parameter_interval (int index)
    {
        return schluerf::ParameterRow::interval (index);
    }

    float sf_parameter_skew_centre (int index)
    {
        return schluerf::ParameterRow::skewCentre (index);
    }

    float sf_parameter_default (int index)
    {
        return schluerf::ParameterRow::defaultValue (index);
    }

    int sf_parameter_choice_count (int index)
    {
        return schluerf::ParameterRow::choiceCount (index);
    }

    const char* sf_parameter_choice (int index, int choice)
    {
        return schluerf::ParameterRow::choice (index, choice);
    }

    const char* sf_parameter_choice_tooltip (int index, int choice)
    {
        return schluerf::ParameterRow::choiceTooltip (index, choice);
    }

    const char* sf_parameter_choice_hint (int index, int choice)
    {
        return schluerf::ParameterRow::choiceHint (index, choice);
    }

    const char* sf_parameter_text (int index, float plainValue)
    {
        // The text is kept in textResult because the returned pointer needs an owner; the next
        // call overwrites it, so the caller must copy it first.
        textResult = schluerf::ParameterRow::text (index, plainValue);
        return textResult.c_str();
    }

    int sf_program_count (void)
    {
        return schluerf::ParameterRow::programCount();
    }

    const char* sf_program_name (int program)
    {
        return schluerf::ParameterRow::programName (program);
    }

    float sf_program_value (int program, int parameterIndex)
    {
        return schluerf::ParameterRow::programValue (program, parameterIndex);
    }

    // The bar counter's drinks, one per octave group: name, outline ("barrel", "bottle" ...), size,
    // liquid colour (ARGB) and the octave's first and last note.
    int sf_drink_count (void)
    {
        return schluerf::Drinks::numGroups;
    }

    const char* sf_drink_name (int group)
    {
        return isGroup (group) ? schluerf::Drinks::drinks[group].name : "";
    }

    const char* sf_drink_shape (int group)
    {
        return isGroup (group) ? schluerf::Drinks::shapeNames[schluerf::Drinks::drinks[group].shape] : "";
    }

    float sf_drink_width (int group)
    {
        return isGroup (group) ? schluerf::Drinks::drinks[group].width : 0.0f;
    }

    float sf_drink_height (int group)
    {
        return isGroup (group) ? schluerf::Drinks::drinks[group].height : 0.0f;
    }

    std::uint32_t sf_drink_colour (int group)
    {
        return isGroup (group) ? schluerf::Drinks::drinks[group].colour : 0;
    }

    int sf_drink_first_note (int group)
    {
        return schluerf::Drinks::firstNoteOf (group);
    }

    int sf_drink_last_note (int group)
    {
        return schluerf::Drinks::lastNoteOf (group);
    }

    float sf_drink_burping_level (void)
    {
        return schluerf::Drinks::burpingLevel;
    }

    /** The word a drink burps at a note, with the type and vowel parameters at these values. */
    const char* sf_burp_word (float typeValue, int note, float vowelValue)
    {
        textResult = schluerf::Drinks::burpWord (schluerf::Parameters::burpTypeOf (typeValue), note,
                                                 schluerf::Parameters::vowelIndexOf (vowelValue));
        return textResult.c_str();
    }

    // Call this first, write the scale's bytes and directly behind them the mapping's, then call
    // sf_load_tuning. Each call clears the buffer and may move it, so earlier addresses no longer
    // hold.
    char* sf_text_buffer (int bytes)
    {
        // Room for a scale and a mapping of the largest size each.
        if (bytes < 0 || bytes > 2 * maxTextBytes)
            return nullptr;
        // At least one byte is kept, because an empty vector may give a null address, which the
        // caller would take for a refusal.
        textBuffer.assign (static_cast<std::size_t> (std::max (bytes, 1)), '\0');
        return textBuffer.data();
    }

    int sf_load_tuning (int scaleBytes, int mappingBytes)
    {
        auto& e = theEngine();
        if (scaleBytes > maxTextBytes || mappingBytes > maxTextBytes)
        {
            e.tuningMessage = schluerf::TuningText::tooLargeMessage;
            return 0;
        }
        // Negative lengths are ruled out before the casts, which would turn them into huge sizes;
        // the sum is formed in size_t and must fit the buffer.
        if (scaleBytes < 0 || mappingBytes < 0 ||
            static_cast<std::size_t> (scaleBytes) + static_cast<std::size_t> (mappingBytes) > textBuffer.size())
        {
            e.tuningMessage = schluerf::TuningText::tooLargeMessage;
            return 0;
        }

        // With lengths 300 and 200 the scale is bytes 0 to 299 and the mapping 300 to 499. Lengths
        // decide, so no terminating zero is needed.
        const std::string_view all (textBuffer.data(), textBuffer.size());
        return loadTuning (e, all.substr (0, static_cast<std::size_t> (scaleBytes)),
                           all.substr (static_cast<std::size_t> (scaleBytes), static_cast<std::size_t> (mappingBytes)))
                   ? 1
                   : 0;
    }

    // The pointer belongs to the engine's string: copy the text before the next sf_load_tuning or
    // sf_init.
    const char* sf_tuning_message (void)
    {
        return theEngine().tuningMessage.c_str();
    }

    /** The tuning's name: the scale's, a bulk dump's (MIDI Tuning Standard) or "MIDI-Stimmung"
        for one that other tuning messages made. */
    const char* sf_tuning_name (void)
    {
        auto& e = theEngine();
        if (e.retunedByMidi)
        {
            e.retunedByMidi = false;
            if (e.dumpName[0] != '\0')
            {
                std::string_view name (e.dumpName.data());
                const auto first = name.find_first_not_of (' ');
                const auto last = name.find_last_not_of (' ');
                e.tuningName = first == std::string_view::npos ? std::string()
                                                               : std::string (name.substr (first, last - first + 1));
            }
            else if (! e.instrument.getTuning().isEqualTemperament())
            {
                e.tuningName = schluerf::midiTuningName;
            }
            e.dumpName = {};
        }
        return e.tuningName.c_str();
    }

    float sf_key_frequency (int key)
    {
        // Asks the tuning the instrument holds now, which after a failed load is still the
        // previous one.
        return static_cast<float> (theEngine().instrument.getTuning().frequencyOf (key));
    }

    int sf_active_voices (void)
    {
        return theEngine().instrument.getNumActiveVoices();
    }
}
