#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "instrument/FactorySounds.h"
#include "processor/SoundLibrary.h"
#include "processor/StateBlock.h"
#include "tests/support/PitchEstimate.h"
#include "tests/support/VariedTiming.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The built VST3 bundle, loaded the way a DAW loads it: through the VST3 interfaces of the
// shared library in the bundle, without any knowledge of the code inside.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

const juce::StringArray& parameterNames()
{
    static const juce::StringArray names{ "Typ",
                                          "Spiel",
                                          "Druck",
                                          utf8 ("L\xc3\xa4nge"),
                                          "Rauheit",
                                          utf8 ("Kohlens\xc3\xa4ure"),
                                          "Vokal",
                                          utf8 ("Aufrei\xc3\x9f"
                                                "en"),
                                          "Kehle",
                                          "Ausklang",
                                          "Keller",
                                          utf8 ("Lautst\xc3\xa4rke") };
    return names;
}

class Vst3Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const juce::File bundle (SCHLUERFORGEL_VST3_BUNDLE);
        ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName() << " is missing: build the VST3 target first";

        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle.getFullPathName());
        ASSERT_EQ (types.size(), 1) << "the bundle should hold exactly one plug-in";
        description = *types[0];

        juce::String error;
        plugin = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();

        plugin.reset();
    }

    /** The parameter the host lists under a name, or nothing. */
    juce::AudioProcessorParameter* parameterNamed (const juce::String& name) const
    {
        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (100) == name)
                return parameter;

        return nullptr;
    }

    /** Whether a parameter is the one the framework adds for choosing a program: its values read
        as the names of the programs, in their order. */
    bool isProgramSelector (const juce::AudioProcessorParameter& parameter) const
    {
        const auto numPrograms = plugin->getNumPrograms();

        if (numPrograms < 2)
            return false;

        for (int program = 0; program < numPrograms; ++program)
            if (parameter.getText ((float) program / (float) (numPrograms - 1), 100) !=
                plugin->getProgramName (program))
                return false;

        return true;
    }

    /** The names of the programs in every program list the plug-in announces through the VST3
        unit interface, where Steinberg's validator and hosts look for them. */
    juce::StringArray programsInUnitInfo() const
    {
        struct ComponentFinder : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        } finder;
        plugin->getExtensions (finder);

        juce::StringArray names;
        Steinberg::Vst::IUnitInfo* unitInfo = nullptr;
        if (finder.component == nullptr ||
            finder.component->queryInterface (Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**> (&unitInfo)) !=
                Steinberg::kResultOk)
            return names;

        for (Steinberg::int32 list = 0; list < unitInfo->getProgramListCount(); ++list)
        {
            Steinberg::Vst::ProgramListInfo info{};
            if (unitInfo->getProgramListInfo (list, info) != Steinberg::kResultOk)
                continue;

            for (Steinberg::int32 program = 0; program < info.programCount; ++program)
            {
                Steinberg::Vst::String128 name{};
                if (unitInfo->getProgramName (info.id, program, name) == Steinberg::kResultOk)
                    names.add (juce::String (
                        juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
            }
        }

        unitInfo->release();
        return names;
    }

    /** The instrument's own state inside the component state of the host's plug-in state, as a
        host saves it in its project, read as the instrument reads it. Null when there is none. */
    static std::unique_ptr<juce::XmlElement> instrumentStateIn (const juce::MemoryBlock& hostState)
    {
        const auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        const auto* component = hostXml != nullptr ? hostXml->getChildByName ("IComponent") : nullptr;

        juce::MemoryBlock componentState;
        if (component == nullptr || ! componentState.fromBase64Encoding (component->getAllSubText()))
            return {};

        // The wrapper puts its own data behind the block; the block's length field ends it.
        const std::string_view bytes (static_cast<const char*> (componentState.getData()), componentState.getSize());
        const auto start = bytes.find ("VC2!");
        if (start == std::string_view::npos)
            return {};

        return processor::StateBlock::read (bytes.data() + start, bytes.size() - start, "SCHLUERFORGEL").state;
    }

    static juce::MemoryBlock projectStateOf (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);
        return hostState;
    }

    /** The parameter values in the state a host saves in its project, by parameter ID. Empty when
        there is none. */
    std::map<juce::String, double> instrumentStateInProject() const
    {
        std::map<juce::String, double> values;

        if (const auto state = instrumentStateIn (projectStateOf (*plugin)))
            for (const auto* child : state->getChildIterator())
                values[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");

        return values;
    }

    /** A second instance of the plug-in, as a host makes one when it reopens a project. */
    std::unique_ptr<juce::AudioPluginInstance> anotherInstance()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    /** The value of a parameter as the instrument knows it, in its own units, through the text
        the plug-in gives the host. */
    static juce::String textOf (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
                return parameter->getCurrentValueAsText();

        return {};
    }

    /** The instrument's own state inside a project state the host saved: it travels in the host's
        state, base64-encoded, followed by the framework's private data. Null if it is not there. */
    static std::unique_ptr<juce::XmlElement> instrumentStateOf (const juce::MemoryBlock& hostState)
    {
        const auto host = juce::AudioPluginInstance::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        const auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock componentState;
        if (component == nullptr || ! componentState.fromBase64Encoding (component->getAllSubText()))
            return {};

        return juce::AudioPluginInstance::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());
    }

    /** The project state with the instrument's own state changed, as a later release or the
        window would leave it; empty if the state is not where it should be. */
    static juce::MemoryBlock withInstrumentState (const juce::MemoryBlock& hostState,
                                                  const std::function<void (juce::XmlElement&)>& change)
    {
        auto host = juce::AudioPluginInstance::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock componentState;
        if (component == nullptr || ! componentState.fromBase64Encoding (component->getAllSubText()))
            return {};

        auto instrument =
            juce::AudioPluginInstance::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());
        const auto instrumentBytes = 9 + (size_t) componentState.getBitRange (32, 32);
        if (instrument == nullptr || instrumentBytes > componentState.getSize())
            return {};

        change (*instrument);

        juce::MemoryBlock changed;
        juce::AudioPluginInstance::copyXmlToBinary (*instrument, changed);
        changed.append (static_cast<const char*> (componentState.getData()) + instrumentBytes,
                        componentState.getSize() - instrumentBytes);
        component->deleteAllTextElements();
        component->addTextElement (changed.toBase64Encoding());

        juce::MemoryBlock result;
        juce::AudioPluginInstance::copyXmlToBinary (*host, result);
        return result;
    }

    /** Plays one key for a while on a MIDI channel, after the messages of `atStart`, and returns
        what the plug-in rendered, channel by channel. */
    juce::AudioBuffer<float> playKey (int note, double heldSeconds, double totalSeconds, int midiChannel = 1,
                                      const juce::MidiBuffer& atStart = {})
    {
        const int numChannels = plugin->getTotalNumOutputChannels();
        const int total = juce::roundToInt (totalSeconds * sampleRate);
        const int releaseAt = juce::roundToInt (heldSeconds * sampleRate);

        juce::AudioBuffer<float> result (numChannels, total);
        juce::AudioBuffer<float> block (numChannels, blockSize);
        juce::MidiBuffer midi;

        for (int start = 0; start < total; start += blockSize)
        {
            const int length = std::min (blockSize, total - start);
            block.clear();
            midi.clear();

            if (start == 0)
            {
                midi.addEvents (atStart, 0, -1, 0);
                midi.addEvent (juce::MidiMessage::noteOn (midiChannel, note, (juce::uint8) 100), 0);
            }

            if (releaseAt >= start && releaseAt < start + length)
                midi.addEvent (juce::MidiMessage::noteOff (midiChannel, note), releaseAt - start);

            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), numChannels, length);
            plugin->processBlock (view, midi);

            for (int channel = 0; channel < numChannels; ++channel)
                result.copyFrom (channel, start, block, channel, 0, length);
        }

        return result;
    }

    /** The pitch a key held for a second sounds at, after its onset, played from the start of the
        plug-in's playback; `midiChannel` and `atStart` as for playKey(). */
    std::optional<double> pitchOfKey (int note, int midiChannel = 1, const juce::MidiBuffer& atStart = {})
    {
        plugin->enableAllBuses();
        plugin->prepareToPlay (sampleRate, blockSize);
        const auto rendered = playKey (note, 1.0, 1.2, midiChannel, atStart);
        std::vector<float> mono (static_cast<std::size_t> (rendered.getNumSamples()), 0.0f);
        for (int channel = 0; channel < rendered.getNumChannels(); ++channel)
            for (int i = 0; i < rendered.getNumSamples(); ++i)
                mono[static_cast<std::size_t> (i)] += rendered.getSample (channel, i);

        const auto from = static_cast<std::size_t> (0.3 * sampleRate);
        const auto to = static_cast<std::size_t> (0.9 * sampleRate);
        return pitchestimate::estimateFundamental (mono.data() + from, to - from, sampleRate);
    }

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_F (Vst3Host, FindsAnInstrumentThatTakesMidiAndPlaysStereo)
{
    EXPECT_EQ (description.name, "Schluerforgel");
    EXPECT_EQ (description.manufacturerName, "Tavik Soft");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.version, "1.0.0");

    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 0);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (plugin->hasEditor());
}

TEST_F (Vst3Host, ListsEveryProgramByName)
{
    juce::StringArray programs;
    for (int program = 0; program < schluerf::FactorySounds::getNumPrograms(); ++program)
        programs.add (processor::SoundLibrary::getProgramName (program));

    // A program without a name fails Steinberg's validator, and hosts show it blank.
    EXPECT_EQ (programsInUnitInfo(), programs);

    juce::StringArray listedByTheHost;
    for (int program = 0; program < plugin->getNumPrograms(); ++program)
        listedByTheHost.add (plugin->getProgramName (program));

    EXPECT_EQ (listedByTheHost, programs);
    EXPECT_EQ (plugin->getCurrentProgram(), 0);
}

TEST_F (Vst3Host, AProgramChosenInTheHostGoesIntoTheProjectItSaves)
{
    // From the last program back to the first, so that every step changes the sound.
    for (int program = schluerf::FactorySounds::getNumPrograms() - 1; program >= 0; --program)
    {
        SCOPED_TRACE (processor::SoundLibrary::getProgramName (program));
        plugin->setCurrentProgram (program);
        EXPECT_EQ (plugin->getCurrentProgram(), program);

        const auto saved = instrumentStateInProject();
        ASSERT_FALSE (saved.empty());

        for (const auto* parameter : schluerf::Parameters::all)
        {
            ASSERT_EQ (saved.count (parameter->id), 1u) << parameter->id;
            EXPECT_NEAR (saved.at (parameter->id), schluerf::FactorySounds::getProgramValue (program, *parameter),
                         1.0e-5 * (parameter->range.end - parameter->range.start))
                << parameter->id;
        }
    }
}

TEST_F (Vst3Host, ListsTheTwelveParametersByTheirNamesForAutomation)
{
    juce::StringArray automatable;
    int programSelectors = 0;

    for (auto* parameter : plugin->getParameters())
    {
        if (! parameter->isAutomatable() || plugin->getBypassParameter() == parameter)
            continue;

        if (isProgramSelector (*parameter))
            ++programSelectors;
        else
            automatable.add (parameter->getName (100));
    }

    EXPECT_EQ (automatable, parameterNames());

    // Beside them, the one parameter through which the host automates the choice of program.
    EXPECT_EQ (programSelectors, 1);

    // The host shows the instrument's own texts for the values.
    auto* type = parameterNamed ("Typ");
    ASSERT_NE (type, nullptr);
    EXPECT_EQ (type->getCurrentValueAsText(), "Bierbass");
    EXPECT_EQ (type->getText (1.0f, 100), "Hickser");
    EXPECT_EQ (type->getNumSteps(), 4);

    auto* pressure = parameterNamed ("Druck");
    ASSERT_NE (pressure, nullptr);
    EXPECT_EQ (pressure->getCurrentValueAsText(), "60 %");

    auto* length = parameterNamed (utf8 ("L\xc3\xa4nge"));
    ASSERT_NE (length, nullptr);
    EXPECT_EQ (length->getText (1.0f, 100), "endlos");
}

TEST_F (Vst3Host, PlaysAKeyAtItsPitch)
{
    plugin->enableAllBuses();
    plugin->prepareToPlay (sampleRate, blockSize);

    for (const int note : { 45, 69 })
    {
        SCOPED_TRACE (note);
        const auto rendered = playKey (note, 1.0, 1.5);

        float peak = 0.0f;
        bool allFinite = true;
        std::vector<float> mono (static_cast<std::size_t> (rendered.getNumSamples()), 0.0f);

        for (int channel = 0; channel < rendered.getNumChannels(); ++channel)
        {
            for (int i = 0; i < rendered.getNumSamples(); ++i)
            {
                const float sample = rendered.getSample (channel, i);
                allFinite = allFinite && std::isfinite (sample);
                peak = std::max (peak, std::abs (sample));
                mono[static_cast<std::size_t> (i)] += sample;
            }
        }

        ASSERT_TRUE (allFinite);
        EXPECT_GT (peak, 0.05f);
        EXPECT_LE (peak, 1.0f); // the soft clip keeps it within full scale

        // Between the settled onset and the release, the burp sounds at the key's pitch.
        const auto from = static_cast<std::size_t> (0.3 * sampleRate);
        const auto to = static_cast<std::size_t> (0.9 * sampleRate);
        const auto hz = pitchestimate::estimateFundamental (mono.data() + from, to - from, sampleRate);
        ASSERT_TRUE (hz.has_value());
        EXPECT_NEAR (pitchestimate::centsBetween (*hz, pitchestimate::noteToHz (note)), 0.0, 10.0);

        // The next key starts without this one's reverb tail.
        plugin->reset();
    }
}

TEST_F (Vst3Host, SavedStateBringsBackTheSound)
{
    auto* type = parameterNamed ("Typ");
    auto* gain = parameterNamed (utf8 ("Lautst\xc3\xa4rke"));
    ASSERT_NE (type, nullptr);
    ASSERT_NE (gain, nullptr);

    type->setValueNotifyingHost (1.0f); // Hickser
    gain->setValueNotifyingHost (0.2f); // a fifth of the way from -24 dB to +6 dB
    const auto savedGainText = gain->getCurrentValueAsText();
    ASSERT_EQ (savedGainText, "-18.0 dB");

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    type->setValueNotifyingHost (0.0f);
    gain->setValueNotifyingHost (0.9f);
    ASSERT_EQ (type->getCurrentValueAsText(), "Bierbass");

    plugin->setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_FLOAT_EQ (type->getValue(), 1.0f);
    EXPECT_EQ (type->getCurrentValueAsText(), "Hickser");
    EXPECT_EQ (gain->getCurrentValueAsText(), savedGainText);

    // A second instance, as in a reopened project, comes up with the saved sound too.
    auto reopened = anotherInstance();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());

    juce::StringArray reopenedTexts;
    for (auto* parameter : reopened->getParameters())
        if (parameter->getName (100) == "Typ" || parameter->getName (100) == gain->getName (100))
            reopenedTexts.add (parameter->getCurrentValueAsText());

    EXPECT_EQ (reopenedTexts, juce::StringArray (juce::String ("Hickser"), savedGainText));
}

TEST_F (Vst3Host, ATuningInTheStateRetunesTheKeysAndComesBackWithTheProject)
{
    // The project's state as the window leaves it after loading a scale of 19 equal steps.
    juce::String scale ("19 gleiche Stufen\n19\n");
    for (int step = 1; step <= 19; ++step)
        scale << juce::String (1200.0 * step / 19.0, 6) << "\n";

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    const auto tuned = withInstrumentState (state,
                                            [&scale] (juce::XmlElement& instrument)
                                            {
                                                auto* tuning = instrument.createNewChildElement ("TUNING");
                                                tuning->setAttribute ("scale", scale);
                                                tuning->setAttribute ("mapping", "");
                                            });
    ASSERT_GT (tuned.getSize(), 0u);

    // Key 69 lies nine of the nineteen steps above middle C, no longer at 440 Hz.
    const double expectedHz = 261.6255653 * std::pow (2.0, 9.0 / 19.0);
    const auto pitchOfKey69 = [this] { return pitchOfKey (69); };

    plugin->setStateInformation (tuned.getData(), (int) tuned.getSize());
    const auto played = pitchOfKey69();
    ASSERT_TRUE (played.has_value());
    EXPECT_NEAR (pitchestimate::centsBetween (*played, expectedHz), 0.0, 10.0) << *played << " Hz";

    // Saved with the project and reopened in a new instance: the same tuning.
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    auto reopened = anotherInstance();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    plugin = std::move (reopened);

    const auto replayed = pitchOfKey69();
    ASSERT_TRUE (replayed.has_value());
    EXPECT_NEAR (pitchestimate::centsBetween (*replayed, expectedHz), 0.0, 10.0) << *replayed << " Hz";
}

TEST_F (Vst3Host, MpeSwitchedOnInTheProjectBendsANoteByItsChannelAndComesBackWithTheProject)
{
    // The project's state as the window leaves it with MPE switched on and the member channels'
    // bend range at 24 semitones.
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    const auto withMpe = withInstrumentState (state,
                                              [] (juce::XmlElement& instrument)
                                              {
                                                  auto* mpe = instrument.createNewChildElement ("MPE");
                                                  mpe->setAttribute ("mode", "on");
                                                  mpe->setAttribute ("perNoteBendRange", 24);
                                                  mpe->setAttribute ("masterBendRange", 2);
                                              });
    ASSERT_GT (withMpe.getSize(), 0u);

    // Key 60 on member channel 2, its channel's wheel a quarter up: 6 of the 24 semitones, where
    // without MPE it would bend half a semitone. The wheel reaches the plug-in the VST3 way, as a
    // parameter the host maps the MIDI message to.
    const double expectedHz = pitchestimate::noteToHz (66.0);
    const auto pitchOfBentKey = [this]
    {
        juce::MidiBuffer bend;
        bend.addEvent (juce::MidiMessage::pitchWheel (2, 8192 + 2048), 0);
        return pitchOfKey (60, 2, bend);
    };

    plugin->setStateInformation (withMpe.getData(), (int) withMpe.getSize());
    const auto played = pitchOfBentKey();
    ASSERT_TRUE (played.has_value());
    EXPECT_NEAR (pitchestimate::centsBetween (*played, expectedHz), 0.0, 10.0) << *played << " Hz";

    // Saved with the project and reopened in a new instance: MPE still on, the range still 24.
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto instrument = instrumentStateOf (saved);
    ASSERT_NE (instrument, nullptr);
    const auto* mpe = instrument->getChildByName ("MPE");
    ASSERT_NE (mpe, nullptr);
    EXPECT_EQ (mpe->getStringAttribute ("mode"), "on");
    EXPECT_EQ (mpe->getIntAttribute ("perNoteBendRange"), 24);

    auto reopened = anotherInstance();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    plugin = std::move (reopened);

    const auto replayed = pitchOfBentKey();
    ASSERT_TRUE (replayed.has_value());
    EXPECT_NEAR (pitchestimate::centsBetween (*replayed, expectedHz), 0.0, 10.0) << *replayed << " Hz";
}

TEST_F (Vst3Host, TheNameOfTheMusiciansOwnSoundComesBackWithTheProject)
{
    // The project's state while one of the musician's own sounds plays, as the window leaves it.
    const auto name = utf8 ("Mein R\xc3\xbclpser");
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    const auto withSound = withInstrumentState (state, [&name] (juce::XmlElement& instrument)
                                                { instrument.setAttribute ("sound", name); });
    ASSERT_GT (withSound.getSize(), 0u);

    // Restored, saved by the host and reopened in a new instance: still that sound.
    plugin->setStateInformation (withSound.getData(), (int) withSound.getSize());
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    auto reopened = anotherInstance();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock savedAgain;
    reopened->getStateInformation (savedAgain);

    for (const auto* block : { &saved, &savedAgain })
    {
        const auto instrument = instrumentStateOf (*block);
        ASSERT_NE (instrument, nullptr);
        EXPECT_EQ (instrument->getStringAttribute ("sound"), name);
    }
}

//==============================================================================
// What a DAW does with programs around a saved project: it restores the plug-in's state and then
// often chooses again the program it remembers as the last one chosen.

TEST_F (Vst3Host, ASoundChosenAndChangedComesBackChangedAfterTheHostChoosesItAgain)
{
    const auto bierhalle = schluerf::FactorySounds::findProgram ("Bierhalle");
    ASSERT_TRUE (bierhalle.has_value());

    plugin->setCurrentProgram (*bierhalle);
    auto* cellar = parameterNamed ("Keller");
    ASSERT_NE (cellar, nullptr);
    cellar->setValueNotifyingHost (0.1f); // the cellar's range is 0..1
    ASSERT_EQ (cellar->getCurrentValueAsText(), "10 %");
    const auto project = projectStateOf (*plugin);

    for (int reopening = 1; reopening <= 2; ++reopening)
    {
        SCOPED_TRACE (reopening);
        auto reopened = anotherInstance();
        ASSERT_NE (reopened, nullptr);
        reopened->setStateInformation (project.getData(), (int) project.getSize());
        EXPECT_EQ (reopened->getCurrentProgram(), *bierhalle);

        reopened->setCurrentProgram (*bierhalle);

        EXPECT_EQ (textOf (*reopened, "Keller"), "10 %");
        EXPECT_EQ (reopened->getCurrentProgram(), *bierhalle);
        EXPECT_EQ (reopened->getProgramName (reopened->getCurrentProgram()), "Bierhalle");

        const auto state = instrumentStateIn (projectStateOf (*reopened));
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getIntAttribute ("program", -1), *bierhalle);
        EXPECT_EQ (state->getStringAttribute ("changed"), "1");
        EXPECT_DOUBLE_EQ (
            state->getChildByAttribute ("id", "cellar")->getDoubleAttribute ("value"),
            instrumentStateIn (project)->getChildByAttribute ("id", "cellar")->getDoubleAttribute ("value"));
    }
}

TEST_F (Vst3Host, AnotherSoundChosenAfterReopeningBringsItsValuesAndNothingOfTheFirst)
{
    const auto bierhalle = schluerf::FactorySounds::findProgram ("Bierhalle");
    const auto knurrhahn = schluerf::FactorySounds::findProgram ("Knurrhahn");
    ASSERT_TRUE (bierhalle.has_value() && knurrhahn.has_value());

    plugin->setCurrentProgram (*bierhalle);
    const auto project = projectStateOf (*plugin);

    auto reopened = anotherInstance();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (project.getData(), (int) project.getSize());
    reopened->setCurrentProgram (*bierhalle);
    reopened->setCurrentProgram (*knurrhahn);
    EXPECT_EQ (reopened->getCurrentProgram(), *knurrhahn);

    const auto state = instrumentStateIn (projectStateOf (*reopened));
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getIntAttribute ("program", -1), *knurrhahn);
    EXPECT_EQ (state->getStringAttribute ("changed"), "0");
    for (const auto* parameter : schluerf::Parameters::all)
    {
        const auto* child = state->getChildByAttribute ("id", parameter->id);
        ASSERT_NE (child, nullptr) << parameter->id;
        EXPECT_NEAR (child->getDoubleAttribute ("value"),
                     schluerf::FactorySounds::getProgramValue (*knurrhahn, *parameter),
                     1.0e-5 * (parameter->range.end - parameter->range.start))
            << parameter->id;
    }
}

//==============================================================================
// The same under stress: each scenario many times, the host's steps separated by varied pauses,
// sometimes with an audio thread playing blocks all the while, so that the plug-in's own message
// thread (where it tells the host a program's values again) and the audio thread meet the host's
// steps in every order.

/** Plays blocks of an instance on an audio thread of its own for as long as it lives, with
    varied pauses between them. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& instance)
    {
        instance.enableAllBuses();
        instance.prepareToPlay (sampleRate, blockSize);
        thread = std::thread (
            [this, &instance]
            {
                juce::AudioBuffer<float> buffer (instance.getTotalNumOutputChannels(), blockSize);
                juce::MidiBuffer midi;
                while (! stop.load())
                {
                    buffer.clear();
                    instance.processBlock (buffer, midi);
                    variedtiming::pause (500);
                }
            });
    }

    ~AudioThread()
    {
        stop = true;
        thread.join();
    }

private:
    std::atomic<bool> stop{ false };
    std::thread thread;
};

class Vst3HostUnderStress : public Vst3Host
{
protected:
    /** What in the instrument's state inside a project differs from a program's values with some
        exceptions (plain values by parameter ID), from the program and from whether it was
        changed; empty when nothing does. */
    static std::string differencesFrom (const juce::MemoryBlock& project, int program, bool changed,
                                        const std::map<juce::String, double>& exceptions = {});
};

std::string Vst3HostUnderStress::differencesFrom (const juce::MemoryBlock& project, int program, bool changed,
                                                  const std::map<juce::String, double>& exceptions)
{
    const auto state = instrumentStateIn (project);
    if (state == nullptr)
        return "no state";

    std::string differences;
    if (state->getIntAttribute ("program", -1) != program)
        differences += " program " + state->getStringAttribute ("program").toStdString();
    if (state->getIntAttribute ("changed", -1) != (changed ? 1 : 0))
        differences += " changed " + state->getStringAttribute ("changed").toStdString();

    for (const auto* info : schluerf::Parameters::all)
    {
        const auto exception = exceptions.find (info->id);
        const auto expected = exception != exceptions.end()
                                  ? exception->second
                                  : (double) schluerf::FactorySounds::getProgramValue (program, *info);
        const auto* child = state->getChildByAttribute ("id", info->id);
        if (child == nullptr ||
            std::abs (child->getDoubleAttribute ("value") - expected) > 1.0e-5 * (info->range.end - info->range.start))
            differences +=
                " " + std::string (info->id) + " " +
                (child == nullptr ? std::string ("missing") : child->getStringAttribute ("value").toStdString());
    }

    return differences;
}

/** The parameter of an instance that the host lists under a name. */
juce::AudioProcessorParameter* parameterOf (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

TEST_F (Vst3HostUnderStress, ASoundChosenAndChangedSurvivesEverySaveAndReopening)
{
    // As above, repeated: Bierhalle chosen by the host, the cellar turned down at once, saved;
    // reopened twice from the last save, the host choosing Bierhalle again after each restore.
    const auto bierhalle = *schluerf::FactorySounds::findProgram ("Bierhalle");
    const std::map<juce::String, double> lowCellar{ { schluerf::Parameters::cellar.id, 0.1 } };
    const int repetitions = variedtiming::repetitions (5);
    int reopenings = 0;

    for (int repetition = 0; repetition < repetitions; ++repetition)
    {
        SCOPED_TRACE (repetition);
        juce::MemoryBlock project;
        {
            auto played = anotherInstance();
            ASSERT_NE (played, nullptr);
            std::optional<AudioThread> audio;
            if (repetition % 2 == 1)
                audio.emplace (*played);

            played->setCurrentProgram (bierhalle);
            variedtiming::pause();
            auto* cellar = parameterOf (*played, "Keller");
            ASSERT_NE (cellar, nullptr);
            cellar->setValueNotifyingHost (0.1f);
            variedtiming::pause();
            project = projectStateOf (*played);
            ASSERT_EQ (differencesFrom (project, bierhalle, true, lowCellar), "") << "when saved";
        }

        for (int reopening = 1; reopening <= 2; ++reopening)
        {
            auto reopened = anotherInstance();
            ASSERT_NE (reopened, nullptr);
            std::optional<AudioThread> audio;
            if ((repetition + reopening) % 2 == 1)
                audio.emplace (*reopened);

            reopened->setStateInformation (project.getData(), (int) project.getSize());
            variedtiming::pause();
            reopened->setCurrentProgram (bierhalle);
            variedtiming::pause();
            EXPECT_EQ (textOf (*reopened, "Keller"), "10 %") << "reopening " << reopening;
            project = projectStateOf (*reopened);
            ASSERT_EQ (differencesFrom (project, bierhalle, true, lowCellar), "") << "reopening " << reopening;
            ++reopenings;
        }
    }

    std::cout << "[          ] " << reopenings << " reopenings, no value lost" << std::endl;
}

TEST_F (Vst3HostUnderStress, AKnobTurnedJustAfterTheRestoreSurvivesTheBlocksAndTheNextSave)
{
    // The project restored while blocks play, and the host turns the pressure up just before or
    // after the first block puts the restored values back and tells them: it stays up.
    const auto bierhalle = *schluerf::FactorySounds::findProgram ("Bierhalle");
    plugin->setCurrentProgram (bierhalle);
    parameterNamed ("Keller")->setValueNotifyingHost (0.1f);
    const auto project = projectStateOf (*plugin);
    const std::map<juce::String, double> expected{ { schluerf::Parameters::cellar.id, 0.1 },
                                                   { schluerf::Parameters::pressure.id, 0.3 } };

    for (int repetition = 0; repetition < variedtiming::repetitions (5); ++repetition)
    {
        SCOPED_TRACE (repetition);
        auto reopened = anotherInstance();
        ASSERT_NE (reopened, nullptr);
        const AudioThread audio (*reopened);
        reopened->setStateInformation (project.getData(), (int) project.getSize());
        variedtiming::pause();
        parameterOf (*reopened, "Druck")->setValueNotifyingHost (0.3f); // the range is 0..1
        variedtiming::pause();
        ASSERT_EQ (differencesFrom (projectStateOf (*reopened), bierhalle, true, expected), "");
        variedtiming::pause (5000);
        ASSERT_EQ (differencesFrom (projectStateOf (*reopened), bierhalle, true, expected), "");
    }
}

TEST_F (Vst3HostUnderStress, AnotherSoundChosenAfterReopeningWhileBlocksPlayIsSavedWhole)
{
    // Reopened while blocks play, and Knurrhahn chosen at once, sometimes before the first block
    // after the restore: Knurrhahn entirely, nothing of the restored sound.
    const auto knurrhahn = *schluerf::FactorySounds::findProgram ("Knurrhahn");
    plugin->setCurrentProgram (*schluerf::FactorySounds::findProgram ("Bierhalle"));
    parameterNamed ("Keller")->setValueNotifyingHost (0.1f);
    const auto project = projectStateOf (*plugin);

    for (int repetition = 0; repetition < variedtiming::repetitions (5); ++repetition)
    {
        SCOPED_TRACE (repetition);
        auto reopened = anotherInstance();
        ASSERT_NE (reopened, nullptr);
        const AudioThread audio (*reopened);
        reopened->setStateInformation (project.getData(), (int) project.getSize());
        variedtiming::pause();
        reopened->setCurrentProgram (knurrhahn);
        ASSERT_EQ (differencesFrom (projectStateOf (*reopened), knurrhahn, false), "");
        variedtiming::pause (5000);
        ASSERT_EQ (differencesFrom (projectStateOf (*reopened), knurrhahn, false), "");
    }
}

TEST_F (Vst3Host, RestoredValuesAreWhatTheHostReadsWhicheverStepsCameBefore)
{
    // As a validator restores a state after its other checks ran in any order: programs chosen,
    // blocks played, values set at random, saved, set at random again, restored. Every value the
    // host reads afterwards is the saved one, and the instrument saves again what it restored.
    // (The framework's host sets a value on its own thread and again with the next block: an
    // audio thread playing meanwhile may set an older value after a newer one, which is the
    // host's doing, so the blocks here play between the steps.)
    using Steps = std::vector<const char*>;
    const std::vector<Steps> orders{ {},
                                     { "programs" },
                                     { "blocks" },
                                     { "programs", "blocks" },
                                     { "blocks", "programs" },
                                     { "programs", "blocks", "programs" },
                                     { "blocks", "programs", "blocks" } };
    juce::Random random (20261218);

    for (const auto& order : orders)
    {
        SCOPED_TRACE (juce::StringArray (order.data(), (int) order.size()).joinIntoString (", "));
        auto instance = anotherInstance();
        ASSERT_NE (instance, nullptr);
        instance->enableAllBuses();
        instance->prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> buffer (instance->getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        const auto play = [&]
        {
            for (int block = 0; block < 4; ++block)
                instance->processBlock (buffer, midi);
        };

        for (const auto* step : order)
        {
            if (juce::String (step) == "programs")
                for (int program = 0; program < instance->getNumPrograms(); ++program)
                    instance->setCurrentProgram (program);
            else
                play();
        }

        std::map<juce::String, float> saved, second;
        for (const auto& name : parameterNames())
        {
            auto* parameter = parameterOf (*instance, name);
            ASSERT_NE (parameter, nullptr) << name;
            parameter->setValueNotifyingHost (random.nextFloat());
            saved[name] = parameter->getValue();
        }
        play();
        const auto project = projectStateOf (*instance);

        for (const auto& name : parameterNames())
        {
            parameterOf (*instance, name)->setValueNotifyingHost (random.nextFloat());
            second[name] = parameterOf (*instance, name)->getValue();
        }
        instance->setStateInformation (project.getData(), (int) project.getSize());
        play();

        // As texts: a value between two of a knob's steps reads back as the step the instrument
        // took, and a choice as its name.
        for (const auto& name : parameterNames())
        {
            const auto* parameter = parameterOf (*instance, name);
            EXPECT_EQ (parameter->getCurrentValueAsText(), parameter->getText (saved[name], 100))
                << name << " (set at random to " << saved[name] << ", then to " << second[name] << ")";
        }
        EXPECT_EQ (instrumentStateIn (projectStateOf (*instance))->toString(), instrumentStateIn (project)->toString());
    }
}

} // namespace
