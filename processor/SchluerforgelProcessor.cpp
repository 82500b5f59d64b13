#include "SchluerforgelProcessor.h"

#include "BurpSynthVoice.h"
#include "ParameterTexts.h"
#include "SchluerforgelEditor.h"

#include <cmath>

namespace
{
/** Decibels to a linear factor, silent from -100 dB down. */
float gainFactor (float decibels)
{
    return juce::Decibels::decibelsToGain (decibels);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout SchluerforgelProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto percentParameter = [] (const char* id, const juce::String& name, float defaultValue)
    {
        return std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID (id, 1), name, juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f, 1.0f), defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (percentText));
    };

    auto lengthRange = juce::NormalisableRange<float> (0.2f, 8.0f, 0.01f);
    lengthRange.setSkewForCentre (2.0f);
    auto releaseRange = juce::NormalisableRange<float> (0.01f, 2.0f, 0.001f);
    releaseRange.setSkewForCentre (0.25f);

    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID ("type", 1), "Typ", juce::StringArray{ "Bierbass", "Knurrer", "Blubberer", "Hickser" }, 0));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID ("mode", 1), "Spiel",
                                                              juce::StringArray{ "Halten", "Einmalig" }, 0));
    layout.add (percentParameter ("pressure", "Druck", 0.6f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID ("length", 1), juce::String::fromUTF8 ("L\xc3\xa4nge"), lengthRange, 2.5f,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (lengthText)));
    layout.add (percentParameter ("roughness", "Rauheit", 0.35f));
    layout.add (percentParameter ("fizz", juce::String::fromUTF8 ("Kohlens\xc3\xa4ure"), 0.3f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID ("vowel", 1), "Vokal", juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f, 1.0f), 0.5f,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (vowelText)));
    layout.add (percentParameter ("opening",
                                  juce::String::fromUTF8 ("Aufrei\xc3\x9f"
                                                          "en"),
                                  0.4f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID ("throat", 1), "Kehle", juce::NormalisableRange<float> (-1.0f, 1.0f, 0.001f, 1.0f), 0.0f,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (throatText)));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID ("release", 1), "Ausklang", releaseRange, 0.2f,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (releaseText)));
    layout.add (percentParameter ("cellar", "Keller", 0.2f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID ("gain", 1), juce::String::fromUTF8 ("Lautst\xc3\xa4rke"),
        juce::NormalisableRange<float> (-24.0f, 6.0f, 0.1f, 1.0f), 0.0f,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (gainText)));

    return layout;
}

SchluerforgelProcessor::SchluerforgelProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "SCHLUERFORGEL", createLayout())
{
    typeValue = apvts.getRawParameterValue ("type");
    modeValue = apvts.getRawParameterValue ("mode");
    pressureValue = apvts.getRawParameterValue ("pressure");
    lengthValue = apvts.getRawParameterValue ("length");
    roughnessValue = apvts.getRawParameterValue ("roughness");
    fizzValue = apvts.getRawParameterValue ("fizz");
    vowelValue = apvts.getRawParameterValue ("vowel");
    openingValue = apvts.getRawParameterValue ("opening");
    throatValue = apvts.getRawParameterValue ("throat");
    releaseValue = apvts.getRawParameterValue ("release");
    cellarValue = apvts.getRawParameterValue ("cellar");
    gainValue = apvts.getRawParameterValue ("gain");

    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new BurpSynthVoice (voiceSettings));

    synth.addSound (new BurpSound());
    synth.setNoteStealingEnabled (true);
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
    return true;
}
juce::AudioProcessorEditor* SchluerforgelProcessor::createEditor()
{
    return new SchluerforgelEditor (*this);
}

int SchluerforgelProcessor::getNumPrograms()
{
    return 1;
}
int SchluerforgelProcessor::getCurrentProgram()
{
    return 0;
}
void SchluerforgelProcessor::setCurrentProgram (int) {}
const juce::String SchluerforgelProcessor::getProgramName (int)
{
    return {};
}
void SchluerforgelProcessor::changeProgramName (int, const juce::String&) {}

void SchluerforgelProcessor::prepareToPlay (double sampleRate, int)
{
    synth.setCurrentPlaybackSampleRate (sampleRate);
    reverb.setSampleRate (sampleRate);
    reverb.reset();
    outputGain.reset (sampleRate, 0.02);
    lastCellar = -1.0f;
    outputGain.setCurrentAndTargetValue (gainFactor (gainValue->load()));
    keyboardState.reset();
    updateParameters();
}

void SchluerforgelProcessor::releaseResources() {}

bool SchluerforgelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

void SchluerforgelProcessor::updateParameters()
{
    // A choice parameter's raw value is its index; cut the fraction, then keep it in range.
    const float typeIndex = typeValue->load();
    voiceSettings.type = static_cast<schluerf::Type> (
        std::isfinite (typeIndex) ? static_cast<int> (juce::jlimit (0.0f, 3.0f, typeIndex)) : 0);
    voiceSettings.oneShot = modeValue->load() > 0.5f;
    voiceSettings.pressure = pressureValue->load();
    voiceSettings.length = lengthValue->load();
    voiceSettings.roughness = roughnessValue->load();
    voiceSettings.fizz = fizzValue->load();
    voiceSettings.vowel = vowelValue->load();
    voiceSettings.opening = openingValue->load();
    voiceSettings.throat = throatValue->load();
    voiceSettings.release = releaseValue->load();

    // The reverb's coefficients are recomputed only when the cellar knob moves.
    const float cellar = cellarValue->load();
    if (! juce::approximatelyEqual (lastCellar, cellar))
    {
        lastCellar = cellar;
        juce::Reverb::Parameters parameters;
        parameters.roomSize = 0.62f;
        parameters.damping = 0.6f;
        parameters.wetLevel = 0.6f * cellar;
        parameters.dryLevel = 1.0f - 0.35f * cellar;
        parameters.width = 0.85f;
        parameters.freezeMode = 0.0f;
        reverb.setParameters (parameters);
    }

    outputGain.setTargetValue (gainFactor (gainValue->load()));
}

void SchluerforgelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    buffer.clear();
    updateParameters();

    keyboardState.processNextMidiBuffer (midiMessages, 0, numSamples, true);

    // The modulation wheel on any channel sets the vibrato of every voice.
    for (const auto metadata : midiMessages)
    {
        const auto message = metadata.getMessage();
        if (message.isControllerOfType (1))
            voiceSettings.modWheel = static_cast<float> (message.getControllerValue()) / 127.0f;
    }

    synth.renderNextBlock (buffer, midiMessages, 0, numSamples);

    const int numChannels = buffer.getNumChannels();
    if (numChannels >= 2)
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
    else if (numChannels == 1)
        reverb.processMono (buffer.getWritePointer (0), numSamples);

    // Output gain, then a tanh soft clip at every level.
    auto* const* channels = buffer.getArrayOfWritePointers();
    for (int i = 0; i < numSamples; ++i)
    {
        const float gain = outputGain.getNextValue();
        for (int channel = 0; channel < numChannels; ++channel)
            channels[channel][i] = std::tanh (channels[channel][i] * gain);
    }

    midiMessages.clear();
}

void SchluerforgelProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    if (const auto xml = state.createXml())
    {
        destData.reset();
        copyXmlToBinary (*xml, destData);
    }
}

void SchluerforgelProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml != nullptr && xml->hasTagName (apvts.state.getType()))
        apvts.replaceState (juce::ValueTree::fromXml (*xml));
}

int SchluerforgelProcessor::getNumActiveVoices() const
{
    int count = 0;
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (const auto* voice = synth.getVoice (i); voice != nullptr && voice->isVoiceActive())
            ++count;
    return count;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SchluerforgelProcessor();
}
