#pragma once

#include <cstdlib>
#include <dlfcn.h>
#include <functional>

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/SchluerforgelEditor.h"
#include "processor/SchluerforgelProcessor.h"

namespace juce
{
// The message loop's own single step (juce_events): dispatches one pending message or event.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** Lets the tests reach the editor's controls the way a user sees them. */
struct SchluerforgelEditorTestAccess
{
    static juce::Component& content (editor::SchluerforgelEditor& e) { return e.content; }
    static juce::HyperlinkButton& link (editor::SchluerforgelEditor& e) { return e.link; }
    static editor::BarCounter& barCounter (editor::SchluerforgelEditor& e) { return e.barCounter; }
    static juce::MidiKeyboardComponent& keyboard (editor::SchluerforgelEditor& e) { return e.keyboard; }
    static juce::TextButton& typeButton (editor::SchluerforgelEditor& e, size_t i) { return e.typeButtons[i]; }
    static juce::TextButton& modeButton (editor::SchluerforgelEditor& e, size_t i) { return e.modeButtons[i]; }
    static juce::Label& modeHint (editor::SchluerforgelEditor& e) { return e.modeHint; }
    static juce::Label& modeLabel (editor::SchluerforgelEditor& e) { return e.modeLabel; }
    static juce::Label& typeLabel (editor::SchluerforgelEditor& e) { return e.typeLabel; }
    static juce::Slider& knobSlider (editor::SchluerforgelEditor& e, size_t i) { return e.knobs[i].slider; }
    static juce::Label& knobLabel (editor::SchluerforgelEditor& e, size_t i) { return e.knobs[i].label; }
    static size_t numKnobs (editor::SchluerforgelEditor& e) { return e.knobs.size(); }

    static std::unique_ptr<juce::Drawable>& badge (editor::SchluerforgelEditor::Content& c) { return c.badge; }

    /** Takes the badge away, as when its artwork is missing; the surface's cached picture goes with it. */
    static void removeBadge (editor::SchluerforgelEditor::Content& c)
    {
        c.badge.reset();
        c.picture.invalidate();
    }
};

using Access = SchluerforgelEditorTestAccess;

/** Runs every message and window event that is already waiting. */
inline void dispatchPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

/** Runs the message loop until the condition holds; gives up after a generous while so that a
    broken setup fails the test instead of hanging it. Returns the condition's last value. */
inline bool dispatchUntil (const std::function<bool()>& condition, int giveUpAfterMs = 10000)
{
    const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) giveUpAfterMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > giveUpAt)
            return false;

        dispatchPendingMessages();
        juce::Thread::sleep (5);
    }

    return true;
}

/** Counts the gestures and value changes of one parameter, as a host sees them. */
struct ParameterRecorder : private juce::AudioProcessorParameter::Listener
{
    explicit ParameterRecorder (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }

    ~ParameterRecorder() override { parameter.removeListener (this); }

    int gestureBegins = 0;
    int gestureEnds = 0;
    int valueChanges = 0;

private:
    void parameterValueChanged (int, float) override { ++valueChanges; }

    void parameterGestureChanged (int, bool starting) override
    {
        if (starting)
            ++gestureBegins;
        else
            ++gestureEnds;
    }

    juce::AudioProcessorParameter& parameter;
};

/** The text shown in a slider's value box. */
inline juce::String valueBoxText (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label->getText();

    return {};
}

inline juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

/** JUCE installs an Xlib error handler only in standalone applications; elsewhere Xlib's default
    handler ends the process on the first harmless error, e.g. when a bare X server without a window
    manager lacks the window-manager atoms. Windows opened by the tests get the standalone
    behaviour: X errors are ignored. */
inline void ignoreXErrorsLikeAStandaloneApp()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto* setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
}

/** True when an X server is there to open windows on. */
inline bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

/** Puts a component into its own window on the X server and waits until the window is mapped
    and has the keyboard focus (without a window manager it takes the focus itself). */
/** Runs a shell command such as "xdotool key Return", giving up after 20 s; true if it succeeded. */
inline bool run (const juce::String& command)
{
    return std::system (("timeout 20 " + command + " >/dev/null 2>&1").toRawUTF8()) == 0;
}

/** The popup menu, while one is open. */
inline juce::Component* openMenu()
{
    auto* modal = juce::Component::getCurrentlyModalComponent();
    return modal != nullptr && modal->getName() == "menu" ? modal : nullptr;
}

inline bool showOnDesktop (juce::Component& component)
{
    ignoreXErrorsLikeAStandaloneApp();
    component.addToDesktop (0);
    component.setVisible (true);

    auto* peer = component.getPeer();

    return peer != nullptr && dispatchUntil (
                                  [peer]
                                  {
                                      peer->grabFocus();
                                      return peer->isFocused();
                                  });
}
