#include "editor/SoundSelector.h"

#include "editor/JuceCompat.h"
#include "processor/GermanText.h"
#include "processor/OwnSounds.h"
#include "processor/SoundLibrary.h"

#include <algorithm>
#include <iterator>

namespace editor
{

namespace
{
    /** The width of each arrow; the name takes the rest of the bar. */
    constexpr int arrowWidth = 20;

    /** The room left and right of the name. */
    constexpr int nameIndent = 5;

    /** The mark after the name of a sound whose knobs were turned. */
    const char* const changedMark = " *";

} // namespace

//==============================================================================
SoundSelector::Segment::Segment (Kind segmentKind)
    : kind (segmentKind)
{
    setWantsKeyboardFocus (true);

    switch (kind)
    {
        case Kind::previous:
            setTitle (previousTooltip());
            setTooltip (previousTooltip());
            setConnectedEdges (juce::Button::ConnectedOnRight);
            setExplicitFocusOrder (1);
            break;
        case Kind::name:
            setTooltip (nameTooltip());
            setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
            setExplicitFocusOrder (2);
            break;
        case Kind::next:
            setTitle (nextTooltip());
            setTooltip (nextTooltip());
            setConnectedEdges (juce::Button::ConnectedOnLeft);
            setExplicitFocusOrder (3);
            break;
    }
}

void SoundSelector::Segment::show (const juce::String& name, bool changed)
{
    nameShown = name;
    changedShown = changed;

    // The button's text is what screen readers read out; setButtonText repaints the button, and
    // only the button: the surface under it comes from the window's cached picture.
    setButtonText (changed ? name + changedMark : name);
    repaint();
}

bool SoundSelector::Segment::keyPressed (const juce::KeyPress& key)
{
    // Return clicks every button; space as well, as on a menu button. The arrow keys are left to
    // the selector.
    if (isEnabled() && key.isKeyCode (juce::KeyPress::spaceKey))
    {
        triggerClick();
        return true;
    }

    return juce::TextButton::keyPressed (key);
}

void SoundSelector::Segment::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                          bool shouldDrawButtonAsDown)
{
    auto& lf = getLookAndFeel();
    lf.drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), shouldDrawButtonAsHighlighted,
                             shouldDrawButtonAsDown);

    g.setColour (findColour (juce::TextButton::textColourOffId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));

    if (kind == Kind::name)
    {
        // The selectors' font, on one line: a long name keeps its size and ends in an ellipsis
        // instead of shrinking or wrapping, and the changed mark stays in sight.
        const auto font = lf.getTextButtonFont (*this, getHeight());
        const auto area = getLocalBounds().reduced (nameIndent, juce::jmin (4, proportionOfHeight (0.3f)));

        g.setFont (font);
        g.drawText (fitName (nameShown, changedShown, font, (float) area.getWidth()), area,
                    juce::Justification::centred, false);
        return;
    }

    // A small triangle pointing the way the button steps; drawn, as not every font has the glyph.
    const auto centre = getLocalBounds().toFloat().getCentre();
    const auto halfWidth = 3.5f;
    const auto halfHeight = 4.5f;
    const auto towards = kind == Kind::previous ? -1.0f : 1.0f;

    juce::Path triangle;
    triangle.addTriangle (centre.x - towards * halfWidth, centre.y - halfHeight, centre.x - towards * halfWidth,
                          centre.y + halfHeight, centre.x + towards * halfWidth, centre.y);
    g.fillPath (triangle);
}

//==============================================================================
SoundSelector::SoundSelector (processor::SoundLibrary& soundsToSelectFrom, MpeMenu& mpeMenuAtTheEnd)
    : sounds (soundsToSelectFrom)
    , mpeMenu (mpeMenuAtTheEnd)
{
    previousButton.onClick = [this] { stepAndTell (-1); };
    nameButton.onClick = [this] { showMenu(); };
    nextButton.onClick = [this] { stepAndTell (1); };

    for (auto* segment : { &previousButton, &nameButton, &nextButton })
        addAndMakeVisible (*segment);

    shownName = sounds.getSoundName();
    shownChanged = sounds.isSoundChanged();
    nameButton.show (shownName, shownChanged);
}

SoundSelector::~SoundSelector()
{
    // A look at the folder stops between two files.
    folderChecker.removeAllJobs (true, 10000);
}

juce::String SoundSelector::previousTooltip()
{
    return "Voriger Klang";
}

juce::String SoundSelector::nameTooltip()
{
    return processor::GermanText::of ("Klang wählen, speichern und verwalten");
}

juce::String SoundSelector::nextTooltip()
{
    return processor::GermanText::of ("Nächster Klang");
}

void SoundSelector::resized()
{
    auto area = getLocalBounds();
    previousButton.setBounds (area.removeFromLeft (arrowWidth));
    nextButton.setBounds (area.removeFromRight (arrowWidth));
    nameButton.setBounds (area);
}

juce::String SoundSelector::fitName (const juce::String& name, bool changed, const juce::Font& font, float width)
{
    const juce::String mark (changed ? changedMark : "");
    const auto fits = [&font, width] (const juce::String& text)
    { return compat::GlyphArrangement::getStringWidth (font, text) <= width; };

    if (fits (name + mark))
        return name + mark;

    const auto ellipsis = processor::GermanText::of ("…");

    for (int length = name.length() - 1; length > 0; --length)
    {
        const auto shortened = name.substring (0, length).trimEnd() + ellipsis + mark;

        if (fits (shortened))
            return shortened;
    }

    return ellipsis + mark;
}

//==============================================================================
void SoundSelector::refresh()
{
    const auto name = sounds.getSoundName();
    const auto changed = sounds.isSoundChanged();

    if (name == shownName && changed == shownChanged)
        return;

    shownName = name;
    shownChanged = changed;
    nameButton.show (name, changed);
}

juce::String SoundSelector::getShownText() const
{
    return nameButton.getButtonText();
}

void SoundSelector::soundChanged()
{
    refresh();

    if (onSoundChanged != nullptr)
        onSoundChanged();
}

//==============================================================================
juce::Result SoundSelector::loadOwnSound (const juce::String& name)
{
    const auto result = sounds.loadOwnSound (name);

    if (result.wasOk())
        soundChanged();

    return result;
}

juce::Result SoundSelector::stepBy (int delta)
{
    if (delta == 0)
        return juce::Result::ok();

    // The round: Standard and the factory sounds as the programs, then the own sounds that load.
    const auto numPrograms = sounds.getNumPrograms();
    std::vector<juce::String> ownSounds;

    for (const auto& entry : sounds.getOwnSounds().list())
        if (entry.usable)
            ownSounds.push_back (entry.name);

    const auto roundLength = numPrograms + (int) ownSounds.size();

    // Where the sound in use stands in it. An own sound that is no longer listed (its file was
    // taken away or spoilt) stands just before the first listed one whose name sorts after its
    // own, as the list sorts them: the next step goes to that one, the previous to the one before.
    auto position = sounds.getCurrentProgram();
    auto betweenTwo = false;

    if (sounds.isOwnSound())
    {
        const auto name = sounds.getSoundName();
        const auto found = std::find (ownSounds.begin(), ownSounds.end(), name);

        if (found != ownSounds.end())
        {
            position = numPrograms + (int) std::distance (ownSounds.begin(), found);
        }
        else
        {
            const auto after =
                std::find_if (ownSounds.begin(), ownSounds.end(),
                              [&name] (const juce::String& listed) { return listed.compareNatural (name) > 0; });
            position = numPrograms + (int) std::distance (ownSounds.begin(), after);
            betweenTwo = true;
        }
    }

    const auto target =
        ((position + (betweenTwo && delta > 0 ? delta - 1 : delta)) % roundLength + roundLength) % roundLength;

    if (target < numPrograms)
    {
        sounds.chooseProgram (target);
        soundChanged();
        return juce::Result::ok();
    }

    return loadOwnSound (ownSounds[(size_t) (target - numPrograms)]);
}

void SoundSelector::stepAndTell (int delta)
{
    tellFailure ("Klang nicht geladen", stepBy (delta));
}

bool SoundSelector::keyPressed (const juce::KeyPress& key)
{
    // Keys the focused segment leaves alone come here: the arrows step, wherever the focus is
    // in the bar.
    if (key.isKeyCode (juce::KeyPress::leftKey))
    {
        stepAndTell (-1);
        return true;
    }

    if (key.isKeyCode (juce::KeyPress::rightKey))
    {
        stepAndTell (1);
        return true;
    }

    return false;
}
} // namespace editor
