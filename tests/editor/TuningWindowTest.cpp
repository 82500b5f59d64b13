// Microtuning in the instrument's window: the button in the header that names the tuning, loads
// Scala scales and keyboard mappings and goes back to equal temperament, and the bar counter's
// bubbles that name the frequency each key really sounds at.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/SoundSelector.h"
#include "editor/TuningButton.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/ScratchFolder.h"

namespace
{
/** Nineteen equal steps to the octave: step i lies 1200 * i / 19 cents above 1/1. */
juce::String nineteenEqualSteps()
{
    // In a Scala file a line starting with "!" is a comment, so the first line that counts is the
    // description "19 gleiche Stufen", which the tests expect as the tuning's name. The count "
    // 19" must match the number of pitch lines that follow.
    juce::String text ("! 19-gleich.scl\n!\n19 gleiche Stufen\n 19\n!\n");

    // Starts at 1 because the format leaves 1/1 out. Step 1 is written as 63.157895, step 19 as
    // 1200.000000, the octave at which the scale repeats. The six decimals guarantee a point in
    // each number, which is what marks a pitch as cents rather than a ratio.
    for (int step = 1; step <= 19; ++step)
        text << " " << juce::String (1200.0 * step / 19.0, 6) << "\n";

    return text;
}

/** Keys 36 to 96 laid out one degree per key from middle C at its usual pitch; the keys below and
    above stay silent. */
const char* const keysThirtySixToNinetySix = "! 36-96.kbm\n"
                                             "0\n"
                                             "36\n"
                                             "96\n"
                                             "60\n"
                                             "60\n"
                                             "261.6255653\n"
                                             "19\n";

/** A ratio of nothing, 0/1, on line 4. */
const char* const brokenScale = "! kaputt.scl\n"
                                "Kaputte Skala\n"
                                "2\n"
                                "0/1\n"
                                "2/1\n";

/** The real editor of a real processor, with a scratch folder of its own for tuning files. */
struct TuningWindowTest : ::testing::Test
{
    void SetUp() override
    {
        scratch = testsupport::makeScratchFolder ("tuning");
        // A failed ASSERT in SetUp makes GoogleTest skip the test body but still run TearDown, so
        // no test gets to use a null button.
        ASSERT_NE (scratch, juce::File()) << "cannot create a scratch folder: " << std::strerror (errno);

        // Searches only the direct children of the content component, which exist already: the
        // editor is a member and is built before SetUp runs.
        for (auto* child : content().getChildren())
            if (auto* found = dynamic_cast<editor::TuningButton*> (child))
                button = found;

        ASSERT_NE (button, nullptr) << "the tuning button sits on the window's surface";
    }

    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed, when scratch may still be the empty
        // juce::File.
        if (scratch != juce::File())
            scratch.deleteRecursively();
    }

    juce::File writeFile (const juce::String& name, const void* data, size_t numBytes)
    {
        const auto file = scratch.getChildFile (name);

        // (replaceWithData deletes the file rather than leave it empty.)
        if (numBytes == 0)
        {
            // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be
            // used in a function that returns a file.
            EXPECT_TRUE (file.create().wasOk()) << file.getFullPathName();
        }
        else
        {
            EXPECT_TRUE (file.replaceWithData (data, numBytes)) << file.getFullPathName();
        }

        return file;
    }

    juce::File writeFile (const juce::String& name, const juce::String& text)
    {
        // The byte count leaves out the terminating zero, so the file holds the text alone. An
        // empty string gives 0 bytes and takes the branch that creates an empty file.
        return writeFile (name, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    /** Loads 19 equal steps through the button, as the file chooser does. */
    void loadNineteenEqualSteps()
    {
        const auto result = button->loadTuningFile (writeFile ("19-gleich.scl", nineteenEqualSteps()));
        // When this fails it ends only this helper; the test that called it carries on.
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    }

    juce::Component& content() { return Access::content (editor); }
    editor::BarCounter& counter() { return Access::barCounter (editor); }

    // The order of these members matters: the editor takes a reference to the processor, so it
    // must be built after it and destroyed before it. The button pointer owns nothing and points
    // into the editor.
    processor::SchluerforgelProcessor processor;
    editor::SchluerforgelEditor editor{ processor };
    editor::TuningButton* button = nullptr;
    juce::File scratch;
};

//==============================================================================
TEST_F (TuningWindowTest, TheButtonSitsBesideTheTypeSelectorAndNamesEqualTemperament)
{
    // The button spans x 360 to 500 and y 42 to 70. That leaves 4 pixels below the selector's
    // place, which ends at y 38, 12 pixels to the link on its left (ending at 348) and to the type
    // label on its right (starting at 512), and 8 above the mode hint.
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (360, 42, 140, 28));
    EXPECT_EQ (button->getButtonText(), utf8 ("Gleichstufig"));
    EXPECT_EQ (button->getTooltip(), utf8 ("Stimmung: Skala (.scl) und Tastenbelegung (.kbm) laden"));
    // Compares addresses: the button must use the very same look-and-feel object as the editor.
    EXPECT_EQ (&button->getLookAndFeel(), &editor.getLookAndFeel());
    EXPECT_TRUE (button->isVisible());
    EXPECT_TRUE (button->getWantsKeyboardFocus());

    // The place above it is the sound selector's alone, and the header's other parts stay where
    // they were.
    for (auto* child : content().getChildren())
        if (dynamic_cast<editor::SoundSelector*> (child) == nullptr)
            EXPECT_FALSE (child->getBounds().intersects (juce::Rectangle<int> (360, 10, 140, 28)))
                << child->getBounds().toString();

    EXPECT_EQ (Access::link (editor).getBounds(), juce::Rectangle<int> (18, 8, 330, 92));
    EXPECT_EQ (Access::modeLabel (editor).getBounds(), juce::Rectangle<int> (512, 10, 60, 28));
    EXPECT_EQ (Access::typeLabel (editor).getBounds(), juce::Rectangle<int> (512, 42, 60, 28));
    EXPECT_EQ (Access::modeHint (editor).getBounds(), juce::Rectangle<int> (402, 78, 560, 20));
}

TEST_F (TuningWindowTest, TheMenuOffersBothFilesAndTicksEqualTemperamentWhileItPlays)
{
    struct Entry
    {
        juce::String text;
        bool separator, ticked;
    };

    // Flattens a menu into plain entries. They hold copies, so they stay usable after the menu
    // passed in is gone.
    const auto entriesOf = [] (const juce::PopupMenu& menu)
    {
        std::vector<Entry> entries;
        juce::PopupMenu::MenuItemIterator iterator (menu);

        // The iterator stands before the first item, so next() has to succeed before getItem() may
        // be called. Submenus are not entered.
        while (iterator.next())
        {
            const auto& item = iterator.getItem();
            entries.push_back ({ item.text, item.isSeparator, item.isTicked });
        }

        return entries;
    };

    const auto atFirst = entriesOf (button->createMenu());
    // ASSERT, because the lines below index entries 0 to 3 and would read past the end of a
    // shorter list. The separator counts as an entry.
    ASSERT_EQ (atFirst.size(), 4u);
    EXPECT_EQ (atFirst[0].text, utf8 ("Skala laden …"));
    EXPECT_EQ (atFirst[1].text, utf8 ("Tastenbelegung laden …"));
    EXPECT_TRUE (atFirst[2].separator);
    EXPECT_EQ (atFirst[3].text, utf8 ("Gleichstufig (A = 440 Hz)"));
    EXPECT_FALSE (atFirst[0].ticked);
    EXPECT_FALSE (atFirst[1].ticked);
    EXPECT_TRUE (atFirst[3].ticked);

    loadNineteenEqualSteps();

    const auto retuned = entriesOf (button->createMenu());
    ASSERT_EQ (retuned.size(), 4u);
    EXPECT_FALSE (retuned[3].ticked);
}

TEST_F (TuningWindowTest, AScaleFileRetunesTheKeysAndTheButtonNamesIt)
{
    loadNineteenEqualSteps();

    // The name is the description inside the file, not the file name "19-gleich.scl".
    EXPECT_EQ (button->getButtonText(), utf8 ("19 gleiche Stufen"));
    EXPECT_EQ (processor.getTuningState().getTuningName(), utf8 ("19 gleiche Stufen"));

    const auto& tuning = processor.getTuningState().getTuning();
    EXPECT_FALSE (tuning.isEqualTemperament());
    // An octave now takes 19 keys instead of 12, and one key up multiplies the frequency by
    // 2^(1/19), about 1.0372. The tolerance easily covers the rounding of the cents to six
    // decimals.
    EXPECT_NEAR (tuning.frequencyOf (60 + 19) / tuning.frequencyOf (60), 2.0, 1.0e-6);
    EXPECT_NEAR (tuning.frequencyOf (61) / tuning.frequencyOf (60), std::exp2 (1.0 / 19.0), 1.0e-6);

    // The file chooser opens in the folder the scale came from.
    EXPECT_EQ (button->getFolderToBrowse(), scratch);
}

TEST_F (TuningWindowTest, AMappingFileKeepsTheScaleAndSilencesTheKeysOutsideItsRange)
{
    loadNineteenEqualSteps();

    // The scale has to be loaded first: the ratio checked below shows that the mapping was laid
    // over it and did not replace it.
    const auto result = button->loadTuningFile (writeFile ("36-96.kbm", keysThirtySixToNinetySix));
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    const auto& tuning = processor.getTuningState().getTuning();
    EXPECT_NEAR (tuning.frequencyOf (61) / tuning.frequencyOf (60), std::exp2 (1.0 / 19.0), 1.0e-6);
    // A silent key reports a frequency of exactly 0. Keys 35 and 97 lie just outside the mapped
    // range, and key 36 is the first one inside it.
    EXPECT_EQ (tuning.frequencyOf (35), 0.0);
    EXPECT_GT (tuning.frequencyOf (36), 0.0);
    EXPECT_EQ (tuning.frequencyOf (97), 0.0);

    EXPECT_EQ (button->getButtonText(), utf8 ("19 gleiche Stufen"));
    // The mapping's text is kept word for word, including its comment line.
    EXPECT_EQ (processor.getTuningState().getMappingText(), utf8 (keysThirtySixToNinetySix));
}

TEST_F (TuningWindowTest, AFileThatIsNoScaleChangesNothingAndNamesTheLineAtFault)
{
    // Starting from a tuning other than the default shows up a failed load that falls back to
    // equal temperament.
    loadNineteenEqualSteps();
    // Plain auto makes a copy. A reference could follow the state, and the comparison below would
    // then compare the tuning with itself.
    const auto before = processor.getTuningState().getTuning();

    const auto result = button->loadTuningFile (writeFile ("kaputt.scl", brokenScale));

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("Zeile 4")) << result.getErrorMessage();
    EXPECT_TRUE (processor.getTuningState().getTuning() == before);
    EXPECT_EQ (processor.getTuningState().getTuningName(), utf8 ("19 gleiche Stufen"));
    EXPECT_EQ (button->getButtonText(), utf8 ("19 gleiche Stufen"));
}

TEST_F (TuningWindowTest, AFileThatCannotBeATuningIsRefusedAndChangesNothing)
{
    loadNineteenEqualSteps();
    const auto before = processor.getTuningState().getTuning();

    // These 16 bytes contain zeros and have no terminator, so they go to writeFile with sizeof;
    // taken as a C string they would end at the first zero.
    const char picture[] = {
        '\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n', '\0', '\0', '\0', '\r', 'I', 'H', 'D', 'R'
    };
    // 1,048,577 bytes, one more than 1 MiB.
    const std::string tooLarge (1024 * 1024 + 1, '!');

    struct Case
    {
        const char* what;
        juce::File file;
        const char* says; // words the message must hold, or nullptr when any message will do
    };

    // The files are written while this list is built, so they are all in place before the first
    // load. "fehlt.scl" is only named, never created.
    const std::vector<Case> cases = {
        { "an empty file", writeFile ("leer.scl", juce::String()), "leer" },
        { "a picture", writeFile ("bild.scl", picture, sizeof (picture)), "Zeile" },
        { "a file over 1 MiB", writeFile ("riesig.scl", tooLarge.data(), tooLarge.size()), "1 M" },
        { "a file that is not there", scratch.getChildFile ("fehlt.scl"), nullptr },
        { "a folder", scratch, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The kind is passed outright, so each case is loaded as a scale, the folder included.
        const auto result = button->loadTuningFile (c.file, editor::TuningButton::FileKind::scale);

        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
        if (c.says != nullptr)
        {
            EXPECT_TRUE (result.getErrorMessage().contains (c.says)) << result.getErrorMessage();
        }

        // Checked after each case, so a load that changed something is reported under its own
        // trace.
        EXPECT_TRUE (processor.getTuningState().getTuning() == before);
        EXPECT_EQ (button->getButtonText(), utf8 ("19 gleiche Stufen"));
    }
}

//==============================================================================
TEST_F (TuningWindowTest, TheBubblesNameTheFrequencyEachKeySoundsAt)
{
    // Equal temperament, as the bubbles have always shown it.
    EXPECT_EQ (counter().noteLineFor (61), utf8 ("C#4 · 277 Hz"));
    // The static noteLineText() knows only the key number and serves here as the equal-tempered
    // text; noteLineFor() belongs to the counter and follows the processor's tuning.
    EXPECT_EQ (counter().noteLineFor (61), editor::BarCounter::noteLineText (61));
    EXPECT_EQ (counter().noteLineFor (24), editor::BarCounter::noteLineText (24));

    // Nineteen steps from middle C at 261.6 Hz: each key 1/19 of an octave above the one below.
    loadNineteenEqualSteps();

    struct Case
    {
        int note;
        const char* line;
    };

    // Each frequency is 261.63 * 2^((note - 60) / 19). Key 61 gives 271.35, key 79 exactly an
    // octave, 523.25, key 24 lies 36 steps down at 70.36 and key 107 lies 47 steps up at 1453.2.
    // The names still follow the key number, so key 79 reads G5 although it sounds a C.
    const Case cases[] = {
        { 60, "C4 · 262 Hz" },  { 61, "C#4 · 271 Hz" },  { 79, "G5 · 523 Hz" },
        { 24, "C1 · 70.4 Hz" }, { 107, "B7 · 1453 Hz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (counter().noteLineFor (c.note), utf8 (c.line)) << c.note;

    // A key the mapping leaves silent has no frequency, only its name.
    ASSERT_TRUE (button->loadTuningFile (writeFile ("36-96.kbm", keysThirtySixToNinetySix)).wasOk());
    // Key 24 lies below the mapping's first key, 36, so the 70.4 Hz it showed before disappears.
    // Key 61 is inside and keeps its pitch.
    EXPECT_EQ (counter().noteLineFor (24), utf8 ("C1"));
    EXPECT_EQ (counter().noteLineFor (61), utf8 ("C#4 · 271 Hz"));
}

TEST_F (TuningWindowTest, TheWindowFollowsATuningThatMidiSends)
{
    // A MIDI Tuning Standard message, as a sequencer sends it: key 69 (A4) to pitch 70 (466 Hz).
    const juce::uint8 retuneA4[] = { 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 69, 70, 0x00, 0x00 };

    // The processor has to be prepared before processBlock(); one block of 480 samples at 48 kHz
    // lasts 10 ms.
    processor.prepareToPlay (48000.0, 480);
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    // createSysExMessage() adds the leading F0 and the closing F7 itself, so the array must not
    // contain them.
    midi.addEvent (juce::MidiMessage::createSysExMessage (retuneA4, (int) sizeof (retuneA4)), 0);
    processor.processBlock (buffer, midi);

    // The audio side tells nobody: the window finds out on its own.
    EXPECT_TRUE (dispatchUntil (
        [this] {
            // Both conditions stand in one predicate, so the wait ends only once the button and
            // the bubble agree with the new tuning.
            return button->getButtonText() == utf8 ("MIDI-Stimmung") &&
                   counter().noteLineFor (69) == utf8 ("A4 · 466 Hz");
        }))
        << button->getButtonText() << " / " << counter().noteLineFor (69);

    // The message moved one key only: its neighbour stays at 440 / 2^(1/12), about 415.3 Hz.
    EXPECT_EQ (counter().noteLineFor (68), utf8 ("G#4 · 415 Hz"));

    // And back, set on the processor by something other than the button, e.g. a restored state.
    processor.getTuningState().setEqualTemperament();
    EXPECT_TRUE (dispatchUntil (
        [this] {
            return button->getButtonText() == utf8 ("Gleichstufig") &&
                   counter().noteLineFor (69) == utf8 ("A4 · 440 Hz");
        }));

    processor.releaseResources();
}

TEST_F (TuningWindowTest, TheBubbleOfABentNoteNamesWhereItSoundsNow)
{
    // Key 69 on an MPE member channel, bent up 12 semitones (a quarter of the member channels' 48),
    // and key 60 on another, not bent; in 19 equal steps the bend moves the key's own pitch.
    processor.prepareToPlay (48000.0, 480);
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    // Controllers 101 and 100 select registered parameter 6, the MPE configuration, and controller
    // 6 then sets 15 member channels, 2 to 16, under master channel 1. The selection must come
    // before the value; events at the same sample keep the order they were added in.
    for (const auto& [number, value] : { std::pair{ 101, 0 }, { 100, 6 }, { 6, 15 } })
        midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 0);
    // 8192 is the wheel's middle, so 2048 above it is a quarter of the way up: 48 / 4 = 12
    // semitones. It comes one sample before the note, which therefore starts bent.
    midi.addEvent (juce::MidiMessage::pitchWheel (2, 8192 + 2048), 0);
    midi.addEvent (juce::MidiMessage::noteOn (2, 69, 0.8f), 1);
    midi.addEvent (juce::MidiMessage::noteOn (3, 60, 0.8f), 1);
    processor.processBlock (buffer, midi);

    EXPECT_TRUE (dispatchUntil ([this] { return counter().noteLineFor (69) == utf8 ("A4 · 880 Hz"); }))
        << counter().noteLineFor (69);
    // Channel 3 got no bend, so its key must show the plain text: a bend belongs to its channel.
    EXPECT_EQ (counter().noteLineFor (60), editor::BarCounter::noteLineText (60));

    // Retunes while the notes are still held. Key 69 is 9 steps above middle C, 261.63 * 2^(9/19)
    // = 363.3 Hz, and the octave of bend doubles that to 726.6.
    loadNineteenEqualSteps();
    EXPECT_TRUE (dispatchUntil ([this] { return counter().noteLineFor (69) == utf8 ("A4 · 727 Hz"); }))
        << counter().noteLineFor (69);

    // The bend back to the middle, and the bubble follows.
    midi.clear();
    // The buffer was cleared first, or the old note-ons would be sent again. Key 69 is still held,
    // so only its bend changes and the bubble falls to the 363 Hz of the key itself.
    midi.addEvent (juce::MidiMessage::pitchWheel (2, 8192), 0);
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (dispatchUntil ([this] { return counter().noteLineFor (69) == utf8 ("A4 · 363 Hz"); }))
        << counter().noteLineFor (69);
    processor.releaseResources();
}

TEST_F (TuningWindowTest, TheNewNameShowsOverTheWindowsCachedSurface)
{
    // Paints the editor with all its children into a new, transparent software image, so no render
    // can show pixels left over from an earlier one.
    const auto render = [this]
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);
        return image;
    };

    // Returns the largest difference in any one colour channel, 0 to 255, over the pixels of the
    // area; 0 means the two pictures are equal there.
    const auto largestDifference = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int largest = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = a.getPixelAt (x, y);
                const auto q = b.getPixelAt (x, y);

                // The channels are bytes, but subtracting them gives an int, so a difference may
                // be negative until std::abs is applied.
                for (const auto difference : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(),
                                               p.getBlue() - q.getBlue(), p.getAlpha() - q.getAlpha() })
                    largest = juce::jmax (largest, std::abs (difference));
            }

        return largest;
    };

    const auto area = button->getBounds();

    // Caching must be on for the first render, so that the old name is in the caches when the
    // tuning changes.
    editor.setPictureCaching (true);
    const auto before = render(); // fills the caches

    loadNineteenEqualSteps();
    const auto afterFromCaches = render();

    // Without caching the same state is painted afresh, which gives the picture the cached one has
    // to match.
    editor.setPictureCaching (false);
    const auto afterPainted = render();

    // More than 64 of 255 levels cannot come from rounding. The second check covers the whole
    // window and allows one level per channel, so a stale patch anywhere would fail it.
    EXPECT_GT (largestDifference (before, afterFromCaches, area), 64); // the name changed on screen
    EXPECT_LE (largestDifference (afterPainted, afterFromCaches, editor.getLocalBounds()), 1);
}

//==============================================================================
/** The editor in a real window under the X server, driven with real clicks and key presses. */
struct TuningOnDesktopTest : TuningWindowTest
{
    void SetUp() override
    {
        TuningWindowTest::SetUp();

        // An ASSERT that fails in the base SetUp returns only from that function, so this one has
        // to stop by itself.
        if (HasFatalFailure())
            return;

        // Without a display the test is skipped, but with a display and no xdotool it fails.
        if (! hasDisplay())
            GTEST_SKIP() << "needs an X server (run under xvfb-run -a)";

        ASSERT_TRUE (run ("xdotool version")) << "needs xdotool";
        editor.setTopLeftPosition (0, 0);
        ASSERT_TRUE (showOnDesktop (editor));
        dispatchPendingMessages();
    }

    void TearDown() override
    {
        // Menus are closed before their editor leaves the desktop, and the messages this causes
        // are handled first. This also runs after a skipped SetUp, when the editor was never
        // shown, hence the check below.
        juce::PopupMenu::dismissAllActiveMenus();
        dispatchPendingMessages();

        if (editor.isOnDesktop())
            editor.removeFromDesktop();

        dispatchPendingMessages();
        TuningWindowTest::TearDown();
    }

    bool clickOn (juce::Component& component)
    {
        const auto centre = component.getScreenBounds().getCentre();
        // --sync waits until the pointer has moved before clicking. A true result says only that
        // the command succeeded; the click reaches the window later, so callers must dispatch
        // messages until they see its effect.
        return run ("xdotool mousemove --sync " + juce::String (centre.x) + " " + juce::String (centre.y) + " click 1");
    }
};

TEST_F (TuningOnDesktopTest, AClickOpensTheMenuAndItsLastEntryBringsBackEqualTemperament)
{
    loadNineteenEqualSteps();
    // Without a different tuning to start from, the return to equal temperament at the end would
    // prove nothing.
    ASSERT_FALSE (processor.getTuningState().getTuning().isEqualTemperament());
    ASSERT_TRUE (button->isShowing());

    ASSERT_TRUE (clickOn (*button));
    // ASSERT, because the next line dereferences openMenu().
    ASSERT_TRUE (dispatchUntil ([] { return openMenu() != nullptr; })) << "no menu opened";
    EXPECT_EQ (&openMenu()->getLookAndFeel(), &editor.getLookAndFeel());

    // Up from the top lands on the last entry, "Gleichstufig (A = 440 Hz)".
    ASSERT_TRUE (run ("xdotool key Up"));
    ASSERT_TRUE (run ("xdotool key Return"));

    // The key press arrives through the message loop, so the test waits for the tuning itself to
    // change and then checks the name, button and bubble without further waiting.
    EXPECT_TRUE (dispatchUntil ([this] { return processor.getTuningState().getTuning().isEqualTemperament(); }));
    EXPECT_EQ (processor.getTuningState().getTuningName(), utf8 ("Gleichstufig"));
    EXPECT_EQ (button->getButtonText(), utf8 ("Gleichstufig"));
    EXPECT_EQ (counter().noteLineFor (61), utf8 ("C#4 · 277 Hz"));
    EXPECT_TRUE (dispatchUntil ([] { return openMenu() == nullptr; }));
}

TEST_F (TuningOnDesktopTest, SpaceOnTheFocusedButtonOpensTheMenuAndEscapeChangesNothing)
{
    loadNineteenEqualSteps();
    const auto before = processor.getTuningState().getTuning();

    button->grabKeyboardFocus();
    // The space key goes to whichever component has the focus, so the test waits until the button
    // itself has it; false leaves out its children.
    ASSERT_TRUE (dispatchUntil ([this] { return button->hasKeyboardFocus (false); }));

    ASSERT_TRUE (run ("xdotool key space"));
    ASSERT_TRUE (dispatchUntil ([] { return openMenu() != nullptr; })) << "no menu opened";

    ASSERT_TRUE (run ("xdotool key Escape"));
    // Waits for the menu to go before checking that tuning and name are as they were.
    EXPECT_TRUE (dispatchUntil ([] { return openMenu() == nullptr; }));

    EXPECT_TRUE (processor.getTuningState().getTuning() == before);
    EXPECT_EQ (button->getButtonText(), utf8 ("19 gleiche Stufen"));
}

} // namespace
