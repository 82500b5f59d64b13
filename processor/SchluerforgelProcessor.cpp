#include "processor/SchluerforgelProcessor.h"

#include "processor/MidiAppender.h"
#include "processor/StateBlock.h"

#include <cmath>
#include <limits>
#include <thread>

SchluerforgelProcessor::SchluerforgelProcessor (BurpSynthesiser::Rendering rendering)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, stateType, Parameters::createLayout())
    , synth (rendering, numVoices)
{
    for (std::size_t i = 0; i < Parameters::all.size(); ++i)
    {
        parameterValues[i] = parameters.getRawParameterValue (Parameters::all[i]->id);
        parameterObjects[i] = parameters.getParameter (Parameters::all[i]->id);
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
    return sounds.getNumPrograms();
}
int SchluerforgelProcessor::getCurrentProgram()
{
    return sounds.getCurrentProgram();
}
const juce::String SchluerforgelProcessor::getProgramName (int index)
{
    return sounds.getProgramName (index);
}
void SchluerforgelProcessor::changeProgramName (int, const juce::String&) {}
void SchluerforgelProcessor::setCurrentProgram (int index)
{
    // Hosts set the program they remember right after they restore a session's state, whose
    // values may have been changed since that program was chosen. The state names its program, so
    // the program the instrument already holds is left as it is: choosing it again would throw
    // the musician's changes away.
    if (! juce::isPositiveAndBelow (index, getNumPrograms()) || index == sounds.getCurrentProgram())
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
        sounds.takeProgram (index);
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

    programChanged();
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

void SchluerforgelProcessor::changeWholeSound (const std::function<void()>& change)
{
    // A sound chosen or loaded in the window, as a restore: no other thread sees half of it, and,
    // counted, it makes the telling of an older program and the putting back of an older restore
    // unnecessary.
    const juce::ScopedLock lock (programLock);
    const SoundBusy busy (*this);
    change();
    ++soundChanges;
}

void SchluerforgelProcessor::programChanged()
{
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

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
    // The sound settings as the parameters' values give them; the modulation wheel stays.
    Parameters::Values values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = parameterValues[i]->load();
    static_cast<schluerf::SoundSettings&> (voiceSettings) = Parameters::soundSettingsOf (values);

    outputStage.setCellar (valueOf (Parameters::cellar));
    outputStage.setGain (valueOf (Parameters::gain));
}

void SchluerforgelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();

    putBackBeforeBlock();
    updateParameters();

    takeVoiceMidi (midiMessages);
    keyboardState.processNextMidiBuffer (voiceMidi, 0, buffer.getNumSamples(), true);

    // The modulation wheel on any channel sets the vibrato of every voice.
    for (const auto metadata : voiceMidi)
        if (metadata.numBytes == 3 && (metadata.data[0] & 0xf0) == 0xb0 && metadata.data[1] == 1)
            voiceSettings.modWheel = static_cast<float> (metadata.data[2]) / 127.0f;

    // A tuning from the window reaches the notes that start in this block, as do the MPE switch
    // and bend ranges from the window or a restored state. Afterwards a tuning that MIDI Tuning
    // Standard messages made, and bend ranges that MIDI set, go back to the window and the saved
    // state; the window hears whether MPE plays and how far each key is bent.
    tuning.handOverTo (synth);
    synth.setSettings (voiceSettings);
    mpe.handOverTo (synth);

    renderBetweenTuningMessages (buffer, midiMessages);

    mpe.takeBackFrom (synth);
    tuning.takeRetuningFrom (synth);

    outputStage.process (buffer);
    midiMessages.clear();
}

void SchluerforgelProcessor::putBackBeforeBlock()
{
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
}

void SchluerforgelProcessor::takeVoiceMidi (const juce::MidiBuffer& midiMessages)
{
    // The framework's classes copy every long system-exclusive message to the heap, which the
    // audio thread must not touch: they get the block's MIDI without them. The instrument reads
    // those itself, MIDI Tuning Standard messages each on its own sample.
    voiceMidi.clear();
    MidiAppender voiceEvents (voiceMidi);
    for (const auto metadata : midiMessages)
        if (metadata.numBytes > 0 && metadata.data[0] != 0xf0)
            voiceEvents.add (metadata);
}

void SchluerforgelProcessor::renderBetweenTuningMessages (juce::AudioBuffer<float>& buffer,
                                                          const juce::MidiBuffer& midiMessages)
{
    // Each piece gets only its own events: the framework's synthesiser would also play the first
    // event after the end of what it is asked to render.
    const int numSamples = buffer.getNumSamples();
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
}

void SchluerforgelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Never half of a sound being chosen or restored on another thread, nor of the values the
    // audio thread is putting back: a save of a state that is half one sound and half another
    // would keep that mix for good.
    const juce::ScopedLock lock (programLock);
    const SoundBusy busy (*this);
    putBackHoldingValues();
    const auto state = codec.writeState (sounds.getSoundInUse());
    ageToldValues();

    if (state != nullptr)
        destData = StateBlock::write (*state);
}

void SchluerforgelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto state = codec.read (data, sizeInBytes);
    if (state == nullptr)
        return;

    // The whole restore at once for the other threads: a program's values being told, a sound
    // chosen in the window and a save wait for it, and see none of it or all of it.
    const juce::ScopedLock lock (programLock);
    const SoundBusy busy (*this);
    sounds.restore (codec.restore (*state));

    // Put back and told to the host with the next block. Values told for a program chosen before
    // the restore are not told at all any more, and what the host kept of earlier tellings it
    // handed back before the restore.
    for (auto& watch : watches)
        watch.setSinceRestoreBy.store (nullptr, std::memory_order_relaxed);
    meet (Meeting::restore);
    restoredValues.write ({ sounds.currentValues(), ++soundChanges });
    ageToldValues();
}

int SchluerforgelProcessor::getNumActiveVoices() const
{
    int count = 0;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (const auto* voice = synth.getVoice (i); voice != nullptr && voice->isVoiceActive())
            ++count;
    return count;
}
