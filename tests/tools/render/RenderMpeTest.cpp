// The renderer plays MPE files: notes on member channels bent, each its own way, by their own
// channel's pitch bend, with the zone configured in the file or switched on by --mpe.
#include "tests/support/PitchEstimate.h"
#include "tests/tools/render/RenderTestSupport.h"

#include <cmath>

namespace
{
using rendertest::runRenderer;

class RenderMpe : public rendertest::ScratchDirectoryTest
{
protected:
    /** A file with key 60 on channel 2 and key 67 on channel 3, each bent by `wheel2` and
        `wheel3` before it starts; with a configuration message for the lower zone if asked. */
    juce::File writeFile (bool configures, int wheel2, int wheel3)
    {
        constexpr double ticksPerSecond = 1920.0; // 960 a quarter note, at 120 beats a minute
        juce::MidiMessageSequence track;
        if (configures)
            for (const auto& [number, value] : { std::pair{ 101, 0 }, { 100, 6 }, { 6, 15 } })
                track.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 0.0);
        track.addEvent (juce::MidiMessage::pitchWheel (2, wheel2), 0.0);
        track.addEvent (juce::MidiMessage::pitchWheel (3, wheel3), 0.0);
        for (const auto& [channel, key] : { std::pair{ 2, 60 }, { 3, 67 } })
        {
            track.addEvent (juce::MidiMessage::noteOn (channel, key, 0.8f), 0.25 * ticksPerSecond);
            track.addEvent (juce::MidiMessage::noteOff (channel, key), 1.75 * ticksPerSecond);
        }
        track.updateMatchedPairs();

        juce::MidiFile midiFile;
        midiFile.setTicksPerQuarterNote (960);
        juce::MidiMessageSequence tempo;
        tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
        midiFile.addTrack (tempo);
        midiFile.addTrack (track);

        const auto midi = file ("mpe.mid");
        juce::FileOutputStream stream (midi);
        stream.setPosition (0);
        stream.truncate();
        EXPECT_TRUE (midiFile.writeTo (stream));
        return midi;
    }

    /** The pitch the render of the file holds once both notes have settled, at roughness 0;
        nothing if it holds no single pitch. */
    std::optional<double> pitchOfRender (const juce::File& midi, const juce::StringArray& options)
    {
        const auto output = file ("mpe.wav");
        auto arguments = options;
        arguments.addArray ({ "--set", "roughness=0", "--set", "cellar=0", "--set", "length=endlos",
                              midi.getFullPathName(), output.getFullPathName() });
        const auto run = runRenderer (arguments);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        const auto wav = rendertest::readWavFile (output);
        if (! wav.has_value())
            return {};
        return pitchestimate::estimateFundamental (wav->mono (0.9, 1.7), wav->sampleRate);
    }
};
} // namespace

TEST_F (RenderMpe, AFileThatConfiguresItsZoneOrTheFlagPlaysEachNoteBentItsOwnWay)
{
    // Both notes bent onto one pitch, key 60 up 4 semitones and key 67 down 3 (at the member
    // channels' 48 semitones): the render holds a single pitch, E4. Without MPE the same wheels
    // bend only a fraction of that (2 semitones at most) and the two notes stay apart.
    const int up4 = 8192 + 4 * 8192 / 48 + 1;
    const int down3 = 8192 - 3 * 8192 / 48;
    const double e4 = pitchestimate::noteToHz (64.0);

    for (const auto& [configures, options] :
         { std::pair{ true, juce::StringArray() }, std::pair{ false, juce::StringArray ("--mpe") } })
    {
        SCOPED_TRACE (configures ? "configured in the file" : "--mpe");
        const auto estimate = pitchOfRender (writeFile (configures, up4, down3), options);
        ASSERT_TRUE (estimate.has_value());
        EXPECT_NEAR (pitchestimate::centsBetween (*estimate, e4), 0.0, 2.0) << *estimate << " Hz";
    }

    const auto plain = pitchOfRender (writeFile (false, up4, down3), {});
    EXPECT_FALSE (plain.has_value() && std::abs (pitchestimate::centsBetween (*plain, e4)) < 10.0)
        << "without MPE the notes are bent by the wheel's 2 semitones, not onto one pitch";
}
