// The values host and instrument share: a whole sound handed to the host on the thread that asked
// for it, every value told after a restore, nothing ever put back; and, over every interleaving of
// small scenarios of a host's, the window's and the audio thread's steps, no genuine setting
// undone, every save the sound as it stood, and the host shown what plays.
#include <gtest/gtest.h>

#include "instrument/FactorySounds.h"
#include "processor/SchluerforgelProcessor.h"
#include "processor/SoundLibrary.h"
#include "processor/StateBlock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr std::size_t numParameters = schluerf::Parameters::all.size();

int programNamed (const char* name)
{
    return processor::SoundLibrary::findProgram (juce::String::fromUTF8 (name)).value_or (-1);
}

juce::RangedAudioParameter& parameterOf (processor::SchluerforgelProcessor& processor,
                                         const schluerf::Parameters::Info& info)
{
    return *processor.getValueTreeState().getParameter (info.id);
}

float plainValue (processor::SchluerforgelProcessor& processor, const schluerf::Parameters::Info& info)
{
    return processor.getValueTreeState().getRawParameterValue (info.id)->load();
}

void setPlainValue (processor::SchluerforgelProcessor& processor, const schluerf::Parameters::Info& info, float plain)
{
    auto& parameter = parameterOf (processor, info);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
}

juce::MemoryBlock stateOf (processor::SchluerforgelProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

bool nearlyEqual (const schluerf::Parameters::Info& info, double a, double b)
{
    return std::abs (a - b) <= 1.0e-5 * (info.range.end - info.range.start);
}

/** Runs steps on a thread of its own, one at a time, each to its end before run() returns: a
    host's own thread or an audio thread, under the test's control. */
class StepThread
{
public:
    StepThread()
        : thread ([this] { serve(); })
    {
    }

    ~StepThread()
    {
        {
            const std::scoped_lock lock (mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

    void run (const std::function<void()>& step)
    {
        std::unique_lock lock (mutex);
        pending = &step;
        wake.notify_all();
        wake.wait (lock, [this] { return pending == nullptr; });
    }

    std::thread::id id() const { return thread.get_id(); }

private:
    void serve()
    {
        std::unique_lock lock (mutex);
        for (;;)
        {
            wake.wait (lock, [this] { return stopping || pending != nullptr; });
            if (stopping)
                return;

            (*pending)();
            pending = nullptr;
            wake.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    const std::function<void()>* pending = nullptr;
    bool stopping = false;
    std::thread thread;
};

/** Edits that record what they hear, on which thread, and set each value as a host that applies
    an edit at once does (or, `setting` false, as one that applies it only with the next block). */
struct RecordingEdits final : processor::HostValues::Edits
{
    explicit RecordingEdits (processor::SchluerforgelProcessor& processorToSet, bool setting)
        : processor (processorToSet)
        , setsAtOnce (setting)
    {
    }

    void beginEdit (std::size_t) override { log ('b'); }
    void performEdit (std::size_t parameter, float value) override
    {
        log ('v');
        performed[parameter] = value;
        if (setsAtOnce)
        {
            const juce::ScopedValueSetter<bool> itself (setting, true);
            processor.getValueTreeState()
                .getParameter (schluerf::Parameters::all[parameter]->id)
                ->setValueNotifyingHost (value);
        }
    }
    void endEdit (std::size_t) override { log ('e'); }

    /** A host that applies edits with its next block: sets what it was handed. */
    void passOn()
    {
        const juce::ScopedValueSetter<bool> itself (setting, true);
        for (const auto& [parameter, value] : performed)
            processor.getValueTreeState()
                .getParameter (schluerf::Parameters::all[parameter]->id)
                ->setValueNotifyingHost (value);
    }

    void log (char letter)
    {
        order += letter;
        threads.push_back (std::this_thread::get_id());
    }

    processor::SchluerforgelProcessor& processor;
    const bool setsAtOnce;
    bool setting = false; // while the host sets a value it was handed
    std::string order;
    std::vector<std::thread::id> threads;
    std::map<std::size_t, float> performed;
};

/** What the framework hears of the values, by thread, but for what a host sets itself (which
    the framework's wrappers do not tell back). */
struct Told final : juce::AudioProcessorListener
{
    explicit Told (const RecordingEdits* hostEdits = nullptr)
        : edits (hostEdits)
    {
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (edits != nullptr && edits->setting)
            return;

        const std::scoped_lock lock (mutex);
        values[std::this_thread::get_id()][index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::map<int, float> from (std::thread::id thread)
    {
        const std::scoped_lock lock (mutex);
        return values[thread];
    }

    const RecordingEdits* edits;
    std::mutex mutex;
    std::map<std::thread::id, std::map<int, float>> values;
};
} // namespace

//==============================================================================
TEST (HostValues, AProgramAHostChoosesOnItsOwnThreadReachesItThroughItsEditsOnThatThread)
{
    // For a host that applies an edit at once, and for one that applies it with the next block:
    // either way the host hears the program as one change on its own thread, and the framework is
    // told nothing on that thread that it would report later.
    for (const bool setsAtOnce : { true, false })
    {
        SCOPED_TRACE (setsAtOnce ? "applied at once" : "applied with the next block");
        processor::SchluerforgelProcessor processor;
        RecordingEdits edits (processor, setsAtOnce);
        processor.getHostValues().setEdits (&edits);
        Told told (&edits);
        processor.addListener (&told);

        const auto knurrhahn = programNamed ("Knurrhahn");
        StepThread host;
        host.run ([&] { processor.setCurrentProgram (knurrhahn); });

        EXPECT_EQ (edits.order, std::string (numParameters, 'b') + std::string (numParameters, 'v') +
                                    std::string (numParameters, 'e'));
        EXPECT_TRUE (
            std::all_of (edits.threads.begin(), edits.threads.end(), [&] (auto id) { return id == host.id(); }));

        // In place once the host set what it was handed: when the call returns, or with the host's
        // next block.
        if (! setsAtOnce)
            edits.passOn();
        EXPECT_EQ (processor.getCurrentProgram(), knurrhahn);
        for (std::size_t i = 0; i < numParameters; ++i)
        {
            const auto& info = *schluerf::Parameters::all[i];
            EXPECT_TRUE (nearlyEqual (info, plainValue (processor, info),
                                      schluerf::FactorySounds::getProgramValue (knurrhahn, info)))
                << info.id;
            EXPECT_FLOAT_EQ (edits.performed[i], parameterOf (processor, info).getValue()) << info.id;
        }

        // The instrument set nothing itself: nothing for the framework to report later.
        EXPECT_TRUE (told.from (host.id()).empty());
        processor.removeListener (&told);
        processor.getHostValues().setEdits (nullptr);
    }
}

TEST (HostValues, WithoutAHostsEditsOrOnTheMessageThreadTheFrameworkTellsEveryValue)
{
    // The window's thread, or a host that offers no edit interface (LV2, the standalone): the
    // framework hears every value on the thread that set the sound, the edits hear nothing.
    const auto knurrhahn = programNamed ("Knurrhahn");
    for (const bool onMessageThread : { true, false })
    {
        SCOPED_TRACE (onMessageThread ? "message thread with edits" : "host thread without edits");
        processor::SchluerforgelProcessor processor;
        RecordingEdits edits (processor, true);
        if (onMessageThread)
            processor.getHostValues().setEdits (&edits);
        Told told;
        processor.addListener (&told);

        std::thread::id setter;
        if (onMessageThread)
        {
            processor.setCurrentProgram (knurrhahn);
            setter = std::this_thread::get_id();
        }
        else
        {
            StepThread host;
            host.run ([&] { processor.setCurrentProgram (knurrhahn); });
            setter = host.id();
        }

        EXPECT_EQ (edits.order, "");
        const auto heard = told.from (setter);
        EXPECT_EQ (heard.size(), numParameters);
        for (const auto& [index, value] : heard)
            EXPECT_FLOAT_EQ (value, processor.getParameters()[index]->getValue());
        processor.removeListener (&told);
        processor.getHostValues().setEdits (nullptr);
    }
}

TEST (HostValues, ARestoreTellsEveryValueChangedOrNot)
{
    // A host that shows only what it hears (an LV2 host hears the values as patch messages) must
    // hear every value of a restored session, also those that equal what the instrument held.
    processor::SchluerforgelProcessor played;
    played.setCurrentProgram (programNamed ("Cola-Zischer"));
    setPlainValue (played, schluerf::Parameters::type, 0.0f); // Bierbass: the default
    const auto saved = stateOf (played);

    processor::SchluerforgelProcessor reopened;
    Told told;
    reopened.addListener (&told);
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    reopened.removeListener (&told);

    const auto heard = told.from (std::this_thread::get_id());
    ASSERT_EQ (heard.size(), numParameters);
    for (const auto& [index, value] : heard)
        EXPECT_FLOAT_EQ (value, reopened.getParameters()[index]->getValue());
}

TEST (HostValues, AHostsEditsReplacedWhileASoundIsHandedOverGoOnlyOnceItIsHandedOver)
{
    // A VST3 host may give the instrument another component handler (or none) on its window's
    // thread while a program it chose on another thread is being handed to it: the old handler
    // must hear the whole program before it may go.
    struct HeldEdits final : processor::HostValues::Edits
    {
        void beginEdit (std::size_t) override
        {
            std::unique_lock lock (mutex);
            entered = true;
            changed.notify_all();
            changed.wait (lock, [this] { return released; });
        }
        void performEdit (std::size_t, float) override { ++performed; }
        void endEdit (std::size_t) override { ++ended; }

        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
        std::atomic<int> performed{ 0 };
        std::atomic<int> ended{ 0 };
    };

    processor::SchluerforgelProcessor processor;
    HeldEdits edits;
    processor.getHostValues().setEdits (&edits);

    std::thread host ([&] { processor.setCurrentProgram (programNamed ("Knurrhahn")); });
    {
        std::unique_lock lock (edits.mutex);
        edits.changed.wait (lock, [&] { return edits.entered; });
    }

    std::atomic<bool> replaced{ false };
    std::thread window (
        [&]
        {
            processor.getHostValues().setEdits (nullptr);
            replaced = true;
        });

    // However long the handler is held, it is not let go in the middle of the program.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (replaced.load());
    {
        const std::scoped_lock lock (edits.mutex);
        edits.released = true;
    }
    edits.changed.notify_all();
    host.join();
    window.join();

    EXPECT_TRUE (replaced.load());
    EXPECT_EQ (edits.performed.load(), (int) numParameters);
    EXPECT_EQ (edits.ended.load(), (int) numParameters);
}

TEST (HostValues, AControlMovedAwayFromASoundAndBackKeepsTheMusiciansLastSetting)
{
    // Cola-Zischer chosen by the host (Blubberer, Keller 15 %), Typ to Hickser and back, Keller to
    // 70 % and back, with blocks between: the last setting plays and is saved, and comes back.
    const auto cola = programNamed ("Cola-Zischer");
    ASSERT_GE (cola, 0);
    ASSERT_EQ (schluerf::FactorySounds::getProgramValue (cola, schluerf::Parameters::type), 2.0f);

    processor::SchluerforgelProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    StepThread host;
    RecordingEdits edits (processor, true);
    processor.getHostValues().setEdits (&edits);

    const std::vector<std::function<void()>> steps{
        [&] { processor.setCurrentProgram (cola); },
        [&] { setPlainValue (processor, schluerf::Parameters::type, 3.0f); },
        [&] { setPlainValue (processor, schluerf::Parameters::cellar, 0.7f); },
        [&] { setPlainValue (processor, schluerf::Parameters::type, 2.0f); },
        [&]
        {
            setPlainValue (processor, schluerf::Parameters::cellar,
                           schluerf::FactorySounds::getProgramValue (cola, schluerf::Parameters::cellar));
        },
    };
    for (const auto& step : steps)
    {
        host.run (step);
        processor.processBlock (buffer, midi);
    }

    juce::MemoryBlock saved;
    host.run ([&] { saved = stateOf (processor); });
    processor.getHostValues().setEdits (nullptr);

    processor::SchluerforgelProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    reopened.setCurrentProgram (cola);
    for (const auto* info : schluerf::Parameters::all)
    {
        const auto expected = schluerf::FactorySounds::getProgramValue (cola, *info);
        EXPECT_TRUE (nearlyEqual (*info, plainValue (processor, *info), expected)) << info->id;
        EXPECT_TRUE (nearlyEqual (*info, plainValue (reopened, *info), expected)) << info->id;
    }
    EXPECT_EQ (reopened.getCurrentProgram(), cola);
    EXPECT_FALSE (reopened.getSoundLibrary().isProgramChanged());
}

//==============================================================================
// Every interleaving of small scenarios. Each actor runs its steps in order on its own thread: the
// host on a thread of its own (as a host without the instrument's window calls it), the window on
// the message thread (which, with the window open, is the host's own thread as well), the audio
// thread playing blocks. A step is one whole call into the instrument; the sound lock orders
// whole sounds and saves inside them. The host is a model of how the framework's wrappers and
// three kinds of host meet the values:
// - VST3, either host: a value the wrapper hears on the message thread reaches the host at once
//   as an edit; what the host sets itself, and what a restore sets, the wrapper tells nowhere;
//   after a restore the host reads every value again. An edit the host is handed, and every value
//   it sets itself, it sets at once and passes on once more with its next block (the newest of
//   each), whatever came in between, a restore too.
// - VST3, as the framework's VST3 host: a value the wrapper hears on any thread but the message
//   thread it reports with the next block, and the host keeps it and sets it back through the
//   edit controller at its next flush (a timer, a save, a restore), over whatever was set since.
// - VST3, as Ardour: what the wrapper reports with a block the host shows.
// - LV2: every value told (on any thread, but for what the host sets itself) goes out as a patch
//   message with the next block, holding the value as it is then; after reopening a session the
//   host shows only what it heard since.
// After every step: every parameter holds what the last genuine setting gave it, and every save
// holds exactly that. After the last step, one more flush and block: the host shows what plays.
namespace
{
enum class Host
{
    vst3Framework, // the framework's VST3 host, which keeps and hands back what the wrapper reports
    vst3Ardour,    // a VST3 host that shows what the wrapper reports
    lv2
};

const char* nameOf (Host host)
{
    switch (host)
    {
        case Host::vst3Framework:
            return "VST3 (the framework's host)";
        case Host::vst3Ardour:
            return "VST3 (Ardour)";
        case Host::lv2:
            return "LV2";
    }
    return "";
}

using Values = processor::HostValues::Values;

Values programValues (int program)
{
    Values values{};
    for (std::size_t i = 0; i < numParameters; ++i)
        values[i] = schluerf::FactorySounds::getProgramValue (program, *schluerf::Parameters::all[i]);
    return values;
}

class ModelHost final
    : public juce::AudioProcessorListener
    , public processor::HostValues::Edits
{
public:
    ModelHost (processor::SchluerforgelProcessor& processorToHost, Host hostKind, bool offersEdits)
        : processor (processorToHost)
        , kind (hostKind)
    {
        for (std::size_t i = 0; i < numParameters; ++i)
            shown[i] = processor.getParameters()[(int) i]->getValue();
        processor.addListener (this);
        if (isVst3() && offersEdits)
            processor.getHostValues().setEdits (this);
    }

    ~ModelHost() override
    {
        processor.getHostValues().setEdits (nullptr);
        processor.removeListener (this);
    }

    //==============================================================================
    // What the wrappers hear.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (hostSetting || (isVst3() && restoring))
            return;

        if (isVst3() && juce::MessageManager::existsAndIsCurrentThread())
        {
            // The wrapper hands the value to the host as an edit, at once, on the host's thread.
            set ((std::size_t) index, value);
            return;
        }

        const std::scoped_lock lock (mutex);
        reported[index] = value;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (isVst3() && details.programChanged && ! restoring)
            readEveryValue();
    }

    //==============================================================================
    // The host's edit interface (VST3's component handler).
    void beginEdit (std::size_t) override {}
    void endEdit (std::size_t) override {}
    void performEdit (std::size_t parameter, float value) override { set (parameter, value); }

    //==============================================================================
    // The host's steps.
    void setPlain (std::size_t parameter, float plain)
    {
        set (parameter, parameterOf (processor, *schluerf::Parameters::all[parameter]).convertTo0to1 (plain));
    }

    void flush()
    {
        std::map<int, float> handedBack;
        {
            const std::scoped_lock lock (mutex);
            handedBack.swap (kept);
        }
        for (const auto& [index, value] : handedBack)
        {
            shown[(std::size_t) index] = value;
            if (processor.getParameters()[index]->getValue() != value)
                setItself ((std::size_t) index, value);
        }
    }

    juce::MemoryBlock save()
    {
        flush();
        return stateOf (processor);
    }

    void restore (const juce::MemoryBlock& block)
    {
        flush();
        {
            const juce::ScopedValueSetter<bool> inSetState (restoring, true);
            if (kind == Host::lv2)
                shown.fill (std::numeric_limits<float>::quiet_NaN()); // a reopened session knows nothing yet
            processor.setStateInformation (block.getData(), (int) block.getSize());
        }
        if (isVst3())
            readEveryValue();
    }

    /** The audio thread's block: what the host passes on before it, what the wrapper reports
        after it. */
    void block()
    {
        for (const auto& [index, value] : passOn)
            setItself (index, value);
        passOn.clear();

        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        const std::scoped_lock lock (mutex);
        for (const auto& [index, value] : reported)
        {
            if (kind == Host::vst3Framework)
                kept[index] = value;
            else if (kind == Host::vst3Ardour)
                shown[(std::size_t) index] = value;
            else
                shown[(std::size_t) index] = processor.getParameters()[index]->getValue();
        }
        reported.clear();
    }

    std::array<float, numParameters> shown{};

private:
    bool isVst3() const { return kind != Host::lv2; }

    void set (std::size_t parameter, float value)
    {
        shown[parameter] = value;
        setItself (parameter, value);
        if (isVst3())
            passOn[parameter] = value;
    }

    void setItself (std::size_t parameter, float value)
    {
        const juce::ScopedValueSetter<bool> itself (hostSetting, true);
        processor.getParameters()[(int) parameter]->setValueNotifyingHost (value);
    }

    void readEveryValue()
    {
        for (std::size_t i = 0; i < numParameters; ++i)
            shown[i] = processor.getParameters()[(int) i]->getValue();
    }

    processor::SchluerforgelProcessor& processor;
    const Host kind;
    bool hostSetting = false; // only ever on the thread that sets
    bool restoring = false;
    std::mutex mutex;
    std::map<int, float> reported, kept;
    std::map<std::size_t, float> passOn; // the host's own thread and the audio thread, never at once
};

/** One scenario being played in one order: the instrument, the host, and what the genuine
    settings so far make the sound. */
struct World
{
    World (Host hostKind, bool offersEdits)
        : host (processor, hostKind, offersEdits)
    {
        processor.prepareToPlay (48000.0, 64);
        for (std::size_t i = 0; i < numParameters; ++i)
            truth[i] = plainValue (processor, *schluerf::Parameters::all[i]);
    }

    /** What no genuine setting may have lost; empty when nothing is. */
    std::string lost()
    {
        std::string differences;
        for (std::size_t i = 0; i < numParameters; ++i)
        {
            const auto& info = *schluerf::Parameters::all[i];
            const auto now = plainValue (processor, info);
            if (! nearlyEqual (info, now, truth[i]))
                differences += " " + std::string (info.id) + " " + std::to_string (now) + " instead of " +
                               std::to_string (truth[i]);
        }
        return differences;
    }

    /** What in a save differs from the sound as it stands; empty when nothing does. */
    std::string savedDifferently (const juce::MemoryBlock& block)
    {
        const auto reading = processor::StateBlock::read (block.getData(), block.getSize(), "SCHLUERFORGEL");
        if (reading.wasRefused())
            return " no state";

        std::string differences;
        if (reading.state->getIntAttribute ("program", -1) != program)
            differences += " program " + reading.state->getStringAttribute ("program").toStdString();
        for (std::size_t i = 0; i < numParameters; ++i)
        {
            const auto& info = *schluerf::Parameters::all[i];
            const auto* child = reading.state->getChildByAttribute ("id", info.id);
            if (child == nullptr || ! nearlyEqual (info, child->getDoubleAttribute ("value"), truth[i]))
                differences += " " + std::string (info.id);
        }
        return differences;
    }

    /** What the host shows that does not play; empty when nothing. */
    std::string shownDifferently()
    {
        std::string differences;
        for (std::size_t i = 0; i < numParameters; ++i)
            if (! (std::abs (host.shown[i] - processor.getParameters()[(int) i]->getValue()) <= 1.0e-6f))
                differences += " " + std::string (schluerf::Parameters::all[i]->id);
        return differences;
    }

    processor::SchluerforgelProcessor processor;
    ModelHost host;
    Values truth{};
    int program = 0;
};

enum class Actor
{
    host,   // a thread of the host's own
    window, // the message thread
    audio
};

struct Step
{
    Actor actor;
    std::string name;
    std::function<void (World&)> run; // the call, and what it makes the sound
};

//==============================================================================
// Steps, each with what a genuine setting makes of the sound.

Step hostChooses (const char* programName)
{
    const auto program = programNamed (programName);
    return { Actor::host, std::string ("host chooses ") + programName,
             [program] (World& world)
             {
                 // A host choosing the program that is current changes nothing.
                 if (program != world.program)
                 {
                     world.truth = programValues (program);
                     world.program = program;
                 }
                 world.processor.setCurrentProgram (program);
             } };
}

Step hostSets (const schluerf::Parameters::Info& info, float plain)
{
    return { Actor::host, "host sets " + std::string (info.id) + " " + std::to_string (plain),
             [&info, plain] (World& world)
             {
                 world.truth[schluerf::Parameters::indexOf (info)] = plain;
                 world.host.setPlain (schluerf::Parameters::indexOf (info), plain);
             } };
}

Step hostFlushes()
{
    return { Actor::host, "host hands back what it kept", [] (World& world) { world.host.flush(); } };
}

Step hostSaves()
{
    return { Actor::host, "host saves",
             [] (World& world)
             {
                 const auto saved = world.host.save();
                 const auto differences = world.savedDifferently (saved);
                 if (! differences.empty())
                     throw std::runtime_error ("saved differently:" + differences);
             } };
}

Step hostRestores (const juce::MemoryBlock& block, int program, const Values& values)
{
    return { Actor::host, "host restores",
             [block, program, values] (World& world)
             {
                 world.truth = values;
                 world.program = program;
                 world.host.restore (block);
             } };
}

Step windowChooses (const char* programName)
{
    const auto program = programNamed (programName);
    return { Actor::window, std::string ("window chooses ") + programName,
             [program] (World& world)
             {
                 world.truth = programValues (program);
                 world.program = program;
                 world.processor.getSoundLibrary().chooseProgram (program);
             } };
}

Step windowTurns (const schluerf::Parameters::Info& info, float plain)
{
    return { Actor::window, "window turns " + std::string (info.id) + " " + std::to_string (plain),
             [&info, plain] (World& world)
             {
                 world.truth[schluerf::Parameters::indexOf (info)] = plain;
                 setPlainValue (world.processor, info, plain);
             } };
}

Step block()
{
    return { Actor::audio, "block", [] (World& world) { world.host.block(); } };
}

/** The session a restore brings back: Bierhalle chosen, the cellar down to 10 %. */
struct Session
{
    juce::MemoryBlock block;
    int program;
    Values values;
};

const Session& bierhalleWithLowCellar()
{
    static const Session session = []
    {
        processor::SchluerforgelProcessor played;
        played.setCurrentProgram (programNamed ("Bierhalle"));
        setPlainValue (played, schluerf::Parameters::cellar, 0.1f);
        Values values{};
        for (std::size_t i = 0; i < numParameters; ++i)
            values[i] = plainValue (played, *schluerf::Parameters::all[i]);
        return Session{ stateOf (played), programNamed ("Bierhalle"), values };
    }();
    return session;
}

//==============================================================================
/** Plays every interleaving of the actors' steps, each in a new world. */
class Interleavings
{
public:
    Interleavings (Host hostKind, bool hostOffersEdits, std::vector<std::vector<Step>> actorsSteps)
        : host (hostKind)
        , offersEdits (hostOffersEdits)
        , actors (std::move (actorsSteps))
    {
    }

    struct Result
    {
        int explored = 0;
        int failed = 0;
        std::string firstFailure; // its order and what went wrong
    };

    Result explore()
    {
        Result result;
        std::vector<std::size_t> next (actors.size(), 0);
        std::vector<const Step*> order;
        walk (next, order, result);
        return result;
    }

private:
    void walk (std::vector<std::size_t>& next, std::vector<const Step*>& order, Result& result)
    {
        bool anyLeft = false;
        for (std::size_t actor = 0; actor < actors.size(); ++actor)
        {
            if (next[actor] == actors[actor].size())
                continue;

            anyLeft = true;
            order.push_back (&actors[actor][next[actor]++]);
            walk (next, order, result);
            --next[actor];
            order.pop_back();
        }

        if (! anyLeft)
            play (order, result);
    }

    void play (const std::vector<const Step*>& order, Result& result)
    {
        ++result.explored;
        World world (host, offersEdits);
        std::string failure;
        std::size_t played = 0;
        try
        {
            for (; played < order.size(); ++played)
            {
                runOnItsThread (*order[played], world);
                if (const auto lost = world.lost(); ! lost.empty())
                    throw std::runtime_error ("lost:" + lost);
            }

            // The host's next timer and block: then it shows what plays.
            hostThread.run ([&] { world.host.flush(); });
            audioThread.run ([&] { world.host.block(); });
            hostThread.run ([&] { world.host.flush(); });
            if (const auto lost = world.lost(); ! lost.empty())
                throw std::runtime_error ("lost at the end:" + lost);
            if (const auto shown = world.shownDifferently(); ! shown.empty())
                throw std::runtime_error ("the host shows other values of:" + shown);
        }
        catch (const std::runtime_error& error)
        {
            failure = error.what();
        }

        if (failure.empty())
            return;

        if (result.failed++ == 0)
        {
            for (std::size_t i = 0; i < order.size(); ++i)
                result.firstFailure += (i == played ? "[" : "") + order[i]->name + (i == played ? "]" : "") + ", ";
            result.firstFailure += "then " + failure;
        }
    }

    void runOnItsThread (const Step& step, World& world)
    {
        std::optional<std::string> error;
        const std::function<void()> call = [&]
        {
            try
            {
                step.run (world);
            }
            catch (const std::runtime_error& e)
            {
                error = e.what();
            }
        };

        switch (step.actor)
        {
            case Actor::host:
                hostThread.run (call);
                break;
            case Actor::audio:
                audioThread.run (call);
                break;
            case Actor::window:
                call();
                break;
        }

        if (error.has_value())
            throw std::runtime_error (*error);
    }

    const Host host;
    const bool offersEdits;
    const std::vector<std::vector<Step>> actors;
    StepThread hostThread, audioThread;
};

struct Scenario
{
    const char* name;
    std::function<std::vector<std::vector<Step>>()> steps;
};

const std::vector<Scenario>& scenarios()
{
    static const std::vector<Scenario> all{
        { "a control moved away from a chosen sound and back, saved",
          []
          {
              return std::vector<std::vector<Step>>{
                  { hostChooses ("Cola-Zischer"), hostSets (schluerf::Parameters::type, 3.0f),
                    hostSets (schluerf::Parameters::type, 2.0f), hostSets (schluerf::Parameters::cellar, 0.7f),
                    hostSets (schluerf::Parameters::cellar, 0.15f), hostSaves() },
                  { block(), block(), block() }
              };
          } },
        { "the window and the host change the sound while blocks play",
          []
          {
              return std::vector<std::vector<Step>>{
                  { hostChooses ("Bierhalle"), hostSets (schluerf::Parameters::cellar, 0.1f), hostFlushes(),
                    hostSaves() },
                  { windowChooses ("Knurrhahn"), windowTurns (schluerf::Parameters::pressure, 0.3f) },
                  { block(), block() }
              };
          } },
        { "a session reopened, its program chosen again, controls moved",
          []
          {
              const auto& session = bierhalleWithLowCellar();
              return std::vector<std::vector<Step>>{ { hostRestores (session.block, session.program, session.values),
                                                       hostChooses ("Bierhalle"),
                                                       hostSets (schluerf::Parameters::pressure, 0.3f), hostSaves() },
                                                     { windowTurns (schluerf::Parameters::cellar, 0.5f) },
                                                     { block(), block() } };
          } },
        { "a session reopened as Ardour does: the program it remembers chosen first, then the state",
          []
          {
              const auto& session = bierhalleWithLowCellar();
              return std::vector<std::vector<Step>>{ { hostChooses ("Bierhalle"),
                                                       hostRestores (session.block, session.program, session.values),
                                                       hostSets (schluerf::Parameters::pressure, 0.3f), hostSaves() },
                                                     { windowTurns (schluerf::Parameters::gain, -3.0f) },
                                                     { block(), block() } };
          } },
        { "programs, a restore and the window's sound, all at once",
          []
          {
              const auto& session = bierhalleWithLowCellar();
              return std::vector<std::vector<Step>>{
                  { hostChooses ("Schluckauf"), hostSets (schluerf::Parameters::type, 1.0f), hostFlushes(),
                    hostRestores (session.block, session.program, session.values), hostChooses ("Knurrhahn"),
                    hostSaves() },
                  { windowChooses ("Verkniffen"), windowTurns (schluerf::Parameters::gain, -6.0f) },
                  { block(), block(), block() }
              };
          } },
    };
    return all;
}
} // namespace

TEST (HostValuesInEveryInterleaving, NoGenuineSettingIsUndoneEverySaveIsTheSoundAndTheHostShowsWhatPlays)
{
    int explored = 0;
    int steps = 0;
    for (const auto host : { Host::vst3Framework, Host::vst3Ardour, Host::lv2 })
    {
        for (const auto& scenario : scenarios())
        {
            const auto actors = scenario.steps();
            const auto result = Interleavings (host, true, actors).explore();
            SCOPED_TRACE (std::string (nameOf (host)) + ": " + scenario.name);
            EXPECT_EQ (result.failed, 0) << result.firstFailure;
            explored += result.explored;

            int scenarioSteps = 0;
            for (const auto& actorSteps : actors)
                scenarioSteps += (int) actorSteps.size();
            steps = std::max (steps, scenarioSteps);
        }
    }

    std::cout << "[          ] " << explored << " interleavings explored, scenarios of up to " << steps
              << " steps on three threads, each checked after every step" << std::endl;
}

TEST (HostValuesInEveryInterleaving, WithoutTheHostsEditsAVst3HostThatKeepsReportedValuesUndoesASetting)
{
    // The model has teeth: a program told on the host's thread the framework's way (as to a VST3
    // host that gave the instrument no component handler) is reported with the next block, kept,
    // and handed back over the control the musician moved since, in some orders.
    const auto result =
        Interleavings (
            Host::vst3Framework, false,
            { { hostChooses ("Bierhalle"), hostSets (schluerf::Parameters::cellar, 0.1f), hostSaves() }, { block() } })
            .explore();
    EXPECT_EQ (result.explored, 4);
    EXPECT_GT (result.failed, 0);
    EXPECT_NE (result.firstFailure.find ("cellar"), std::string::npos) << result.firstFailure;
}
