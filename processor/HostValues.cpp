#include "processor/HostValues.h"

#include <cmath>

HostValues::HostValues (juce::AudioProcessorValueTreeState& parameters)
{
    for (std::size_t i = 0; i < Parameters::all.size(); ++i)
    {
        parameterObjects[i] = parameters.getParameter (Parameters::all[i]->id);
        parameterValues[i] = parameters.getRawParameterValue (Parameters::all[i]->id);
    }
}

void HostValues::changeWholeSound (const std::function<void()>& change)
{
    const juce::ScopedLock lock (soundLock);
    change();
}

void HostValues::withWholeSound (const std::function<void()>& read)
{
    const juce::ScopedLock lock (soundLock);
    read();
}

void HostValues::setWholeSound (const Values& plainValues)
{
    // Off the message thread the framework would keep each value for the audio thread to report
    // with the next block, and a host that keeps what it hears from there may hand it back later
    // over a value set in between. A host with an edit interface hears the sound on its own thread
    // instead, before the call that asked for it returns.
    auto* hostEdits = edits.load();
    if (hostEdits != nullptr && ! juce::MessageManager::existsAndIsCurrentThread())
        setThroughHostEdits (*hostEdits, plainValues);
    else
        setTellingEveryValue (plainValues);
}

void HostValues::setTellingEveryValue (const Values& plainValues)
{
    // One change of the whole sound: the host hears every parameter begin, then every new value,
    // then every end, and records it as one edit (or, while it writes automation, as one touch).
    for (auto* parameter : parameterObjects)
        parameter->beginChangeGesture();

    for (std::size_t i = 0; i < parameterObjects.size(); ++i)
        parameterObjects[i]->setValueNotifyingHost (parameterObjects[i]->convertTo0to1 (plainValues[i]));

    for (auto* parameter : parameterObjects)
        parameter->endChangeGesture();
}

void HostValues::setThroughHostEdits (Edits& hostEdits, const Values& plainValues)
{
    Values values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = parameterObjects[i]->convertTo0to1 (plainValues[i]);

    handOver (hostEdits, values);

    // A host sets what it is handed through the edit controller, here and now, or (while its
    // transport plays) with the next block. Whatever it has not set yet is set here, so that the
    // sound is in place when the call that asked for it returns.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (std::abs (parameterObjects[i]->getValue() - values[i]) > 1.0e-6f)
            parameterObjects[i]->setValueNotifyingHost (values[i]);

    // No "all values changed" for the host to read them again: it heard each of them, and while
    // the host is setting the program, its own program parameter would read back as the old one.
}

void HostValues::handOver (Edits& hostEdits, const Values& values)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        hostEdits.beginEdit (i);
    for (std::size_t i = 0; i < values.size(); ++i)
        hostEdits.performEdit (i, values[i]);
    for (std::size_t i = 0; i < values.size(); ++i)
        hostEdits.endEdit (i);
}

void HostValues::tellRestoredValues()
{
    // A host may still hold edits it heard before the restore (a program it chose first, as
    // Ardour does when it opens a session) to pass on with its next block: the restored values,
    // handed over after them, are the ones it passes on last.
    if (auto* hostEdits = edits.load())
    {
        Values values{};
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = parameterObjects[i]->getValue();
        handOver (*hostEdits, values);
    }

    for (auto* parameter : parameterObjects)
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

HostValues::Values HostValues::currentValues() const
{
    Values values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = parameterValues[i]->load();
    return values;
}
