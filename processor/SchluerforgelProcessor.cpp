#include "processor/SchluerforgelProcessor.h"

#include "processor/MidiAppender.h"
#include "processor/StateBlock.h"

namespace processor
{

SchluerforgelProcessor::SchluerforgelProcessor (BurpSynthesiser::Rendering rendering)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, stateType, ParameterLayout::create())
    , synth (rendering, numVoices)
{
    for (std::size_t i = 0; i < schluerf::Parameters::all.size(); ++i)
        parameterValues[i] = parameters.getRawParameterValue (schluerf::Parameters::all[i]->id);
}

SchluerforgelProcessor::~SchluerforgelProcessor() = default;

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
    // the musician's changes away. The host chose the program, so it is not told that it did.
    if (index != sounds.getCurrentProgram())
        sounds.takeProgram (index);
}

void SchluerforgelProcessor::programChanged()
{
    updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

void SchluerforgelProcessor::prepareToPlay (double sampleRate, int)
{
    synth.setCurrentPlaybackSampleRate (sampleRate);
    outputStage.prepare (sampleRate, valueOf (schluerf::Parameters::gain));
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

float SchluerforgelProcessor::valueOf (const schluerf::Parameters::Info& parameter) const noexcept
{
    return parameterValues[schluerf::Parameters::indexOf (parameter)]->load();
}

void SchluerforgelProcessor::updateParameters()
{
    // The sound settings as the parameters' values give them; the modulation wheel stays.
    schluerf::Parameters::Values values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = parameterValues[i]->load();
    static_cast<schluerf::SoundSettings&> (voiceSettings) = schluerf::Parameters::soundSettingsOf (values);

    outputStage.setCellar (valueOf (schluerf::Parameters::cellar));
    outputStage.setGain (valueOf (schluerf::Parameters::gain));
}

void SchluerforgelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();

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
    // Never half of a sound being chosen or restored on another thread: a save of a state that is
    // half one sound and half another would keep that mix for good.
    std::unique_ptr<juce::XmlElement> state;
    hostValues.withWholeSound ([&] { state = codec.writeState (sounds.getSoundInUse()); });

    if (state != nullptr)
        destData = StateBlock::write (*state);
}

void SchluerforgelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto state = codec.read (data, sizeInBytes);
    if (state == nullptr)
        return;

    // The framework tells the host only the values the restore changed, and the VST3 wrapper none:
    // the host is told every value, so that what it shows and passes on is what plays.
    hostValues.changeWholeSound (
        [&]
        {
            sounds.restore (codec.restore (*state));
            hostValues.tellRestoredValues();
        });
}

int SchluerforgelProcessor::getNumActiveVoices() const
{
    int count = 0;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (const auto* voice = synth.getVoice (i); voice != nullptr && voice->isVoiceActive())
            ++count;
    return count;
}
} // namespace processor
