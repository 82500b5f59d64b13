#include "processor/SchluerforgelProcessor.h"

#include "processor/MidiAppender.h"

#include "processor/BurpSynthVoice.h"
#include "processor/FactorySounds.h"
#include "processor/Parameters.h"
#include "processor/StateBlock.h"
#include "processor/StateFormat.h"

#include "tuning/KeyboardMapping.h"
#include "tuning/ScalaScale.h"
#include "tuning/TuningFromScale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace
{
// Where a state keeps its tuning: the texts of the scale and the mapping.
const juce::Identifier tuningTag ("TUNING");
const juce::Identifier scaleProperty ("scale");
const juce::Identifier mappingProperty ("mapping");

// Where a state keeps the MPE switch (by the names of its modes) and the bend ranges.
const juce::Identifier mpeTag ("MPE");
const juce::Identifier mpeModeProperty ("mode");
const juce::Identifier perNoteRangeProperty ("perNoteBendRange");
const juce::Identifier masterRangeProperty ("masterBendRange");
constexpr std::array<const char*, 3> mpeModeNames{ "auto", "on", "off" };
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout SchluerforgelProcessor::createLayout()
{
    return Parameters::createLayout();
}

SchluerforgelProcessor::SchluerforgelProcessor (BurpSynthesiser::Rendering rendering)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, stateType, createLayout())
    , synth (rendering, numVoices)
    , ownSounds (stateType)
{
    for (std::size_t i = 0; i < Parameters::all.size(); ++i)
    {
        parameterValues[i] = apvts.getRawParameterValue (Parameters::all[i]->id);
        parameterObjects[i] = apvts.getParameter (Parameters::all[i]->id);
        watches[i].holding = parameterObjects[i]->getValue();
        parameterObjects[i]->addListener (this);
    }
}

SchluerforgelProcessor::~SchluerforgelProcessor()
{
    cancelPendingUpdate();
    for (auto* parameter : parameterObjects)
        parameter->removeListener (this);
}

const juce::String SchluerforgelProcessor::getName() const
{
    return "Schluerforgel";
}
bool SchluerforgelProcessor::acceptsMidi() const
{
    return true;
}
bool SchluerforgelProcessor::producesMidi() const
{
    return false;
}
bool SchluerforgelProcessor::isMidiEffect() const
{
    return false;
}
double SchluerforgelProcessor::getTailLengthSeconds() const
{
    return 3.0;
}

bool SchluerforgelProcessor::hasEditor() const
{
    return false;
}
juce::AudioProcessorEditor* SchluerforgelProcessor::createEditor()
{
    return nullptr;
}

int SchluerforgelProcessor::getNumPrograms()
{
    return FactorySounds::getNumPrograms();
}
int SchluerforgelProcessor::getCurrentProgram()
{
    return currentProgram.load();
}
void SchluerforgelProcessor::setCurrentProgram (int index)
{
    // Hosts set the program they remember right after they restore a session's state, whose
    // values may have been changed since that program was chosen. The state names its program, so
    // the program the instrument already holds is left as it is: choosing it again would throw
    // the musician's changes away.
    if (! juce::isPositiveAndBelow (index, getNumPrograms()) || index == currentProgram.load())
        return;

    // A host that chooses a program from a thread of its own learns the new values only later
    // (the VST3 wrapper hands them over with the next block), yet reads them back when it hears
    // of the program change, and Ardour then sends what it read back to the instrument. Told the
    // values once more from the message thread, before it hears of the program change, the host
    // reads the program's values.
    const bool toAnnounce = ! juce::MessageManager::existsAndIsCurrentThread();
    {
        const juce::ScopedLock lock (programLock);
        const SoundBusy busy (*this);
        currentProgram = index;
        applyProgram (index);
        const int change = ++soundChanges;
        if (toAnnounce)
        {
            programChangeToAnnounce = change;

            // Off the message thread, the VST3 wrapper hands the program's values to the host
            // with the next block, from the audio thread: told, as much as those told again below.
            for (std::size_t i = 0; i < watches.size(); ++i)
                watches[i].remember (parameterObjects[i]->getValue());
        }
    }

    if (toAnnounce)
    {
        meet (Meeting::programFromAnotherThread);
        triggerAsyncUpdate();
    }

    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

void SchluerforgelProcessor::handleAsyncUpdate()
{
    // Never while another sound is being set or a state saved, and not at all once a newer sound
    // was chosen or restored: the values told would be half of one sound and half of the other,
    // or the older program's, which a host that keeps them (see parameterValueChanged()) would
    // hand back over the newer sound.
    const juce::ScopedLock lock (programLock);
    if (soundChanges.load() != programChangeToAnnounce.load())
        return;

    // Every value that holds, then again each one that changed while it was told, until none
    // did: a host that keeps what it hears from this thread then keeps the newest value, not one
    // the host itself has replaced in the meantime.
    std::array<bool, Parameters::all.size()> toTell{};
    std::array<float, Parameters::all.size()> told{};
    toTell.fill (true);
    for (int pass = 0; pass < 4; ++pass)
    {
        for (std::size_t i = 0; i < toTell.size(); ++i)
        {
            if (toTell[i])
            {
                meet (Meeting::announcement);
                told[i] = watches[i].holding.load();
                tellFromOwnThread (i, told[i]);
            }
        }

        bool changed = false;
        for (std::size_t i = 0; i < toTell.size(); ++i)
        {
            toTell[i] = parameterObjects[i]->getValue() != told[i] || watches[i].holding.load() != told[i];
            changed = changed || toTell[i];
        }
        if (! changed)
            break;
    }
}

SchluerforgelProcessor::Watch::Watch()
{
    for (auto* values : { &told, &toldBefore })
        for (auto& value : *values)
            value.store (std::numeric_limits<float>::quiet_NaN());
}

void SchluerforgelProcessor::Watch::remember (float value) noexcept
{
    told[nextTold.fetch_add (1) % toldKept].store (value);
}

bool SchluerforgelProcessor::Watch::wasTold (float value) const noexcept
{
    for (const auto* values : { &told, &toldBefore })
        for (const auto& toldValue : *values)
            if (toldValue.load() == value)
                return true;
    return false;
}

void SchluerforgelProcessor::tellFromOwnThread (std::size_t index, float value)
{
    // Watched before it is told, so that an echo arriving at once is recognised.
    auto& watch = watches[index];
    watch.remember (value);

    watch.tellingThread = juce::Thread::getCurrentThreadId();
    parameterObjects[index]->sendValueChangedMessageToListeners (value);
    watch.tellingThread = nullptr;
}

void SchluerforgelProcessor::putBack (std::size_t index, float value, float holdingBefore)
{
    // Only over the value that held when it was decided; a value set since is newer.
    auto& watch = watches[index];
    if (! watch.holding.compare_exchange_strong (holdingBefore, value))
        return;

    watch.remember (value);
    watch.tellingThread = juce::Thread::getCurrentThreadId();
    parameterObjects[index]->setValueNotifyingHost (value);
    watch.tellingThread = nullptr;

    // A value set by another thread between the two holds, and is put back in its turn.
    if (watch.holding.load() != value)
        watch.cameBack = true;
}

void SchluerforgelProcessor::ageToldValues() noexcept
{
    for (auto& watch : watches)
    {
        for (std::size_t i = 0; i < Watch::toldKept; ++i)
        {
            watch.toldBefore[i].store (watch.told[i].load());
            watch.told[i].store (std::numeric_limits<float>::quiet_NaN());
        }
    }
}

void SchluerforgelProcessor::parameterValueChanged (int parameterIndex, float newValue)
{
    // What the instrument tells the host from a thread other than the one the host sets values
    // from (the message thread telling a program's values, the first block after a restore, the
    // VST3 wrapper handing over the values of a program chosen off the message thread with the
    // next block) a host may keep and hand back later: the framework's VST3 host keeps it until
    // its next save, restore or timer and then sets it through the edit controller, over whatever
    // was set in the meantime. So a knob the musician turned just after choosing a program came
    // back as the program's value with the next save.
    //
    // The rule, kept here: a value the instrument told never overwrites a newer one. A told value
    // arriving again while another value holds is such an echo: the value that holds stays, and
    // is put back before the next block and before the next save. Every other value arriving
    // holds from then on, and so does every value of a sound chosen or restored. Such a host
    // hands back all it kept before it saves or restores, but for what the audio thread told it
    // just then: a told value is watched until the second save or restore after it.
    for (std::size_t i = 0; i < parameterObjects.size(); ++i)
    {
        if (parameterObjects[i]->getParameterIndex() != parameterIndex)
            continue;

        auto& watch = watches[i];
        const auto thread = juce::Thread::getCurrentThreadId();
        if (watch.tellingThread.load() == thread)
            return; // the instrument's own telling

        watch.setSinceRestoreBy.store (thread, std::memory_order_relaxed);

        // A whole sound chosen or restored holds, whatever it was told before.
        if (soundBusyThread.load() == thread)
        {
            watch.holding = newValue;
            return;
        }

        if (newValue != watch.holding.load() && watch.wasTold (newValue))
            watch.cameBack = true;
        else
            watch.holding = newValue;
        return;
    }
}

void SchluerforgelProcessor::putBackHoldingValues()
{
    for (std::size_t i = 0; i < watches.size(); ++i)
    {
        if (! watches[i].cameBack.exchange (false))
            continue;

        const float holding = watches[i].holding.load();
        if (! std::isnan (holding) && parameterObjects[i]->getValue() != holding)
            putBack (i, holding, holding);
    }
}

SchluerforgelProcessor::SoundBusy::SoundBusy (SchluerforgelProcessor& owner)
    : processor (owner)
{
    processor.soundBusy.store (true);
    while (processor.audioPutBacks.load() % 2 != 0)
        std::this_thread::yield();
    processor.soundBusyThread = juce::Thread::getCurrentThreadId();
}

SchluerforgelProcessor::SoundBusy::~SoundBusy()
{
    processor.soundBusyThread = nullptr;
    processor.soundBusy.store (false);
}

void SchluerforgelProcessor::applyProgram (int index)
{
    Values values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = FactorySounds::getProgramValue (index, *Parameters::all[i]);

    ownSoundName.clear();
    ownSoundValues.reset();
    applyValues (values);
}

void SchluerforgelProcessor::applyValues (const Values& values)
{
    const auto& parameters = parameterObjects;

    // One change of the whole sound: the host hears every parameter begin, then every new value,
    // then every end, and records it as one edit (or, while it writes automation, as one touch).
    for (auto* parameter : parameters)
        parameter->beginChangeGesture();

    for (std::size_t i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost (parameters[i]->convertTo0to1 (values[i]));

    for (auto* parameter : parameters)
        parameter->endChangeGesture();
}

SchluerforgelProcessor::Values SchluerforgelProcessor::currentValues() const
{
    Values values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = parameterValues[i]->load();
    return values;
}

bool SchluerforgelProcessor::holdsValues (const Values& expected) const
{
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        // A state keeps a value as text and a host as a fraction of the range; what comes back
        // may differ in the last digits from the value the sound gave.
        const auto& range = Parameters::all[i]->range;
        const auto tolerance = 1.0e-5f * (range.end - range.start);
        if (! (std::abs (parameterValues[i]->load() - expected[i]) <= tolerance))
            return false;
    }

    return true;
}

bool SchluerforgelProcessor::holdsProgram (int index) const
{
    Values values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = FactorySounds::getProgramValue (index, *Parameters::all[i]);
    return holdsValues (values);
}

bool SchluerforgelProcessor::isProgramChanged() const
{
    return ! holdsProgram (currentProgram.load());
}

int SchluerforgelProcessor::programForValues() const
{
    for (int program = 0; program < FactorySounds::getNumPrograms(); ++program)
        if (holdsProgram (program))
            return program;

    return 0;
}

const juce::String SchluerforgelProcessor::getProgramName (int index)
{
    return FactorySounds::getProgramName (index);
}
void SchluerforgelProcessor::changeProgramName (int, const juce::String&) {}

void SchluerforgelProcessor::prepareToPlay (double sampleRate, int)
{
    synth.setCurrentPlaybackSampleRate (sampleRate);
    outputStage.prepare (sampleRate, valueOf (Parameters::gain));
    voiceMidi.ensureSize (midiBytesPerBlock);
    pieceMidi.ensureSize (midiBytesPerBlock);
    keyboardState.reset();
    updateParameters();
}

void SchluerforgelProcessor::releaseResources() {}

bool SchluerforgelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

float SchluerforgelProcessor::valueOf (const Parameters::Info& parameter) const noexcept
{
    return parameterValues[Parameters::indexOf (parameter)]->load();
}

void SchluerforgelProcessor::updateParameters()
{
    // The sound settings that take a parameter's value as it is, then the two that read a choice.
    for (std::size_t i = 0; i < Parameters::all.size(); ++i)
        if (const auto setting = Parameters::all[i]->setting)
            voiceSettings.*setting = parameterValues[i]->load();

    voiceSettings.type = Parameters::burpTypeOf (valueOf (Parameters::type));
    voiceSettings.oneShot = Parameters::isOneShot (valueOf (Parameters::mode));

    outputStage.setCellar (valueOf (Parameters::cellar));
    outputStage.setGain (valueOf (Parameters::gain));
}

void SchluerforgelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    buffer.clear();

    meet (Meeting::firstBlock);
    audioPutBacks.fetch_add (1);
    if (! soundBusy.load())
    {
        // Told values the host handed back over newer ones (see parameterValueChanged()).
        putBackHoldingValues();

        // Values a host hands over in the same breath as a restore come from before it. Ardour,
        // reopening a session, first chooses the program it remembers, which the instrument then
        // tells it from the message thread, and may hand those values back with the first block
        // after the restore. The restored state wins over what the host handed over with this
        // block: its values are put back, and the host is told them again, before this block's
        // sound and before the host collects this block's changes. What was chosen or set on
        // another thread after the restore (a program, an own sound, another state, a knob the
        // host turned) is newer than the restore and stays.
        if (restoredValues.read (restoredScratch) && restoredScratch.soundChange == soundChanges.load())
        {
            const auto thisThread = juce::Thread::getCurrentThreadId();
            for (std::size_t i = 0; i < parameterObjects.size(); ++i)
            {
                auto& watch = watches[i];
                const float holding = watch.holding.load();
                const auto setBy = watch.setSinceRestoreBy.load (std::memory_order_relaxed);
                if (setBy == nullptr || setBy == thisThread)
                    putBack (i, parameterObjects[i]->convertTo0to1 (restoredScratch.values[i]), holding);
            }
        }
    }
    audioPutBacks.fetch_add (1);

    updateParameters();

    // The framework's classes copy every long system-exclusive message to the heap, which the
    // audio thread must not touch: they get the block's MIDI without them. The instrument reads
    // those itself, MIDI Tuning Standard messages each on its own sample, below.
    voiceMidi.clear();
    {
        MidiAppender voiceEvents (voiceMidi);
        for (const auto metadata : midiMessages)
            if (metadata.numBytes > 0 && metadata.data[0] != 0xf0)
                voiceEvents.add (metadata);
    }

    keyboardState.processNextMidiBuffer (voiceMidi, 0, numSamples, true);

    // The modulation wheel on any channel sets the vibrato of every voice.
    for (const auto metadata : voiceMidi)
        if (metadata.numBytes == 3 && (metadata.data[0] & 0xf0) == 0xb0 && metadata.data[1] == 1)
            voiceSettings.modWheel = static_cast<float> (metadata.data[2]) / 127.0f;

    // A tuning from the window reaches the notes that start in this block; one that MIDI Tuning
    // Standard messages made while it rendered goes back to the window.
    if (tuningForVoices.read (incomingTuning))
        synth.getBank().setTuning (incomingTuning);

    synth.setSettings (voiceSettings);

    // The MPE switch and bend ranges from the window or a restored state.
    auto& mpe = synth.getMpeInput();
    const auto mode = static_cast<MpeInput::Mode> (mpeMode.load());
    const int requests = mpeRangeRequests.load();
    if (mode != mpe.getMode() || requests != mpeRangeRequestsTaken)
    {
        mpe.setMode (mode);
        if (requests != mpeRangeRequestsTaken)
            mpe.setBendRanges (perNoteBendRange.load(), masterBendRange.load());
        mpeRangeRequestsTaken = requests;
        synth.followExpression();
    }
    const int perNoteBefore = mpe.getPerNoteBendRange();
    const int masterBefore = mpe.getMasterBendRange();

    // Rendered piece by piece between the tuning messages. Each piece gets only its own events:
    // the framework's synthesiser would also play the first event after the end of what it is
    // asked to render.
    int rendered = 0;
    auto nextEvent = voiceMidi.cbegin();
    const auto renderUpTo = [&] (int end)
    {
        if (end <= rendered)
            return;

        pieceMidi.clear();
        MidiAppender pieceEvents (pieceMidi);
        for (; nextEvent != voiceMidi.cend() && (*nextEvent).samplePosition < end; ++nextEvent)
            if ((*nextEvent).samplePosition >= rendered)
                pieceEvents.add (*nextEvent);

        synth.renderNextBlock (buffer, pieceMidi, rendered, end - rendered);
        rendered = end;
    };

    for (const auto metadata : midiMessages)
    {
        if (metadata.numBytes > 0 && metadata.data[0] == 0xf0)
        {
            renderUpTo (juce::jlimit (0, numSamples, metadata.samplePosition));
            synth.applyTuningMessage (metadata.data, metadata.numBytes);
        }
    }
    renderUpTo (numSamples);

    // Bend ranges that RPN 0 or a configuration message set go into the saved state; the window
    // hears whether MPE plays and how far each key is bent.
    if (mpe.getPerNoteBendRange() != perNoteBefore || mpe.getMasterBendRange() != masterBefore)
    {
        perNoteBendRange = mpe.getPerNoteBendRange();
        masterBendRange = mpe.getMasterBendRange();
    }
    mpeActive = mpe.isActive();
    publishKeyBends();

    retuned.name = {};
    if (synth.takeTuningChange (retuned.name))
    {
        retuned.tuning = synth.getBank().getTuning();
        tuningFromVoices.write (retuned);
    }

    outputStage.process (buffer);

    midiMessages.clear();
}

void SchluerforgelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Never half of a sound being chosen or restored on another thread, nor of the values the
    // audio thread is putting back: a save of a state that is half one sound and half another
    // would keep that mix for good.
    const juce::ScopedLock lock (programLock);
    const SoundBusy busy (*this);
    putBackHoldingValues();
    const auto state = apvts.copyState();
    const bool changed = isProgramChanged();
    ageToldValues();

    if (const auto xml = state.createXml())
    {
        // The MPE switch and bend ranges, where they are not as a fresh instrument has them.
        const int mode = mpeMode.load();
        const int perNote = perNoteBendRange.load();
        const int master = masterBendRange.load();
        if (mode != static_cast<int> (MpeInput::Mode::automatic) || perNote != MpeInput::defaultPerNoteRange ||
            master != MpeInput::defaultMasterRange)
        {
            auto* mpe = xml->createNewChildElement (mpeTag.toString());
            mpe->setAttribute (mpeModeProperty, mpeModeNames[static_cast<std::size_t> (mode)]);
            mpe->setAttribute (perNoteRangeProperty, perNote);
            mpe->setAttribute (masterRangeProperty, master);
        }

        StateFormat::put (*xml, currentProgram.load(), changed, ownSoundName);
        destData = StateBlock::write (*xml);
    }
}

namespace
{
/** The most bytes the framework's writer can make of a value: a quote becomes "&quot;", a
    character beyond ASCII at most "&#2047;" for its two bytes. */
std::size_t escapedBound (const juce::String& text)
{
    std::size_t bound = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        bound += c < 0x80 ? 6 : 4 * juce::CharPointer_UTF8::getBytesRequiredFor (c);
    }
    return bound;
}

/** Whether the instrument, having taken this state, can save it and take it back again: what it
    adds on saving (a child for each parameter the state lacks, the tuning, the MPE settings, its
    own root attributes) must keep the state within the reader's limits. Computed from the tree
    without recursion. */
bool fitsWhenSavedAgain (const juce::XmlElement& root, std::size_t numElements)
{
    std::array<bool, Parameters::all.size()> present{};
    bool hasTuning = false, hasMpe = false;
    for (const auto* child : root.getChildIterator())
    {
        hasTuning = hasTuning || child->hasTagName (tuningTag.toString());
        hasMpe = hasMpe || child->hasTagName (mpeTag.toString());
        if (child->hasTagName ("PARAM"))
            for (std::size_t i = 0; i < present.size(); ++i)
                present[i] = present[i] || child->getStringAttribute ("id") == Parameters::all[i]->id;
    }
    const auto missing = static_cast<std::size_t> (std::count (present.begin(), present.end(), false)) +
                         (hasTuning ? 0 : 1) + (hasMpe ? 0 : 1);
    if (numElements + missing > StateBlock::maxElements)
        return false;

    // Each added element takes less than this much; the root's own attributes are rewritten.
    constexpr std::size_t addedElementBytes = 128, rootAttributeBytes = 1024;
    std::size_t bound = rootAttributeBytes + missing * addedElementBytes;

    std::vector<const juce::XmlElement*> pending{ &root };
    while (! pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();
        if (element->isTextElement())
        {
            bound += escapedBound (element->getText());
            continue;
        }

        bound += 2 * static_cast<std::size_t> (element->getTagName().getNumBytesAsUTF8()) + 5;
        for (int i = 0; i < element->getNumAttributes(); ++i)
        {
            const auto name = element->getAttributeName (i);
            if (element == &root && StateFormat::isHeaderAttribute (name))
                continue;
            // A parameter's value is written anew, as a number of at most 32 characters.
            bound += static_cast<std::size_t> (name.getNumBytesAsUTF8()) + 4 +
                     juce::jmax<std::size_t> (escapedBound (element->getAttributeValue (i)), name == "value" ? 32 : 0);
        }
        for (const auto* child : element->getChildIterator())
            pending.push_back (child);
    }
    return bound <= StateBlock::maxTextBytes;
}
} // namespace

void SchluerforgelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto reading =
        StateBlock::read (data, static_cast<std::size_t> (std::max (sizeInBytes, 0)), apvts.state.getType().toString());
    if (reading.wasRefused())
        return;

    // A state is taken only if what the instrument then saves it takes back.
    if (! fitsWhenSavedAgain (*reading.state, reading.numElements))
        return;

    auto& xml = *reading.state;
    for (auto* child : xml.getChildIterator())
    {
        // An attribute named twice counts once, the first time, as the parameters read it; left
        // in, the next save would write the second one instead of the parameter's value.
        juce::NamedValueSet attributes;
        for (int i = 0; i < child->getNumAttributes(); ++i)
            if (! attributes.contains (child->getAttributeName (i)))
                attributes.set (child->getAttributeName (i), child->getAttributeValue (i));

        // A value that is not a number fits no range: that parameter returns to its default, as
        // it does when the value is missing.
        child->removeAllAttributes();
        for (const auto& attribute : attributes)
            if (! (attribute.name == juce::Identifier ("value") && std::isnan (static_cast<double> (attribute.value))))
                child->setAttribute (attribute.name, attribute.value.toString());
    }

    // The whole restore at once for the other threads: a program's values being told, a sound
    // chosen in the window and a save wait for it, and see none of it or all of it.
    const juce::ScopedLock lock (programLock);
    const SoundBusy busy (*this);
    const auto header = StateFormat::take (xml, getNumPrograms());
    takeMpeFromState (xml);
    apvts.replaceState (juce::ValueTree::fromXml (xml));

    // The state's program becomes the current one without being applied: the values are the
    // state's. A state that names none (every state written before programs were saved, or one
    // naming a program there is not) stands for the program whose values it holds, else for the
    // standard program, changed; either way no host can then apply a program over these values by
    // choosing the one it is told is current.
    const auto program = header.program.value_or (programForValues());
    if (currentProgram.exchange (program) != program)
        updateHostDisplay (ChangeDetails().withProgramChanged (true));

    installTuningFromState();

    // The own sound the values came from keeps its name; whether they were changed since shows
    // against the sound's file, or, when that is gone, counts from here.
    ownSoundName = header.sound;
    ownSoundValues.reset();
    if (ownSoundName.isNotEmpty())
    {
        juce::MemoryBlock block;
        const auto fileRead = ownSounds.read (ownSoundName, block);
        const auto sound = fileRead.wasOk()
                               ? StateBlock::read (block.getData(), block.getSize(), apvts.state.getType().toString())
                               : StateBlock::Reading{};
        ownSoundValues = sound.state != nullptr ? valuesOfState (*sound.state) : currentValues();
    }

    // Put back and told to the host with the next block. Values told for a program chosen before
    // the restore are not told at all any more, and what the host kept of earlier tellings it
    // handed back before the restore.
    for (auto& watch : watches)
        watch.setSinceRestoreBy.store (nullptr, std::memory_order_relaxed);
    meet (Meeting::restore);
    restoredValues.write ({ currentValues(), ++soundChanges });
    ageToldValues();
}

SchluerforgelProcessor::Values SchluerforgelProcessor::valuesOfState (const juce::XmlElement& state)
{
    // As the value tree reads a state: a parameter's child by its ID; a value that is missing or
    // not a number gives the default, one outside the range its nearest end.
    Values values{};
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        const auto& info = *Parameters::all[i];
        values[i] = info.defaultValue;
        if (const auto* child = state.getChildByAttribute ("id", info.id))
        {
            const auto value = child->getDoubleAttribute ("value", std::numeric_limits<double>::quiet_NaN());
            if (std::isfinite (value))
                values[i] = juce::jlimit (info.range.start, info.range.end, static_cast<float> (value));
        }
    }
    return values;
}

void SchluerforgelProcessor::chooseProgram (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumPrograms()))
        return;

    {
        const juce::ScopedLock lock (programLock);
        const SoundBusy busy (*this);
        currentProgram = index;
        applyProgram (index);
        ++soundChanges;
    }
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

juce::Result SchluerforgelProcessor::loadOwnSound (const juce::String& name)
{
    juce::MemoryBlock block;
    const auto reading = ownSounds.read (name, block);
    if (reading.failed())
        return reading;

    const auto sound = StateBlock::read (block.getData(), block.getSize(), apvts.state.getType().toString());
    if (sound.wasRefused())
        return juce::Result::fail (juce::String::fromUTF8 ("Das ist kein Klang dieses Instruments."));

    // A sound saved with a tuning brings it along; one from before tunings leaves the tuning in
    // use as it is, and one whose tuning is no longer a tuning plays in equal temperament.
    if (const auto* tuning = sound.state->getChildByName (tuningTag))
        if (setTuning (tuning->getStringAttribute (scaleProperty), tuning->getStringAttribute (mappingProperty))
                .failed())
            setEqualTemperament();

    const auto values = valuesOfState (*sound.state);
    const juce::ScopedLock lock (programLock);
    const SoundBusy busy (*this);
    applyValues (values);
    ++soundChanges;
    ownSoundName = name.trim();
    ownSoundValues = values;
    return juce::Result::ok();
}

juce::Result SchluerforgelProcessor::saveOwnSound (const juce::String& name, bool overwrite)
{
    const auto state = apvts.copyState().createXml();
    if (state == nullptr)
        return juce::Result::fail (juce::String::fromUTF8 ("Der Klang lässt sich nicht speichern."));

    StateFormat::put (*state, currentProgram.load(), isProgramChanged(), name.trim());
    const auto written = ownSounds.write (name, *state, overwrite);
    if (written.failed())
        return written;

    ownSoundName = name.trim();
    ownSoundValues = currentValues();
    return juce::Result::ok();
}

juce::Result SchluerforgelProcessor::renameOwnSound (const juce::String& from, const juce::String& to, bool overwrite)
{
    const auto renamed = ownSounds.rename (from, to, overwrite);
    if (renamed.wasOk() && ownSoundName == from.trim())
        ownSoundName = to.trim();
    return renamed;
}

juce::Result SchluerforgelProcessor::deleteOwnSound (const juce::String& name)
{
    // The sound in use keeps its values; it is no longer a sound of its own, but changed.
    const auto removed = ownSounds.remove (name);
    if (removed.wasOk() && ownSoundName == name.trim())
    {
        ownSoundName.clear();
        ownSoundValues.reset();
    }
    return removed;
}

juce::String SchluerforgelProcessor::getSoundName() const
{
    return ownSoundName.isNotEmpty() ? ownSoundName : FactorySounds::getProgramName (currentProgram.load());
}

bool SchluerforgelProcessor::isSoundChanged() const
{
    if (ownSoundName.isEmpty())
        return isProgramChanged();

    return ! (ownSoundValues.has_value() && holdsValues (*ownSoundValues));
}

namespace
{

/** The tuning a scale's and a mapping's texts describe, with its name, or why there is none. */
struct TuningFromTexts
{
    schluerf::Tuning tuning;
    juce::String name;
    juce::String error; // empty when the texts are a tuning
};

TuningFromTexts tuningFromTexts (const juce::String& scaleText, const juce::String& mappingText)
{
    TuningFromTexts result;
    if (scaleText.isEmpty() && mappingText.isEmpty())
    {
        result.name = SchluerforgelProcessor::equalTemperamentName();
        return result;
    }

    // Without a scale, the mapping lays out twelve equal steps.
    const auto scale = schluerf::parseScalaScale (scaleText.isNotEmpty()
                                                      ? scaleText.toStdString()
                                                      : std::string ("12 gleiche Stufen\n12\n100.\n200.\n300.\n400.\n"
                                                                     "500.\n600.\n700.\n800.\n900.\n1000.\n"
                                                                     "1100.\n1200.\n"));
    if (! scale.ok())
    {
        result.error = juce::String::fromUTF8 (("Skala: " + scale.error.message).c_str());
        return result;
    }

    std::optional<schluerf::KeyboardMapping> mapping;
    if (mappingText.isNotEmpty())
    {
        auto parsed = schluerf::parseKeyboardMapping (mappingText.toStdString());
        if (! parsed.ok())
        {
            result.error = juce::String::fromUTF8 (("Tastenbelegung: " + parsed.error.message).c_str());
            return result;
        }
        mapping = std::move (parsed.value);
    }

    const auto tuning = schluerf::tuningFromScale (*scale.value, mapping ? &*mapping : nullptr);
    if (! tuning.ok())
    {
        result.error = juce::String::fromUTF8 (tuning.error.message.c_str());
        return result;
    }

    result.tuning = *tuning.value;
    result.name = juce::String::fromUTF8 (scale.value->description.c_str()).trim();
    if (scaleText.isEmpty() || result.name.isEmpty())
        result.name = scaleText.isEmpty() ? juce::String::fromUTF8 ("Gleichstufig, eigene Tastenbelegung")
                                          : juce::String::fromUTF8 ("Eigene Skala");
    return result;
}
} // namespace

juce::Result SchluerforgelProcessor::setTuning (const juce::String& scaleText, const juce::String& mappingText)
{
    const auto result = tuningFromTexts (scaleText, mappingText);
    if (result.error.isNotEmpty())
        return juce::Result::fail (result.error);

    auto tuningTree = apvts.state.getOrCreateChildWithName (tuningTag, nullptr);
    tuningTree.setProperty (scaleProperty, scaleText, nullptr);
    tuningTree.setProperty (mappingProperty, mappingText, nullptr);

    shownTuning = result.tuning;
    tuningName = result.name;
    tuningForVoices.write (result.tuning);
    return juce::Result::ok();
}

juce::String SchluerforgelProcessor::getScaleText() const
{
    return apvts.state.getChildWithName (tuningTag).getProperty (scaleProperty).toString();
}

juce::String SchluerforgelProcessor::getMappingText() const
{
    return apvts.state.getChildWithName (tuningTag).getProperty (mappingProperty).toString();
}

void SchluerforgelProcessor::installTuningFromState()
{
    // A state written by hand or damaged may hold texts that are no tuning: it plays in equal
    // temperament rather than not at all.
    auto result = tuningFromTexts (getScaleText(), getMappingText());
    if (result.error.isNotEmpty())
        result = tuningFromTexts ({}, {});

    shownTuning = result.tuning;
    tuningName = result.name;
    tuningForVoices.write (result.tuning);
}

void SchluerforgelProcessor::takeTuningFromVoices()
{
    PlayedTuning played;
    if (! tuningFromVoices.read (played))
        return;

    shownTuning = played.tuning;
    if (played.name[0] != '\0')
        tuningName = juce::String (juce::CharPointer_ASCII (played.name.data())).trim();
    else if (! shownTuning.isEqualTemperament())
        tuningName = juce::String::fromUTF8 ("MIDI-Stimmung");
}

juce::String SchluerforgelProcessor::getTuningName()
{
    takeTuningFromVoices();
    return tuningName;
}

const schluerf::Tuning& SchluerforgelProcessor::getTuning()
{
    takeTuningFromVoices();
    return shownTuning;
}

void SchluerforgelProcessor::takeMpeFromState (juce::XmlElement& state)
{
    // A state without MPE settings (every state before them) plays as a fresh instrument does; a
    // mode it does not know is automatic, a range out of bounds the default.
    auto mode = MpeInput::Mode::automatic;
    int perNote = MpeInput::defaultPerNoteRange;
    int master = MpeInput::defaultMasterRange;

    if (auto* mpe = state.getChildByName (mpeTag.toString()))
    {
        const auto modeName = mpe->getStringAttribute (mpeModeProperty);
        for (std::size_t i = 0; i < mpeModeNames.size(); ++i)
            if (modeName == mpeModeNames[i])
                mode = static_cast<MpeInput::Mode> (i);

        const auto rangeOf = [&] (const juce::Identifier& property, int fallback)
        {
            const auto text = mpe->getStringAttribute (property).trim();
            const int value = text.getIntValue();
            return text.containsOnly ("0123456789") && text.isNotEmpty() && value <= 96 ? value : fallback;
        };
        perNote = rangeOf (perNoteRangeProperty, perNote);
        master = rangeOf (masterRangeProperty, master);
    }

    // Kept here, not in the value tree: the state is written with what the voices play.
    while (auto* mpe = state.getChildByName (mpeTag.toString()))
        state.removeChildElement (mpe, true);

    setMpeMode (mode);
    setMpeBendRanges (perNote, master);
}

void SchluerforgelProcessor::setMpeMode (MpeInput::Mode mode)
{
    mpeMode = static_cast<int> (mode);
}

void SchluerforgelProcessor::setMpeBendRanges (int perNote, int master)
{
    perNoteBendRange = juce::jlimit (0, 96, perNote);
    masterBendRange = juce::jlimit (0, 96, master);
    ++mpeRangeRequests;
}

void SchluerforgelProcessor::publishKeyBends() noexcept
{
    const auto bends = synth.getKeyBends();
    for (std::size_t key = 0; key < bends.size(); ++key)
        keyBends[key].store (bends[key], std::memory_order_relaxed);
}

std::array<float, 128> SchluerforgelProcessor::getKeyBends() const
{
    std::array<float, 128> bends{};
    for (std::size_t key = 0; key < bends.size(); ++key)
        bends[key] = keyBends[key].load (std::memory_order_relaxed);
    return bends;
}

int SchluerforgelProcessor::getNumActiveVoices() const
{
    int count = 0;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (const auto* voice = synth.getVoice (i); voice != nullptr && voice->isVoiceActive())
            ++count;
    return count;
}
