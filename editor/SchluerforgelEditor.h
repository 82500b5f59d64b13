#pragma once

#include <array>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "editor/BarCounter.h"
#include "editor/MpeMenu.h"
#include "editor/PictureCache.h"
#include "editor/SoundSelector.h"
#include "editor/TavikLookAndFeel.h"
#include "editor/TuningButton.h"
#include "processor/ParameterLayout.h"

namespace processor
{
class SchluerforgelProcessor;
}
struct SchluerforgelEditorTestAccess; // the tests' look inside

namespace editor
{

/** The instrument's window: header, bar counter, the sound, the type and mode selectors, the
    tuning, ten knobs and an on-screen keyboard, all laid out on a 980 x 680 design canvas that is
    scaled uniformly to the window. Every control is bound to a parameter or to the one part of the
    processor it shows: the sound selector to its sound library, the tuning button to its tuning
    state, the MPE menu to its MPE settings. The editor keeps no sound state of its own. */
class SchluerforgelEditor final : public juce::AudioProcessorEditor
{
public:
    explicit SchluerforgelEditor (processor::SchluerforgelProcessor& processorToEdit);
    ~SchluerforgelEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The design canvas every control is placed on. */
    static constexpr int designWidth = 980;
    static constexpr int designHeight = 680;

    /** Off, the window paints everything behind the animation on every frame, as before it
        cached anything: to compare the two and to measure what caching saves. The environment
        variable SCHLUERFORGEL_PAINT=direct starts an editor this way. */
    void setPictureCaching (bool shouldCache);

    /** The painted surface: background, accent bar, the maker's badge and wordmark, the product
        title between two rules and the subtitle. It is the parent of all other controls. None of
        it moves: it is painted once into a cached picture at the screen's scale. */
    class Content : public juce::Component
    {
    public:
        Content();
        ~Content() override;

        void paint (juce::Graphics&) override;

        /** What the surface shows, painted anew. */
        void paintSurface (juce::Graphics&) const;

    private:
        friend class SchluerforgelEditor;
        friend struct ::SchluerforgelEditorTestAccess;

        std::unique_ptr<juce::Drawable> badge;
        PictureCache picture;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
    };

private:
    friend struct ::SchluerforgelEditorTestAccess;

    struct Knob
    {
        juce::Slider slider;
        juce::Label label;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    /** The parts of the window, each set up and added in turn: the bar counter with what lies
        behind it, the link to the website, the burp types, (the knobs,) the play modes, the
        tuning button and the sound selector with what they look at on every beat, and the
        keyboard. */
    void addBarCounter();
    void addLink();
    void addTypeSelector();
    void addKnob (Knob& knob, const schluerf::Parameters::Info& parameter);
    void addModeSelector();
    void addSelectors();
    void addKeyboard();

    /** Shows the processor's tuning where it differs from what is shown: the name on the tuning
        button, the frequencies in the bar counter's bubbles. Runs on every beat of the bar
        counter's timer as well, since MIDI Tuning Standard messages retune from the audio side. */
    void showTuning();

    /** Tells, on the line under the selectors, of a state the instrument refused, when it did not
        tell of it yet. */
    void showStateRefusal();

    /** The hint line's own colour. */
    static constexpr juce::uint32 hintColour = 0xffa9bbd6;

    processor::SchluerforgelProcessor& processorRef;
    TavikLookAndFeel lookAndFeel;
    Content content;
    juce::TooltipWindow tooltipWindow;
    juce::HyperlinkButton link;
    BarCounter barCounter;
    juce::MidiKeyboardComponent keyboard;
    TuningButton tuningButton;
    MpeMenu mpeMenu;
    SoundSelector soundSelector;
    juce::Label modeLabel;
    std::array<juce::TextButton, std::size (schluerf::Parameters::modeChoices)> modeButtons;
    std::unique_ptr<juce::ParameterAttachment> modeAttachment;
    juce::Label modeHint;
    int stateReadingShown = 0; // the number of the state reading the line told of last
    int refusalTicksLeft = 0;  // while the line tells of a refused state
    juce::Label typeLabel;
    std::array<juce::TextButton, std::size (schluerf::Parameters::typeChoices)> typeButtons;
    std::unique_ptr<juce::ParameterAttachment> typeAttachment;
    std::array<Knob, schluerf::Parameters::knobs.size()> knobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SchluerforgelEditor)
};
} // namespace editor
