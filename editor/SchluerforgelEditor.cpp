/*
 * Builds the synthesiser window: one canvas of fixed design size, scaled as a whole to the window,
 * carries all the visible controls. Buttons and knobs write to the processor's parameters through
 * attachments, and the attachments' callbacks alone decide which selector button is lit, so a
 * click and a host's automation take the same path back to the screen. Tuning, sound name and
 * refused states have no attachment; they are polled on the bar counter's timer. The mode hint
 * line is shared: it normally describes the mode, but a refused state borrows it until a countdown
 * ends.
 */
#include "editor/SchluerforgelEditor.h"

#include <BinaryData.h>

#include "processor/GermanText.h"
#include "processor/ParameterLayout.h"
#include "processor/SchluerforgelProcessor.h"
#include "processor/StateBlock.h"

namespace editor
{

namespace
{
#ifdef SCHLUERFORGEL_WEBSITE
    constexpr const char* kWebsiteUrl = SCHLUERFORGEL_WEBSITE;
#else
    constexpr const char* kWebsiteUrl = "https://www.tavik-soft.de";
#endif

    /** The edges a selector button shares with its neighbours: the buttons of a selector stand
    side by side as one bar. */
    int connectedEdgesOf (size_t index, size_t numButtons)
    {
        // With three buttons the first joins only on its right, the middle one on both sides, the
        // last only on its left. A lone button gets 0 and keeps all its corners.
        return (index > 0 ? juce::Button::ConnectedOnLeft : 0) |
               (index + 1 < numButtons ? juce::Button::ConnectedOnRight : 0);
    }

    /** The buttons of a selector, one per choice of its parameter, side by side as one bar: a click
    chooses that entry as one gesture. */
    template <std::size_t numChoices>
    void addChoiceButtons (juce::Component& parent, std::array<juce::TextButton, numChoices>& buttons,
                           const schluerf::Parameters::Choice (&choices)[numChoices],
                           juce::ParameterAttachment& attachment)
    {
        // Both arrays carry the same deduced size, so a button array that does not match its table
        // of choices fails to compile.
        for (size_t i = 0; i < numChoices; ++i)
        {
            auto& button = buttons[i];
            button.setButtonText (processor::GermanText::of (choices[i].name));
            button.setTooltip (processor::GermanText::of (choices[i].tooltip));
            button.setConnectedEdges (connectedEdgesOf (i, numChoices));
            // The index itself is the parameter value: the third button sends 2.0. The attachment
            // is captured by reference, so it must exist before this call and as long as clicks
            // can arrive. The click lights nothing itself; that happens when the attachment
            // reports the new value.
            button.onClick = [&attachment, i] { attachment.setValueAsCompleteGesture ((float) i); };
            parent.addAndMakeVisible (button);
        }
    }

    /** The line under the selectors when a state was refused: why, and that the sound stayed. */
    juce::String refusalText (processor::StateBlock::Refusal refusal)
    {
        return processor::GermanText::of ("Gespeicherter Zustand nicht übernommen (") +
               processor::StateBlock::germanReason (refusal) +
               processor::GermanText::of (") – der Klang bleibt, wie er war.");
    }

    /** How long the line tells of a refused state, in beats of the bar counter's timer (30 a second). */
    constexpr int refusalShownTicks = 30 * 12;

    /** The line under the selectors: the chosen mode's name and what it does. */
    juce::String modeHintText (bool oneShot)
    {
        // Entry 1 must stay the one-shot mode and entry 0 the other, the same order
        // addModeSelector relies on when it lights modeButtons.
        const auto& choice = schluerf::Parameters::modeChoices[oneShot ? 1 : 0];
        return processor::GermanText::of (choice.name) + ": " + processor::GermanText::of (choice.hint);
    }

    struct KeyboardColour
    {
        int id;
        // Alpha is the top byte, so 0x8c makes the key separators about 55 % opaque (140 of 255).
        juce::uint32 argb;
    };

    // The size is written out: an entry removed without lowering it would leave a zeroed one,
    // which addKeyboard would still apply as colour id 0.
    const std::array<KeyboardColour, 8> kKeyboardColours = { {
        { juce::MidiKeyboardComponent::whiteNoteColourId, 0xfff4f8ff },
        { juce::MidiKeyboardComponent::blackNoteColourId, 0xff030a18 },
        { juce::MidiKeyboardComponent::keySeparatorLineColourId, 0x8c2f5f9e },
        { juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, 0x592aa7ff },
        { juce::MidiKeyboardComponent::keyDownOverlayColourId, 0xffff7a2a },
        { juce::MidiKeyboardComponent::textLabelColourId, 0xff12386e },
        { juce::MidiKeyboardComponent::shadowColourId, 0x59000000 },
        { juce::KeyboardComponentBase::upDownButtonBackgroundColourId, 0xff0a2147 },
    } };

    // MIDI note numbers. With middle C (60) labelled C4, the range runs from C1 to C7.
    constexpr int kLowestKey = 24;
    constexpr int kHighestKey = 96;
    // Follows from the range: 72 semitones are six octaves of 7 white keys, plus the closing C, 6
    // * 7 + 1 = 43. Change it together with the two limits, as resized derives the key width from
    // it.
    constexpr int kWhiteKeysShown = 43;
} // namespace

//==============================================================================
SchluerforgelEditor::Content::Content()
{
    badge = compat::createDrawableFromSVGString (
        juce::String::fromUTF8 (BinaryData::tavikbadge_svg, BinaryData::tavikbadge_svgSize));
}

SchluerforgelEditor::Content::~Content() = default;

void SchluerforgelEditor::Content::paint (juce::Graphics& g)
{
    // Also called by the bar counter's backdrop, so both go through the same picture. It draws the
    // surface alone, not the child controls, which keeps the backdrop from drawing the counter
    // into itself.
    picture.draw (g, getLocalBounds(), [this] (juce::Graphics& surface) { paintSurface (surface); });
}

void SchluerforgelEditor::Content::paintSurface (juce::Graphics& g) const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Radial: the centre is the middle of the top edge and the radius 0.8 * h, 544 on a canvas 680
    // high. Beyond that radius the last colour goes on to the corners.
    juce::ColourGradient glow (juce::Colour (0xff12386e), w / 2.0f, 0.0f, juce::Colour (0xff061430), w / 2.0f, 0.8f * h,
                               true);
    glow.addColour (0.55, juce::Colour (0xff0a2147));
    g.setGradientFill (glow);
    g.fillAll();

    juce::ColourGradient accent (juce::Colour (0xffffcf3f), 0.0f, 0.0f, juce::Colour (0xff2aa7ff), w, 0.0f, false);
    accent.addColour (0.5, juce::Colour (0xffff7a2a));
    g.setGradientFill (accent);
    g.fillRect (0.0f, 0.0f, w, 3.0f);

    if (badge != nullptr)
        badge->drawWithin (g, juce::Rectangle<float> (18.0f, 12.0f, 88.0f, 88.0f), juce::RectanglePlacement::centred,
                           1.0f);

    const auto wordmarkFont = tavik::font (38.0f, 1).withExtraKerningFactor (-0.01f);
    juce::AttributedString wordmark;
    wordmark.setWordWrap (juce::AttributedString::none);
    wordmark.append ("Tavik ", wordmarkFont, juce::Colour (0xffffffff));
    wordmark.append ("Soft", wordmarkFont, juce::Colour (0xff2aa7ff));
    wordmark.draw (g, juce::Rectangle<float> (122.0f, 12.0f, 260.0f, 48.0f));

    const auto title = processor::GermanText::of ("SCHLÜRFORGEL");
    const auto titleFont = tavik::font (13.5f, 1).withExtraKerningFactor (0.3f);
    // The title is centred by its measured width between x = 122 and x = 330, and the two rules
    // take what is left. A width of 148 gives tx = 152: the left rule runs from 122 to 144, the
    // right one from 308 to 330, each 8 clear of the text.
    const auto tw = compat::GlyphArrangement::getStringWidth (titleFont, title);
    const auto tx = 122.0f + (208.0f - tw) / 2.0f;

    g.setColour (juce::Colour (0xff2f7fc4));
    // The lower bound of 6 keeps a rule's width from turning negative when a wide font leaves no
    // room beside the title.
    g.fillRect (122.0f, 68.0f, juce::jmax (6.0f, tx - 122.0f - 8.0f), 1.0f);
    g.fillRect (tx + tw + 8.0f, 68.0f, juce::jmax (6.0f, 330.0f - (tx + tw + 8.0f)), 1.0f);

    g.setColour (juce::Colour (0xff8fd0ff));
    g.setFont (titleFont);
    g.drawSingleLineText (title, juce::roundToInt (tx), 73);

    g.setColour (juce::Colour (0xffa9bbd6));
    g.setFont (tavik::font (12.0f, 2));
    g.drawText (processor::GermanText::of ("Prost! – jede Taste ein Bäuerchen in genau ihrem Ton"),
                juce::Rectangle<float> (122.0f, 78.0f, 360.0f, 18.0f), juce::Justification::centredLeft, true);
}

//==============================================================================
SchluerforgelEditor::SchluerforgelEditor (processor::SchluerforgelProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
    , processorRef (processorToEdit)
    , tooltipWindow (this)
    , barCounter (processorToEdit.getKeyboardState(),
                  processorToEdit.getValueTreeState().getRawParameterValue (schluerf::Parameters::type.id),
                  processorToEdit.getValueTreeState().getRawParameterValue (schluerf::Parameters::vowel.id))
    , keyboard (processorToEdit.getKeyboardState(), juce::MidiKeyboardComponent::horizontalKeyboard)
    , tuningButton (processorToEdit.getTuningState())
    , mpeMenu (processorToEdit.getMpeSettings())
    , soundSelector (processorToEdit.getSoundLibrary(), mpeMenu)
{
    setLookAndFeel (&lookAndFeel);
    addAndMakeVisible (content);
    addBarCounter();
    addLink();
    addTypeSelector();

    for (size_t i = 0; i < knobs.size(); ++i)
        addKnob (knobs[i], *schluerf::Parameters::knobs[i]);

    addModeSelector();
    addSelectors();
    addKeyboard();

    // The sliders made their text boxes before they had a parent, and so under the default look.
    // Now that every control is in place, this passes the window's look down to all of them.
    content.sendLookAndFeelChange();

    // Only the exact value "direct" turns caching off; an unset variable reads as an empty text
    // and leaves it on.
    setPictureCaching (juce::SystemStats::getEnvironmentVariable ("SCHLUERFORGEL_PAINT", {}) != "direct");

    setResizable (true, true);
    setResizeLimits (designWidth * 3 / 4, designHeight * 3 / 4, designWidth * 2, designHeight * 2);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    // Comes last because it triggers resized, which places every control; by now they are all set
    // up and the aspect ratio is fixed.
    setSize (designWidth, designHeight);
}

void SchluerforgelEditor::addBarCounter()
{
    content.addAndMakeVisible (barCounter);

    // Behind the counter lies the surface, as the surface shows it.
    barCounter.setBackdrop (
        [this] (juce::Graphics& g)
        {
            juce::Graphics::ScopedSaveState state (g);
            // The counter paints in its own coordinates. Moving the origin by minus its position,
            // (-16, -110) in the present layout, brings the part of the surface behind it to its
            // top left corner. The saved state puts the origin back afterwards.
            g.setOrigin (-barCounter.getPosition());
            content.paint (g);
        });
}

void SchluerforgelEditor::addLink()
{
    const juce::URL website (kWebsiteUrl);
    link.setURL (website);
    link.setTooltip (website.getDomain());
    link.setTitle ("Tavik Soft Website");
    content.addAndMakeVisible (link);
}

void SchluerforgelEditor::addTypeSelector()
{
    typeLabel.setText (schluerf::Parameters::type.getCaption(), juce::dontSendNotification);
    typeLabel.setFont (tavik::font (12.0f, 1).withExtraKerningFactor (0.3f));
    typeLabel.setJustificationType (juce::Justification::centredRight);
    content.addAndMakeVisible (typeLabel);

    // Made before the buttons, since addChoiceButtons takes a reference to the attachment.
    typeAttachment = std::make_unique<juce::ParameterAttachment> (
        *processorRef.getValueTreeState().getParameter (schluerf::Parameters::type.id),
        [this] (float value)
        {
            // The enum's number serves as button index, so the burp types must be numbered in the
            // order of typeChoices.
            const auto selected = static_cast<int> (schluerf::Parameters::burpTypeOf (value));

            // Exactly one button is lit, whoever changed the parameter. No notification is sent,
            // as that would count as a click and write the parameter again.
            for (size_t j = 0; j < typeButtons.size(); ++j)
                typeButtons[j].setToggleState ((int) j == selected, juce::dontSendNotification);
        },
        nullptr);

    addChoiceButtons (content, typeButtons, schluerf::Parameters::typeChoices, *typeAttachment);

    // The attachment otherwise reports only changes, and no button would be lit until the first
    // one.
    typeAttachment->sendInitialUpdate();
}

void SchluerforgelEditor::addModeSelector()
{
    modeLabel.setText (schluerf::Parameters::mode.getCaption(), juce::dontSendNotification);
    modeLabel.setFont (tavik::font (12.0f, 1).withExtraKerningFactor (0.3f));
    modeLabel.setJustificationType (juce::Justification::centredRight);
    content.addAndMakeVisible (modeLabel);

    modeHint.setFont (tavik::font (10.5f, 0));
    modeHint.setColour (juce::Label::textColourId, juce::Colour (hintColour));
    modeHint.setJustificationType (juce::Justification::centredRight);
    content.addAndMakeVisible (modeHint);

    modeAttachment = std::make_unique<juce::ParameterAttachment> (
        *processorRef.getValueTreeState().getParameter (schluerf::Parameters::mode.id),
        [this] (float value)
        {
            const auto oneShot = schluerf::Parameters::isOneShot (value);
            modeButtons[0].setToggleState (! oneShot, juce::dontSendNotification);
            modeButtons[1].setToggleState (oneShot, juce::dontSendNotification);
            modeHint.setText (modeHintText (oneShot), juce::dontSendNotification);
            modeHint.setColour (juce::Label::textColourId, juce::Colour (hintColour));
            // The mode's hint has just replaced any refusal text, so its countdown ends too.
            refusalTicksLeft = 0;
        },
        nullptr);

    addChoiceButtons (content, modeButtons, schluerf::Parameters::modeChoices, *modeAttachment);

    modeAttachment->sendInitialUpdate();
}

void SchluerforgelEditor::addSelectors()
{
    // The tuning the instrument plays, beside the type selector. MIDI may retune it at any time,
    // so the window looks at it on every beat of the counter's animation: two comparisons, one of
    // a short text and one of a table of 128 keys.
    tuningButton.onTuningChanged = [this] { showTuning(); };
    content.addAndMakeVisible (tuningButton);

    // The sound in use, above the tuning. The host may choose a program and a knob may turn at any
    // time, so the selector looks at the sound's name and changed mark on every beat as well; the
    // folder of own sounds is read only when its menu opens or an arrow steps. An own sound may
    // bring its tuning along.
    soundSelector.onSoundChanged = [this] { showTuning(); };
    content.addAndMakeVisible (soundSelector);

    barCounter.onTimerTick = [this]
    {
        showTuning();
        soundSelector.refresh();
        showStateRefusal();
    };
    // Fills in tuning and refusal before the first tick. A refusal from before the window opened
    // is told here, as its number differs from the initial 0. This needs modeAttachment, so
    // addModeSelector has to run earlier.
    showTuning();
    showStateRefusal();
}

void SchluerforgelEditor::addKeyboard()
{
    keyboard.setAvailableRange (kLowestKey, kHighestKey);
    keyboard.setOctaveForMiddleC (4);
    keyboard.setScrollButtonsVisible (false);
    // Counts octaves from note 0, not by the labels: computer keys start at note 4 * 12 = 48,
    // which is labelled C3 here.
    keyboard.setKeyPressBaseOctave (4);

    for (const auto& colour : kKeyboardColours)
        keyboard.setColour (colour.id, juce::Colour (colour.argb));

    content.addAndMakeVisible (keyboard);
}

SchluerforgelEditor::~SchluerforgelEditor()
{
    // These callbacks capture the editor, so they are cut before its members are destroyed.
    barCounter.onTimerTick = nullptr;
    tuningButton.onTuningChanged = nullptr;
    soundSelector.onSoundChanged = nullptr;
    // The base class outlives the lookAndFeel member and must not keep a pointer to it.
    setLookAndFeel (nullptr);
}

void SchluerforgelEditor::addKnob (Knob& knob, const schluerf::Parameters::Info& parameter)
{
    auto& slider = knob.slider;
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 88, 18);
    slider.setTooltip (parameter.getTooltip());
    // Angles run clockwise from the top: from 225° at the lower left to 495° at the lower right, a
    // sweep of 270°. The last argument stops the drag at the ends.
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    content.addAndMakeVisible (slider);

    knob.label.setText (parameter.getCaption(), juce::dontSendNotification);
    knob.label.setJustificationType (juce::Justification::centred);
    knob.label.setFont (tavik::font (13.0f, 1));
    content.addAndMakeVisible (knob.label);

    // Created after the slider is set up; it takes over range and value from the parameter. In
    // Knob it is declared after the slider, so it is destroyed first and detaches from a slider
    // that still exists.
    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processorRef.getValueTreeState(), parameter.id, slider);
}

void SchluerforgelEditor::showTuning()
{
    tuningButton.showTuningName();

    const auto& tuning = processorRef.getTuningState().getTuning();

    // This runs 30 times a second, so the counter gets a tuning only when it differs from the one
    // it holds.
    if (tuning != barCounter.getTuning())
        barCounter.setTuning (tuning);

    barCounter.setKeyBends (processorRef.getMpeSettings().getKeyBends());
}

void SchluerforgelEditor::showStateRefusal()
{
    // A host's state, or the standalone application's last one, refused while the window was
    // closed or open: the line under the selectors says so for a while, in the highlight colour,
    // and then shows the mode's hint again.
    const auto reading = processorRef.getLastStateReading();
    // Each reading is told once, by its number. A refused one starts a countdown of 30 * 12 = 360
    // ticks, about 12 seconds; a further refusal restarts it, and an accepted state ends it early.
    if (reading.number != stateReadingShown)
    {
        stateReadingShown = reading.number;
        if (reading.refusal != processor::StateBlock::Refusal::none)
        {
            modeHint.setText (refusalText (reading.refusal), juce::dontSendNotification);
            modeHint.setColour (juce::Label::textColourId, juce::Colour (0xffff7a2a));
            refusalTicksLeft = refusalShownTicks;
        }
        else if (refusalTicksLeft > 0)
        {
            refusalTicksLeft = 0;
            // Runs the mode callback with the current value, which restores the hint's text and
            // its colour.
            modeAttachment->sendInitialUpdate();
        }
        return;
    }

    // The first test holds the counter at 0, so the hint is restored once, on the tick that goes
    // from 1 to 0.
    if (refusalTicksLeft > 0 && --refusalTicksLeft == 0)
        modeAttachment->sendInitialUpdate();
}

void SchluerforgelEditor::setPictureCaching (bool shouldCache)
{
    content.picture.setEnabled (shouldCache);
    // Opaque promises that paint covers every pixel, which the surface's full gradient fill does;
    // JUCE can then skip what lies behind it.
    content.setOpaque (shouldCache);
    barCounter.setPictureCaching (shouldCache);
    content.repaint();
}

// Nothing to draw: the scaled content covers the whole window.
void SchluerforgelEditor::paint (juce::Graphics&) {}

void SchluerforgelEditor::resized()
{
    content.setBounds (0, 0, designWidth, designHeight);
    // The width alone sets the scale, as the aspect ratio is fixed: 1470 wide gives 1.5, and 680 *
    // 1.5 = 1020 is the matching height. All bounds below stay in design units.
    content.setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) designWidth));

    // Lies over the painted badge, wordmark and title, which makes them clickable.
    link.setBounds (18, 8, 330, 92);
    modeLabel.setBounds (512, 10, 60, 28);
    modeButtons[0].setBounds (578, 10, 192, 28);
    modeButtons[1].setBounds (770, 10, 192, 28);
    typeLabel.setBounds (512, 42, 60, 28);
    soundSelector.setBounds (360, 10, 140, 28);
    tuningButton.setBounds (360, 42, 140, 28);

    for (size_t i = 0; i < typeButtons.size(); ++i)
        typeButtons[i].setBounds (578 + 96 * (int) i, 42, 96, 28);

    // Ends at 402 + 560 = 962, flush with the mode buttons (770 + 192).
    modeHint.setBounds (402, 78, 560, 20);
    barCounter.setBounds (16, 110, 948, 226);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        // Columns are 94 wide; the 78 wide slider sits 8 in from each side. The tenth column ends
        // at 16 + 94 * 10 = 956, inside the canvas.
        knobs[i].label.setBounds (16 + 94 * (int) i, 344, 94, 18);
        knobs[i].slider.setBounds (24 + 94 * (int) i, 362, 78, 106);
    }

    keyboard.setBounds (16, 480, 948, 186);
    // About 22.05 per white key, so the whole range fills the width and the hidden scroll buttons
    // are not needed.
    keyboard.setKeyWidth ((float) 948 / (float) kWhiteKeysShown);
}
} // namespace editor
