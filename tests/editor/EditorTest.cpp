/*
 * Changes the window's controls and the processor's parameters in turn and checks that each
 * follows the other, in values, shown texts and the gestures a host would see. Each fixture test
 * builds a new processor and a window on it, so it starts from the defaults. What the test's own
 * thread changes through a parameter shows at once; button clicks and changes from a second thread
 * show only after the message loop has run. The later tests send NaN to every parameter and hand
 * over a saved state that must be refused, then check which values and hint remain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "processor/StateBlock.h"
#include "tests/editor/EditorTestSupport.h"

namespace
{

struct EditorTest : ::testing::Test
{
    // The id must name an existing parameter, because the pointer found for it is dereferenced
    // without a check.
    juce::RangedAudioParameter& parameter (const char* id) { return *processor.getValueTreeState().getParameter (id); }

    // Takes a value in the parameter's own units and converts it to the 0 to 1 range that the host
    // interface uses. For "type", 3 becomes 1.0.
    void setPlainValue (const char* id, float plainValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    // Reads the raw value, which is in the parameter's own units, so it compares directly with
    // what setPlainValue was given.
    float plainValue (const char* id) { return processor.getValueTreeState().getRawParameterValue (id)->load(); }

    // Returns all four states in button order, so that one comparison catches both a button that
    // failed to light and a second one that stayed lit.
    std::vector<bool> typeToggles()
    {
        std::vector<bool> toggles;

        for (size_t i = 0; i < 4; ++i)
            toggles.push_back (Access::typeButton (editor, i).getToggleState());

        return toggles;
    }

    std::vector<bool> modeToggles()
    {
        return { Access::modeButton (editor, 0).getToggleState(), Access::modeButton (editor, 1).getToggleState() };
    }

    /** Clicks a button the way the framework does for a mouse click or an accessibility press. */
    static void click (juce::Button& button)
    {
        // triggerClick only posts the click as a message. Without running the loop straight after
        // it, callers would check before the button had reacted.
        button.triggerClick();
        dispatchPendingMessages();
    }

    // Must stay declared before the editor: the editor is built on the processor, and members are
    // destroyed in reverse order, so the editor goes first.
    processor::SchluerforgelProcessor processor;
    editor::SchluerforgelEditor editor{ processor };
};

// Needs utf8, since a juce::String made directly from a char pointer takes ASCII only and the
// umlauts and the dash would be lost.
const juce::String holdHint = utf8 ("Halten: tönt, solange die Taste gedrückt ist – höchstens so lange wie die Länge");
const juce::String oneShotHint =
    utf8 ("Einmalig: jeder Anschlag spielt die volle Länge, egal wie kurz die Taste gedrückt wird");

//==============================================================================
TEST_F (EditorTest, FreshEditorSelectsBierbassAndHalten)
{
    const juce::StringArray typeNames = { "Bierbass", "Knurrer", "Blubberer", "Hickser" };

    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (Access::typeButton (editor, i).getButtonText(), typeNames[(int) i]);

    EXPECT_EQ (Access::modeButton (editor, 0).getButtonText(), "Halten");
    EXPECT_EQ (Access::modeButton (editor, 1).getButtonText(), "Einmalig");

    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ (typeToggles(), (std::vector<bool>{ true, false, false, false }));
    EXPECT_EQ (modeToggles(), (std::vector<bool>{ true, false }));
    EXPECT_EQ (Access::modeHint (editor).getText(), holdHint);
    EXPECT_EQ (Access::typeLabel (editor).getText(), "TYP");
    EXPECT_EQ (Access::modeLabel (editor).getText(), "SPIEL");
}

TEST_F (EditorTest, FreshEditorShowsEveryKnobWithItsParameterText)
{
    struct Expected
    {
        const char* name;
        const char* valueText;
    };

    // Listed in the order of the editor's knobs. Other tests pick knobs by the same index: 0 for
    // "pressure", 1 for "length", 5 for the tooltip with the quoted text.
    const std::vector<Expected> expected{
        { "Druck", "60 %" },  { "Länge", "2.5 s" },       { "Rauheit", "35 %" }, { "Kohlensäure", "30 %" },
        { "Vokal", "Ö" },     { "Aufreißen", "40 %" },    { "Kehle", "Normal" }, { "Ausklang", "200 ms" },
        { "Keller", "20 %" }, { "Lautstärke", "0.0 dB" },
    };

    // Fatal on purpose: the loop below uses these indices to reach into the editor's knobs, so the
    // counts must agree first.
    ASSERT_EQ (Access::numKnobs (editor), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (Access::knobLabel (editor, i).getText(), utf8 (expected[i].name));
        EXPECT_EQ (valueBoxText (Access::knobSlider (editor, i)), utf8 (expected[i].valueText));
        EXPECT_TRUE (Access::knobSlider (editor, i).getTooltip().isNotEmpty());
    }
}

TEST_F (EditorTest, KnobsAndParametersMoveTogether)
{
    auto& lengthKnob = Access::knobSlider (editor, 1);

    // The synchronous notification carries the value to the parameter before the next line reads
    // it; an asynchronous one would wait for the message loop.
    lengthKnob.setValue (8.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plainValue ("length"), 8.0f);
    // At 8.0 the box shows a word in place of a number of seconds.
    EXPECT_EQ (valueBoxText (lengthKnob), "endlos");

    // Now the other way round, from parameter to knob. 0.25 is exact in both float and double, so
    // the knob's double can be compared without a wider tolerance.
    setPlainValue ("pressure", 0.25f);
    EXPECT_DOUBLE_EQ (Access::knobSlider (editor, 0).getValue(), 0.25);
    EXPECT_EQ (valueBoxText (Access::knobSlider (editor, 0)), "25 %");
}

//==============================================================================
TEST_F (EditorTest, SelectorsFollowParameterChangesWithoutAClick)
{
    struct Case
    {
        const char* id;
        float value;
        std::vector<bool> typeOn;
        std::vector<bool> modeOn;
        bool oneShotHint;
    };

    // The rows build on one another, so their order matters. Each changes one parameter and
    // expects the other to keep its state: the second row sets the type to 2 and still expects the
    // one-shot mode from the first. The last two rows lead back to the starting selection.
    const std::vector<Case> cases = {
        { "mode", 1.0f, { true, false, false, false }, { false, true }, true },
        { "type", 2.0f, { false, false, true, false }, { false, true }, true },
        { "type", 3.0f, { false, false, false, true }, { false, true }, true },
        { "mode", 0.0f, { false, false, false, true }, { true, false }, false },
        { "type", 0.0f, { true, false, false, false }, { true, false }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = " + juce::String (c.value));
        setPlainValue (c.id, c.value);

        EXPECT_EQ (typeToggles(), c.typeOn);
        EXPECT_EQ (modeToggles(), c.modeOn);
        EXPECT_EQ (Access::modeHint (editor).getText(), c.oneShotHint ? oneShotHint : holdHint);
    }
}

TEST_F (EditorTest, ChangesFromAnotherThreadReachTheSelectorsOnTheMessageThread)
{
    std::thread host (
        [this]
        {
            setPlainValue ("mode", 1.0f);
            setPlainValue ("type", 1.0f);
        });
    // The message loop stands still while this thread waits, so both changes have to finish
    // without it. The buttons can follow only in the dispatching below.
    host.join();

    EXPECT_TRUE (dispatchUntil ([this] { return modeToggles() == std::vector<bool>{ false, true }; }));
    EXPECT_TRUE (dispatchUntil ([this] { return typeToggles() == std::vector<bool>{ false, true, false, false }; }));
    // Checked without a wait of its own: by the time the mode buttons have switched, the hint must
    // have switched too.
    EXPECT_EQ (Access::modeHint (editor).getText(), oneShotHint);
}

TEST_F (EditorTest, ClickingHickserSetsTheTypeInOneGesture)
{
    // Starts listening before the click, and as a local it stops listening before the fixture
    // destroys the parameter.
    ParameterRecorder recorder (parameter ("type"));

    click (Access::typeButton (editor, 3));

    EXPECT_FLOAT_EQ (plainValue ("type"), 3.0f);
    // The same choice as the host sees it: 3 is the top of the range and so becomes 1.0.
    EXPECT_FLOAT_EQ (parameter ("type").getValue(), 1.0f);
    EXPECT_EQ (recorder.gestureBegins, 1);
    EXPECT_EQ (recorder.gestureEnds, 1);
    EXPECT_EQ (typeToggles(), (std::vector<bool>{ false, false, false, true }));
}

TEST_F (EditorTest, ClickingEinmaligSetsTheModeInOneGestureAndSwitchesTheHint)
{
    ParameterRecorder recorder (parameter ("mode"));

    click (Access::modeButton (editor, 1));

    EXPECT_FLOAT_EQ (plainValue ("mode"), 1.0f);
    EXPECT_EQ (recorder.gestureBegins, 1);
    EXPECT_EQ (recorder.gestureEnds, 1);
    EXPECT_EQ (modeToggles(), (std::vector<bool>{ false, true }));
    EXPECT_EQ (Access::modeHint (editor).getText(), oneShotHint);
}

TEST_F (EditorTest, ClickingTheSelectedButtonRecordsNothing)
{
    struct Case
    {
        const char* id;
        juce::Button* button;
    };

    const std::vector<Case> cases = {
        { "type", &Access::typeButton (editor, 0) },
        { "mode", &Access::modeButton (editor, 0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto before = plainValue (c.id);
        // A new recorder for each row starts its counts at zero. It counts gestures apart from
        // value changes, so even a gesture that writes nothing new would be noticed.
        ParameterRecorder recorder (parameter (c.id));

        click (*c.button);

        EXPECT_EQ (recorder.gestureBegins, 0);
        EXPECT_EQ (recorder.gestureEnds, 0);
        EXPECT_EQ (recorder.valueChanges, 0);
        // Compared exactly, without the usual float tolerance, because the value must not have
        // been touched at all.
        EXPECT_EQ (plainValue (c.id), before);
        EXPECT_TRUE (c.button->getToggleState());
    }
}

TEST_F (EditorTest, ANewEditorReadsTheSelectorsBackFromTheParameters)
{
    setPlainValue ("type", 2.0f);
    setPlainValue ("mode", 1.0f);

    // Opened while the fixture's own editor still exists on the same processor. No messages are
    // dispatched before the checks, so the constructor itself has to read the parameters.
    editor::SchluerforgelEditor second (processor);

    EXPECT_TRUE (Access::typeButton (second, 2).getToggleState());
    EXPECT_FALSE (Access::typeButton (second, 0).getToggleState());
    EXPECT_TRUE (Access::modeButton (second, 1).getToggleState());
    EXPECT_EQ (Access::modeHint (second).getText(), oneShotHint);
}

//==============================================================================
TEST_F (EditorTest, EveryTextIsDecodedAsUnicode)
{
    juce::StringArray texts;
    texts.add (Access::modeHint (editor).getText());

    for (size_t i = 0; i < Access::numKnobs (editor); ++i)
        texts.addArray ({ Access::knobLabel (editor, i).getText(), Access::knobSlider (editor, i).getTooltip() });

    for (size_t i = 0; i < 4; ++i)
        texts.add (Access::typeButton (editor, i).getTooltip());

    for (size_t i = 0; i < 2; ++i)
        texts.add (Access::modeButton (editor, i).getTooltip());

    // A UTF-8 text read as Latin-1 shows "Ã" or "â" where the umlaut or dash should be.
    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        EXPECT_TRUE (text.isNotEmpty());
        // containsAnyOf looks for each character singly. The escaped bytes are U+FFFD, the
        // character that decoders put in place of bytes they cannot read.
        EXPECT_FALSE (text.containsAnyOf (utf8 ("Ãâ\xef\xbf\xbd")));
    }

    // Counts characters, not bytes: the "ä" takes two bytes in UTF-8, so a text decoded byte by
    // byte would have a length of six.
    EXPECT_EQ (Access::knobLabel (editor, 1).getText().length(), 5); // "Länge"
    EXPECT_TRUE (Access::knobSlider (editor, 5).getTooltip().contains (utf8 ("„Ööö“")));
}

TEST_F (EditorTest, TheLinkOpensTheMakersWebsite)
{
    auto& link = Access::link (editor);
    const auto url = link.getURL();

    EXPECT_TRUE (url.toString (false).startsWith ("https://"));
    EXPECT_TRUE (url.getDomain().isNotEmpty());
    EXPECT_EQ (link.getTooltip(), url.getDomain());
    EXPECT_EQ (link.getTitle(), "Tavik Soft Website");
    // The button shows no text, which leaves its title and tooltip to say where it leads.
    EXPECT_TRUE (link.getButtonText().isEmpty());
}

} // namespace

TEST_F (EditorTest, KnobsShowTheDefaultAndSettleWhenTheHostSendsNotANumber)
{
    std::vector<juce::String> defaultTexts;

    for (size_t i = 0; i < Access::numKnobs (editor); ++i)
    {
        defaultTexts.push_back (valueBoxText (Access::knobSlider (editor, i)));
        // Moves each knob to its maximum, so that one which merely ignored the NaN would stay
        // there and fail the comparison with its default text.
        Access::knobSlider (editor, i).setValue (Access::knobSlider (editor, i).getMaximum());
    }

    // setValue notifies asynchronously unless told otherwise, so the maxima reach the parameters
    // only when the loop runs here, before the NaN values are sent.
    dispatchPendingMessages();

    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

    // A knob holding NaN keeps posting updates to itself, and the message loop never comes back:
    // check before running it.
    for (size_t i = 0; i < Access::numKnobs (editor); ++i)
        ASSERT_TRUE (std::isfinite (Access::knobSlider (editor, i).getValue())) << i;

    dispatchPendingMessages();

    // Expects the default text again, neither the maximum set above nor a NaN written out.
    for (size_t i = 0; i < Access::numKnobs (editor); ++i)
        EXPECT_EQ (valueBoxText (Access::knobSlider (editor, i)), defaultTexts[i]) << i;

    // The selectors were not moved in this test, so this shows that NaN leaves the first type and
    // the first mode selected.
    EXPECT_TRUE (Access::typeButton (editor, 0).getToggleState());
    EXPECT_TRUE (Access::modeButton (editor, 0).getToggleState());
}

namespace
{
/** A state whose text passes every check, but which the instrument would save beyond the limit
    of elements: refused. */
juce::MemoryBlock refusedState()
{
    // The loop starts at 1 and adds one child fewer than the limit; the root element makes up the
    // rest. With a limit of 10, there would be nine children and the root, ten elements in all, so
    // the text itself does not exceed the limit.
    juce::String children;
    for (std::size_t i = 1; i < processor::StateBlock::maxElements; ++i)
        children << "<PARAM id=\"fizz\" value=\"0.25\"/>";
    return processor::StateBlock::withText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <SCHLUERFORGEL>" + children +
                                            "</SCHLUERFORGEL>");
}

const juce::String refusalHint = utf8 ("Gespeicherter Zustand nicht übernommen (wieder gespeichert zu groß) – der "
                                       "Klang bleibt, wie er war.");
} // namespace

TEST_F (EditorTest, ARefusedStateIsToldOnTheHintLineAndTheSoundStays)
{
    // The refused state holds no gain, so if it were taken over, this value could be lost. The
    // check after the refusal expects it unchanged.
    setPlainValue ("gain", -6.0f);
    const auto refused = refusedState();
    std::thread host ([this, &refused]
                      { processor.setStateInformation (refused.getData(), static_cast<int> (refused.getSize())); });
    // The thread reads the block through a reference, so it has to end before the block goes out
    // of scope. The hint can change only once the loop runs afterwards.
    host.join();

    EXPECT_TRUE (dispatchUntil ([this] { return Access::modeHint (editor).getText() == refusalHint; }));
    EXPECT_FLOAT_EQ (plainValue ("gain"), -6.0f);

    // A state taken afterwards puts the mode's hint back.
    juce::MemoryBlock good;
    // Taken from the processor after the refusal, so this state has the mode still at its default,
    // and the hold hint is the one to expect.
    processor.getStateInformation (good);
    processor.setStateInformation (good.getData(), static_cast<int> (good.getSize()));
    EXPECT_TRUE (dispatchUntil ([this] { return Access::modeHint (editor).getText() == holdHint; }));
}

TEST (EditorRefusal, AWindowOpenedAfterARefusalTellsOfIt)
{
    // The standalone application restores its last state before its window opens.
    processor::SchluerforgelProcessor processor;
    // This test does without the fixture, whose editor would already be open. Here the refusal
    // comes first and the window after it.
    const auto refused = refusedState();
    processor.setStateInformation (refused.getData(), static_cast<int> (refused.getSize()));

    editor::SchluerforgelEditor editor (processor);
    // Nothing is dispatched in between, so the hint must already be set when the constructor
    // returns.
    EXPECT_EQ (Access::modeHint (editor).getText(), refusalHint);
}
