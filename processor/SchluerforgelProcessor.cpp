#include "processor/SchluerforgelProcessor.h"

#include "editor/SchluerforgelEditor.h"
#include "processor/BurpSynthVoice.h"
#include "processor/ParameterTexts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

namespace
{
constexpr float defaultCellar = 0.2f;
constexpr float defaultGain = 0.0f; // dB

/** Decibels to a linear factor, silent from -100 dB down. */
float gainFactor (float decibels)
{
    return juce::Decibels::decibelsToGain (decibels);
}

/** The range as it is, except that snapping something that is not a number gives the default.
    A host can send a parameter a value that is not a number, and the framework stores whatever the
    range's snapping makes of it. A stored NaN would reach the sound (a NaN length never ends a
    note, a NaN vowel indexes outside the formant table), the editor (a knob holding NaN never
    settles, as NaN differs from itself) and the host's own display. */
juce::NormalisableRange<float> withNaNAsDefault (const juce::NormalisableRange<float>& range, float defaultValue)
{
    juce::NormalisableRange<float> guarded (
        range.start, range.end, [range] (float, float, float proportion) { return range.convertFrom0to1 (proportion); },
        [range] (float, float, float value) { return range.convertTo0to1 (value); },
        [range, defaultValue] (float, float, float value)
        { return std::isnan (value) ? defaultValue : range.snapToLegalValue (value); });
    guarded.interval = range.interval;
    guarded.skew = range.skew;
    guarded.symmetricSkew = range.symmetricSkew;
    return guarded;
}

/** Whether bytes are strict UTF-8 up to the first zero byte: no stray or missing continuation
    bytes, no overlong forms, no surrogates, nothing beyond U+10FFFF. */
bool isStrictUtf8 (const std::uint8_t* text, int numBytes) noexcept
{
    for (int i = 0; i < numBytes && text[i] != 0;)
    {
        const std::uint8_t lead = text[i];
        int length = 1;
        std::uint8_t low = 0x80, high = 0xbf; // allowed range of the second byte

        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            length = 3;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            length = 4;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (i + length > numBytes)
            return false;
        for (int k = 1; k < length; ++k)
        {
            const std::uint8_t b = text[i + k];
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xbf))
                return false;
        }
        i += length;
    }
    return true;
}

/** Whether the text holds a processing instruction (<?...?>) after the XML declaration. The
    framework's XML reader loops forever on one that stands in an element's content before text;
    a saved state never holds one. */
bool hasProcessingInstructionAfterDeclaration (const char* text, int numBytes) noexcept
{
    const std::string_view view (text, static_cast<std::size_t> (numBytes));
    const auto content = view.substr (0, view.find ('\0'));
    const auto start = content.find_first_not_of (" \t\r\n");
    const auto afterDeclaration =
        start != std::string_view::npos && content.compare (start, 2, "<?") == 0 ? content.find ("?>", start) : start;
    return afterDeclaration != std::string_view::npos &&
           content.find ("<?", afterDeclaration) != std::string_view::npos;
}

/** Whether the text holds a hexadecimal character reference (&#x...) that does not end in ';'
    after its digits. At the end of the text the framework's XML reader steps over the
    terminating zero of such a reference and reads on past its buffer. */
bool hasUnterminatedHexReference (const char* text, int numBytes) noexcept
{
    const std::string_view view (text, static_cast<std::size_t> (numBytes));
    const auto content = view.substr (0, view.find ('\0'));
    for (auto at = content.find ("&#"); at != std::string_view::npos; at = content.find ("&#", at + 2))
    {
        auto i = at + 2;
        if (i >= content.size() || (content[i] != 'x' && content[i] != 'X'))
            continue;
        ++i;
        while (i < content.size() && std::isxdigit (static_cast<unsigned char> (content[i])) != 0)
            ++i;
        if (i >= content.size() || content[i] != ';')
            return true;
    }
    return false;
}

/** Whether the text of a saved-state block can go to the framework's XML reader: strict UTF-8
    (the reader can run past the end of text that is not, and writes some malformed characters
    back as bytes it would refuse), without processing instructions past the declaration and
    without unterminated hexadecimal character references. Blocks
    too short to hold text pass: the framework refuses them anyway. */
bool stateTextIsSafeToParse (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true;

    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length <= 0)
        return true;

    const auto* text = static_cast<const char*> (data) + 8;
    const int numBytes = std::min (sizeInBytes - 8, length);
    return isStrictUtf8 (reinterpret_cast<const std::uint8_t*> (text), numBytes) &&
           ! hasProcessingInstructionAfterDeclaration (text, numBytes) &&
           ! hasUnterminatedHexReference (text, numBytes);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout SchluerforgelProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto floatParameter = [] (const char* id, const juce::String& name, juce::NormalisableRange<float> range,
                                    float defaultValue, juce::String (*text) (float, int))
    {
        return std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID (id, 1), name, withNaNAsDefault (range, defaultValue), defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (text));
    };
    const auto percentParameter = [&] (const char* id, const juce::String& name, float defaultValue)
    {
        return floatParameter (id, name, juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f, 1.0f), defaultValue,
                               percentText);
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
    layout.add (floatParameter ("length", juce::String::fromUTF8 ("L\xc3\xa4nge"), lengthRange, 2.5f, lengthText));
    layout.add (percentParameter ("roughness", "Rauheit", 0.35f));
    layout.add (percentParameter ("fizz", juce::String::fromUTF8 ("Kohlens\xc3\xa4ure"), 0.3f));
    layout.add (
        floatParameter ("vowel", "Vokal", juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f, 1.0f), 0.5f, vowelText));
    layout.add (percentParameter ("opening",
                                  juce::String::fromUTF8 ("Aufrei\xc3\x9f"
                                                          "en"),
                                  0.4f));
    layout.add (floatParameter ("throat", "Kehle", juce::NormalisableRange<float> (-1.0f, 1.0f, 0.001f, 1.0f), 0.0f,
                                throatText));
    layout.add (floatParameter ("release", "Ausklang", releaseRange, 0.2f, releaseText));
    layout.add (percentParameter ("cellar", "Keller", defaultCellar));
    layout.add (floatParameter ("gain", juce::String::fromUTF8 ("Lautst\xc3\xa4rke"),
                                juce::NormalisableRange<float> (-24.0f, 6.0f, 0.1f, 1.0f), defaultGain, gainText));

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
    if (! stateTextIsSafeToParse (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;

    for (auto* child : xml->getChildIterator())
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
