#include "processor/HostValues.h"

namespace processor
{

HostValues::HostValues (juce::AudioProcessorValueTreeState& parameters)
{
    for (std::size_t i = 0; i < schluerf::Parameters::all.size(); ++i)
    {
        parameterObjects[i] = parameters.getParameter (schluerf::Parameters::all[i]->id);
        parameterValues[i] = parameters.getRawParameterValue (schluerf::Parameters::all[i]->id);
    }
}

void HostValues::setEdits (Edits* hostEdits)
{
    // The edit interface is used only within a change of the whole sound, under its lock.
    const juce::ScopedLock lock (soundLock);
    edits.store (hostEdits);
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
    // The host sets what it is handed as it sets its own values: through the edit controller at
    // once, or with its next block (a VST3 processor hears every value with a block). Nothing is
    // set here besides: a value the instrument set itself on this thread the framework would
    // report with the next block, and a host that keeps such reports could hand that one back
    // later over a newer setting.
    Values values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = parameterObjects[i]->convertTo0to1 (plainValues[i]);

    handOver (hostEdits, values);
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
} // namespace processor
