// Every burp its own expression: MPE performances and polyphonic aftertouch played through the
// synthesiser, each note of a chord measured on its own (the chord minus the other note played
// alone: the voices add up and do not touch each other), its pitch with the pitch estimator at
// roughness 0, its level and its spectrum.

#include <gtest/gtest.h>

#include "processor/BurpSynthVoice.h"
#include "processor/BurpSynthesiser.h"
#include "processor/SchluerforgelProcessor.h"
#include "tests/support/PitchEstimate.h"

#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

int at (double seconds)
{
    return static_cast<int> (seconds * sampleRate);
}

/** MIDI events by sample, for a whole performance. */
struct Performance
{
    juce::MidiBuffer midi;

    Performance& add (const juce::MidiMessage& message, double seconds)
    {
        midi.addEvent (message, at (seconds));
        return *this;
    }

    /** A registered parameter set by controllers 101, 100 and 6 (and 38 for an LSB). */
    Performance& rpn (int channel, int number, int value, double seconds, int lsb = -1)
    {
        add (juce::MidiMessage::controllerEvent (channel, 101, number >> 7), seconds);
        add (juce::MidiMessage::controllerEvent (channel, 100, number & 127), seconds);
        add (juce::MidiMessage::controllerEvent (channel, 6, value), seconds);
        if (lsb >= 0)
            add (juce::MidiMessage::controllerEvent (channel, 38, lsb), seconds);
        return *this;
    }

    /** The MPE Configuration Message: the lower zone (channel 1) or the upper one (16). */
    Performance& zone (int masterChannel, int members, double seconds = 0.0)
    {
        return rpn (masterChannel, 6, members, seconds);
    }

    /** A wheel position so many semitones away at a range. */
    static int wheelFor (double semitones, double range)
    {
        return 8192 + static_cast<int> (std::lround (semitones / range * 8192.0));
    }

    /** The same performance without the notes on a channel (and without their note-offs). */
    Performance withoutNotesOn (int channel) const
    {
        Performance other;
        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            if (! ((message.isNoteOn() || message.isNoteOff()) && message.getChannel() == channel))
                other.midi.addEvent (message, metadata.samplePosition);
        }
        return other;
    }
};

/** The knobs of these tests: roughness 0 (no drift, no jitter), no fizz, held notes that do not
    end, the mouth not opening (the vowel stays where the knob and the timbre put it). */
schluerf::VoiceSettings settingsForTests()
{
    schluerf::VoiceSettings settings;
    settings.roughness = 0.0f;
    settings.fizz = 0.0f;
    settings.length = 8.0f;
    settings.opening = 0.0f;
    return settings;
}

/** The synthesiser alone, without reverb and output stage; `setUp` sees it before it plays,
    `after` when it has played. */
std::vector<float> play (const Performance& performance, double seconds,
                         const std::function<void (processor::MpeInput&)>& setUp = {},
                         const schluerf::VoiceSettings& settings = settingsForTests(),
                         const std::function<void (processor::BurpSynthesiser&)>& after = {})
{
    processor::BurpSynthesiser synth;
    synth.setCurrentPlaybackSampleRate (sampleRate);
    synth.setSettings (settings);
    if (setUp)
        setUp (synth.getMpeInput());

    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int start = 0; start < at (seconds); start += blockSize)
    {
        juce::MidiBuffer block;
        block.addEvents (performance.midi, start, blockSize, -start);
        buffer.clear();
        synth.renderNextBlock (buffer, block, 0, blockSize);
        for (int i = 0; i < blockSize; ++i)
            out.push_back (buffer.getSample (0, i) + buffer.getSample (1, i));
    }
    if (after)
        after (synth);
    return out;
}

/** What the notes on `channel` add to the performance. */
std::vector<float> partOf (const Performance& performance, int channel, double seconds,
                           const schluerf::VoiceSettings& settings = settingsForTests())
{
    auto part = play (performance, seconds, {}, settings);
    const auto rest = play (performance.withoutNotesOn (channel), seconds, {}, settings);
    for (std::size_t i = 0; i < part.size(); ++i)
        part[i] -= rest[i];
    return part;
}

std::vector<float> slice (const std::vector<float>& sound, double from, double to)
{
    return { sound.begin() + at (from), sound.begin() + at (to) };
}

double rmsOf (const std::vector<float>& sound)
{
    double sum = 0.0;
    for (const float x : sound)
        sum += static_cast<double> (x) * x;
    return std::sqrt (sum / static_cast<double> (sound.size()));
}

/** The magnitudes of the first harmonics of a sound at `f0`, by a plain DFT, in dB relative to
    their sum: the shape of the spectrum, whatever the level. */
std::vector<double> spectrumShape (const std::vector<float>& sound, double f0, int numHarmonics = 40)
{
    std::vector<double> magnitudes;
    double total = 0.0;
    const auto size = static_cast<double> (sound.size());
    for (int k = 1; k <= numHarmonics; ++k)
    {
        double re = 0.0, im = 0.0;
        const double w = 2.0 * juce::MathConstants<double>::pi * k * f0 / sampleRate;
        for (std::size_t n = 0; n < sound.size(); ++n)
        {
            const auto t = static_cast<double> (n);
            const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * t / size);
            re += window * sound[n] * std::cos (w * t);
            im -= window * sound[n] * std::sin (w * t);
        }
        magnitudes.push_back (std::sqrt (re * re + im * im));
        total += magnitudes.back();
    }
    for (auto& m : magnitudes)
        m = 20.0 * std::log10 (m / total + 1.0e-12);
    return magnitudes;
}

/** How far apart two spectrum shapes are: the root mean square of their differences in dB. */
double shapeDistance (const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k)
        sum += (a[k] - b[k]) * (a[k] - b[k]);
    return std::sqrt (sum / static_cast<double> (a.size()));
}

double centsOff (const std::vector<float>& sound, double expectedNote)
{
    const auto estimate = pitchestimate::estimateFundamental (sound, sampleRate);
    if (! estimate.has_value())
        return 1.0e9;
    return pitchestimate::centsBetween (*estimate, pitchestimate::noteToHz (expectedNote));
}

double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}
} // namespace

TEST (MpePlay, EachNoteOfAChordLandsOnItsOwnBentPitch)
{
    // Key 60 on channel 2 and key 67 on channel 3 of the lower zone, each bent its own way (before
    // its note-on, or while it sounds); measured after both have settled.
    struct Case
    {
        const char* what;
        std::function<void (Performance&)> bends;
        double expectedLow, expectedHigh;
    };
    const Case cases[] = {
        { "opposite bends before the notes start",
          [] (Performance& p)
          {
              p.add (juce::MidiMessage::pitchWheel (2, Performance::wheelFor (3.0, 48.0)), 0.0);
              p.add (juce::MidiMessage::pitchWheel (3, Performance::wheelFor (-5.0, 48.0)), 0.0);
          },
          63.0, 62.0 },
        { "one note bent while it sounds, the other left alone",
          [] (Performance& p) { p.add (juce::MidiMessage::pitchWheel (3, Performance::wheelFor (-7.0, 48.0)), 0.3); },
          60.0, 60.0 },
        { "the master channel moves the zone, the members on top",
          [] (Performance& p)
          {
              p.add (juce::MidiMessage::pitchWheel (1, Performance::wheelFor (1.0, 2.0)), 0.2);
              p.add (juce::MidiMessage::pitchWheel (2, Performance::wheelFor (-2.0, 48.0)), 0.2);
          },
          59.0, 68.0 },
        { "RPN 0 on a member channel sets the notes' range to 12",
          [] (Performance& p)
          {
              p.rpn (2, 0, 12, 0.0);
              p.add (juce::MidiMessage::pitchWheel (2, 8192 + 4096), 0.2);
              p.add (juce::MidiMessage::pitchWheel (3, 8192 - 2048), 0.2);
          },
          66.0, 64.0 },
        { "RPN 0 with an LSB of cents on the master channel sets the zone's range to 12",
          [] (Performance& p)
          {
              p.rpn (1, 0, 12, 0.0, 0);
              p.add (juce::MidiMessage::pitchWheel (1, 8192 - 4096), 0.2);
          },
          54.0, 61.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Performance performance;
        performance.zone (1, 15);
        c.bends (performance);
        performance.add (juce::MidiMessage::noteOn (2, 60, 0.8f), 0.01);
        performance.add (juce::MidiMessage::noteOn (3, 67, 0.8f), 0.01);

        const auto low = partOf (performance, 2, 1.2);
        const auto high = partOf (performance, 3, 1.2);
        const double lowCents = centsOff (slice (low, 0.6, 1.2), c.expectedLow);
        const double highCents = centsOff (slice (high, 0.6, 1.2), c.expectedHigh);
        std::cout << "[ cents    ] " << c.what << ": " << lowCents << ", " << highCents << "\n";
        EXPECT_NEAR (lowCents, 0.0, 2.0) << "the note on channel 2";
        EXPECT_NEAR (highCents, 0.0, 2.0) << "the note on channel 3";
    }
}

TEST (MpePlay, PressureSwellsOneNoteAndChangesItsSpectrumAndNotItsNeighbours)
{
    Performance quiet;
    quiet.zone (1, 15);
    quiet.add (juce::MidiMessage::noteOn (2, 55, 0.8f), 0.0);
    quiet.add (juce::MidiMessage::noteOn (3, 62, 0.8f), 0.0);

    Performance pressed = quiet;
    pressed.add (juce::MidiMessage::channelPressureChange (2, 127), 0.3);

    const auto still = slice (partOf (quiet, 2, 1.0), 0.5, 1.0);
    const auto swollen = slice (partOf (pressed, 2, 1.0), 0.5, 1.0);
    const double gain = decibels (rmsOf (swollen) / rmsOf (still));
    const double change = shapeDistance (spectrumShape (still, pitchestimate::noteToHz (55.0)),
                                         spectrumShape (swollen, pitchestimate::noteToHz (55.0)));
    std::cout << "[ pressure ] level " << gain << " dB, spectrum shape moved by " << change << " dB\n";
    EXPECT_GT (gain, 3.0);
    EXPECT_GT (change, 1.0);

    // The neighbour on channel 3 plays exactly as without the pressure.
    const auto neighbour = partOf (quiet, 3, 1.0);
    const auto neighbourPressed = partOf (pressed, 3, 1.0);
    for (std::size_t i = 0; i < neighbour.size(); ++i)
        ASSERT_NEAR (neighbourPressed[i], neighbour[i], 1.0e-6f) << "sample " << i;
}

TEST (MpePlay, ControllerSeventyFourMovesOneNotesVowelFormants)
{
    // The vowel knob in the middle (Ö); controller 74 on channel 2 moves that note's vowel to U at
    // 0 and to Ä at 127. Measured: the formant filters' cutoffs of each note, and the note's
    // spectrum against the same note with the vowel knob turned to that end.
    struct Case
    {
        int timbre;
        float vowelKnob; // where the knob alone puts the same vowel
        float f1, f2;    // that vowel's formants
    };
    const Case cases[] = { { 0, 0.0f, 320.0f, 800.0f }, { 64, 0.5f, 400.0f, 1450.0f }, { 127, 1.0f, 600.0f, 1750.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.timbre);
        Performance performance;
        performance.zone (1, 15);
        performance.add (juce::MidiMessage::controllerEvent (2, 74, c.timbre), 0.0);
        performance.add (juce::MidiMessage::noteOn (2, 43, 0.8f), 0.0);
        performance.add (juce::MidiMessage::noteOn (3, 50, 0.8f), 0.0);

        auto settings = settingsForTests();
        settings.vowel = 0.5f;
        std::map<int, schluerf::FilterCutoffs> cutoffs;
        play (performance, 0.5, {}, settings,
              [&] (processor::BurpSynthesiser& synth)
              {
                  for (int i = 0; i < synth.getNumVoices(); ++i)
                      if (const auto* voice = dynamic_cast<const processor::BurpSynthVoice*> (synth.getVoice (i));
                          voice->isVoiceActive())
                          cutoffs[voice->getChannel()] = voice->getModel().state().cutoffs;
              });
        EXPECT_NEAR (cutoffs[2].formant1, c.f1, 0.5f);
        EXPECT_NEAR (cutoffs[2].formant2, c.f2, 0.5f);
        EXPECT_NEAR (cutoffs[3].formant1, 400.0f, 0.5f) << "the neighbour keeps the knob's vowel";
        EXPECT_NEAR (cutoffs[3].formant2, 1450.0f, 0.5f) << "the neighbour keeps the knob's vowel";

        Performance byKnob;
        byKnob.add (juce::MidiMessage::noteOn (2, 43, 0.8f), 0.0);
        auto knobSettings = settings;
        knobSettings.vowel = c.vowelKnob;
        const auto moved = slice (partOf (performance, 2, 1.0, settings), 0.5, 1.0);
        const auto knob = slice (play (byKnob, 1.0, {}, knobSettings), 0.5, 1.0);
        const auto rest = slice (play (byKnob, 1.0, {}, settings), 0.5, 1.0);
        const double f0 = pitchestimate::noteToHz (43.0);
        const double fromKnob = shapeDistance (spectrumShape (moved, f0), spectrumShape (knob, f0));
        const double fromRest = shapeDistance (spectrumShape (moved, f0), spectrumShape (rest, f0));
        std::cout << "[ timbre   ] " << c.timbre << ": spectrum " << fromKnob << " dB from the knob's vowel, "
                  << fromRest << " dB from the knob in the middle\n";
        EXPECT_LT (fromKnob, 0.1);
        if (c.timbre != 64)
            EXPECT_GT (fromRest, 2.0);
    }
}

TEST (MpePlay, WithoutMpeAftertouchPressesOneKeyAndChannelPressureEveryKey)
{
    Performance chord;
    chord.add (juce::MidiMessage::noteOn (1, 55, 0.8f), 0.0);
    chord.add (juce::MidiMessage::noteOn (1, 62, 0.8f), 0.0);

    Performance keyPressed = chord;
    keyPressed.add (juce::MidiMessage::aftertouchChange (1, 55, 127), 0.3);
    Performance allPressed = chord;
    allPressed.add (juce::MidiMessage::channelPressureChange (1, 127), 0.3);

    // Only the notes of channel 1 sound, so the part of one key is the chord minus a chord
    // without it: played here with the other key alone.
    const auto keyOf = [] (const Performance& performance, int key)
    {
        Performance without;
        for (const auto metadata : performance.midi)
        {
            const auto message = metadata.getMessage();
            if (! (message.isNoteOn() && message.getNoteNumber() == key))
                without.midi.addEvent (message, metadata.samplePosition);
        }
        auto part = play (performance, 1.0);
        const auto rest = play (without, 1.0);
        for (std::size_t i = 0; i < part.size(); ++i)
            part[i] -= rest[i];
        return slice (part, 0.5, 1.0);
    };

    const double still55 = rmsOf (keyOf (chord, 55)), still62 = rmsOf (keyOf (chord, 62));
    EXPECT_GT (decibels (rmsOf (keyOf (keyPressed, 55)) / still55), 3.0);
    EXPECT_NEAR (decibels (rmsOf (keyOf (keyPressed, 62)) / still62), 0.0, 1.0e-3);
    EXPECT_GT (decibels (rmsOf (keyOf (allPressed, 55)) / still55), 3.0);
    EXPECT_GT (decibels (rmsOf (keyOf (allPressed, 62)) / still62), 3.0);
}

TEST (MpePlay, NoExpressionPlaysExactlyAsWithoutTheMpeInput)
{
    // MPE switched on by force, with notes on member channels and nothing else, sounds exactly as
    // the same notes on one channel without MPE.
    Performance plain, members;
    for (int i = 0; i < 4; ++i)
    {
        plain.add (juce::MidiMessage::noteOn (1, 48 + 5 * i, 0.7f), 0.05 * i);
        members.add (juce::MidiMessage::noteOn (2 + i, 48 + 5 * i, 0.7f), 0.05 * i);
    }

    const auto expected = play (plain, 0.8);
    const auto forced =
        play (members, 0.8, [] (processor::MpeInput& mpe) { mpe.setMode (processor::MpeInput::Mode::on); });
    ASSERT_EQ (forced.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ (forced[i], expected[i]) << "sample " << i;
}

TEST (MpePlay, StaysCleanThroughFloodsZoneChangesAndASecondNoteOnAChannel)
{
    // Bend, pressure and timbre on every sample of a block, the pressure sweeping from nothing to
    // the top in that one block; then the zone switched off and on while the notes sound, and a
    // second note on a channel that already holds one.
    Performance performance;
    performance.zone (1, 15);
    performance.add (juce::MidiMessage::noteOn (2, 57, 0.8f), 0.0);
    performance.add (juce::MidiMessage::noteOn (3, 64, 0.8f), 0.0);
    const int floodStart = at (0.4);
    for (int i = 0; i < blockSize; ++i)
    {
        performance.midi.addEvent (juce::MidiMessage::channelPressureChange (2, i * 127 / (blockSize - 1)),
                                   floodStart + i);
        performance.midi.addEvent (juce::MidiMessage::pitchWheel (2, 8192 + i), floodStart + i);
        performance.midi.addEvent (juce::MidiMessage::controllerEvent (2, 74, 64 + i * 63 / blockSize), floodStart + i);
    }
    performance.zone (1, 0, 0.6);
    performance.zone (1, 15, 0.7);
    performance.add (juce::MidiMessage::noteOn (3, 69, 0.8f), 0.8);

    const auto sound = play (performance, 1.2);
    for (const float x : sound)
        ASSERT_TRUE (std::isfinite (x));

    // No click: around the sweep, the largest step from one sample to the next is no larger than
    // the largest of the steady sound that follows at full pressure.
    double sweepStep = 0.0, steadyStep = 0.0;
    for (int i = floodStart; i < floodStart + at (0.05); ++i)
        sweepStep = std::max (sweepStep, static_cast<double> (std::abs (sound[i + 1] - sound[i])));
    for (int i = at (0.5); i < at (0.59); ++i)
        steadyStep = std::max (steadyStep, static_cast<double> (std::abs (sound[i + 1] - sound[i])));
    EXPECT_LE (sweepStep, steadyStep * 1.05);

    // Both notes on channel 3 sound at the end.
    const auto third = partOf (performance, 3, 1.2);
    EXPECT_GT (rmsOf (slice (third, 0.9, 1.2)), 1.0e-3);
}

TEST (MpePlay, TheMasterChannelsSustainPedalHoldsEveryNoteOfItsZone)
{
    // Two notes on member channels, released while the pedal on the master channel is down: they
    // sound on until the pedal goes up. A pedal on a member channel holds only its own note.
    const auto twoNotesReleasedUnderThePedalOf = [] (int pedalChannel)
    {
        Performance notes;
        notes.zone (1, 15);
        notes.add (juce::MidiMessage::noteOn (2, 55, 0.8f), 0.0);
        notes.add (juce::MidiMessage::noteOn (3, 62, 0.8f), 0.0);
        notes.add (juce::MidiMessage::controllerEvent (pedalChannel, 64, 127), 0.1);
        notes.add (juce::MidiMessage::noteOff (2, 55), 0.2);
        notes.add (juce::MidiMessage::noteOff (3, 62), 0.2);
        return notes;
    };

    auto performance = twoNotesReleasedUnderThePedalOf (1);
    performance.add (juce::MidiMessage::controllerEvent (1, 64, 0), 0.8);

    const auto sound = play (performance, 1.6);
    EXPECT_GT (rmsOf (slice (sound, 0.6, 0.8)), 0.3 * rmsOf (slice (sound, 0.1, 0.2))) << "held by the pedal";
    EXPECT_LT (rmsOf (slice (sound, 1.4, 1.6)), 1.0e-3) << "released with the pedal";

    const auto memberPedal = twoNotesReleasedUnderThePedalOf (2);
    EXPECT_GT (rmsOf (slice (partOf (memberPedal, 2, 1.0), 0.6, 0.8)), 1.0e-2) << "channel 2 held by its pedal";
    EXPECT_LT (rmsOf (slice (partOf (memberPedal, 3, 1.0), 0.8, 1.0)), 1.0e-3) << "channel 3 released";
}

TEST (MpePlay, TheSwitchFromTheWindowMovesTheSoundingNotesAtTheNextBlock)
{
    // Key 60 on channel 2 with the wheel a quarter up: 12 semitones with MPE on (the member
    // channels' 48), half a semitone without (the wheel's 2), as the window is told.
    processor::SchluerforgelProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    processor.getMpeSettings().setMode (processor::MpeInput::Mode::on);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::pitchWheel (2, 8192 + 2048), 0);
    midi.addEvent (juce::MidiMessage::noteOn (2, 60, 0.8f), 0);
    processor.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (processor.getMpeSettings().getKeyBends()[60], 12.0f);
    EXPECT_TRUE (processor.getMpeSettings().isActive());

    const struct
    {
        processor::MpeInput::Mode mode;
        float bend;
    } steps[] = { { processor::MpeInput::Mode::off, 0.5f },
                  { processor::MpeInput::Mode::automatic, 0.5f },
                  { processor::MpeInput::Mode::on, 12.0f } };
    for (const auto& step : steps)
    {
        processor.getMpeSettings().setMode (step.mode);
        midi.clear();
        processor.processBlock (buffer, midi);
        EXPECT_FLOAT_EQ (processor.getMpeSettings().getKeyBends()[60], step.bend);
        EXPECT_EQ (processor.getMpeSettings().isActive(), step.mode == processor::MpeInput::Mode::on);
    }

    // Other bend ranges from the window, too.
    processor.getMpeSettings().setBendRanges (24, 2);
    processor.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (processor.getMpeSettings().getKeyBends()[60], 6.0f);
    processor.releaseResources();
}

TEST (MpePlay, MessagesWithDataBytesAboveOneHundredTwentySevenMeanNothing)
{
    // What a broken sender or a damaged file may hold: keys, values and controller numbers with
    // the top bit set. None of them may reach past the tables, or move a note's expression.
    processor::MpeInput mpe;
    mpe.setMode (processor::MpeInput::Mode::on);
    const std::vector<std::vector<juce::uint8>> messages = {
        { 0x92, 149, 127 }, { 0xa2, 200, 90 },  { 0xa2, 60, 200 }, { 0xb2, 202, 100 }, { 0xb2, 74, 200 },
        { 0xd2, 255 },      { 0xe2, 255, 255 }, { 0xb1, 101, 0 },  { 0xb1, 100, 0 },   { 0xb1, 6, 130 },
    };
    for (const auto& bytes : messages)
    {
        const juce::MidiMessage message (bytes.data(), static_cast<int> (bytes.size()));
        EXPECT_FALSE (mpe.process (message)) << message.getDescription();
    }

    const auto expression = mpe.expressionOf (2, 60);
    EXPECT_EQ (expression.bend, 0.0f);
    EXPECT_EQ (expression.pressure, 0.0f);
    EXPECT_EQ (expression.timbre, 0.0f);
    EXPECT_EQ (mpe.getPerNoteBendRange(), 48);
}
