#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace processor
{

/** The musician's own sounds: one file per sound in one folder that the standalone application and
    both plug-ins share, `$XDG_DATA_HOME/schluerforgel/sounds` (`~/.local/share/schluerforgel/sounds`
    when XDG_DATA_HOME is unset or not an absolute path).

    A sound's file is a saved state as XML text with its version, named after the sound: "Mein
    Rülpser.state". A person can read it, mail it, and drop it into the folder of another machine.
    A state file as the standalone application saves it (the same XML in the framework's binary
    header) is read as a sound too.

    Every file in the folder is treated as hostile until it has been read: a file that is not a
    sound, is empty, too big, another plug-in's state, a link to a folder, unreadable, or has a
    name that is not valid UTF-8 is listed as unusable (with why) or left out, never read whole
    and never trusted. Writing is atomic: a temporary file beside the target, then a rename, so
    that a crash never leaves half a sound.

    All of it runs on the message thread, but checkUnchecked(), which may run on a thread of its
    own beside list(). */
class OwnSounds
{
public:
    /** The file name ending of a sound. */
    static constexpr const char* fileSuffix = ".state";

    /** A larger file is no sound: it is listed as unusable without being read. */
    static constexpr juce::int64 maxFileBytes = 1 << 20;

    /** The longest name, in characters. */
    static constexpr int maxNameLength = 100;

    /** The state type (root element) a sound's file must hold. */
    explicit OwnSounds (const juce::String& stateType, juce::File folder = defaultFolder());

    /** `$XDG_DATA_HOME/schluerforgel/sounds`, or `~/.local/share/schluerforgel/sounds`. */
    static juce::File defaultFolder();

    const juce::File& getFolder() const noexcept { return folder; }

    /** The most files list() names: the first this many, in its order. A folder holding more
        is listed that far and the rest counted, so that no folder makes a listing, or the menu,
        take long. */
    static constexpr std::size_t maxListed = 1000;

    /** One file of the folder, as the menu lists it. */
    struct Entry
    {
        juce::String name; // the file name without its suffix
        juce::File file;
        bool usable = false;
        juce::String problem; // why it cannot be loaded, in German; empty when usable
        bool checked = true;  // false: not read yet (Checking::known), usable until a load says otherwise
    };

    /** How far list() reads the files it lists. */
    enum class Checking
    {
        everyFile, // each file is read and checked, unless it was since it last changed
        known      // no file is read: what earlier listings found, unchecked files as such
    };

    /** The sounds in the folder, sorted by name (letter case aside, numbers in their order), at
        most maxListed of them; `notListed`, when given, gets how many sound files there were
        beyond. Files without the suffix, hidden files, folders (and links to folders) and files
        whose names are not valid UTF-8 are left out; a sound file that cannot be loaded, or whose
        name read() would refuse, is listed with `usable` false. A missing folder is an empty list.
        What a check found is kept for the file as long as it does not change (its size, time and
        inode the same), so each file is read once however often the folder is listed. */
    std::vector<Entry> list (Checking checking = Checking::everyFile, std::size_t* notListed = nullptr) const;

    /** Reads and checks the listed files no listing checked yet, one by one, until `shouldStop`
        says so: for a thread of its own, so that the menu can list the names at once and show
        what is wrong with a file the next time it opens. Safe beside list() on another thread. */
    void checkUnchecked (const std::function<bool()>& shouldStop) const;

    /** Whether a name may name a sound: not empty after trimming, at most maxNameLength
        characters and short enough in UTF-8 for a file name, no '/', '\\' or control characters, no
        leading '.'. Any letter of any script is fine. The message says, in German, what is wrong. */
    static juce::Result checkName (const juce::String& name);

    bool exists (const juce::String& name) const;

    /** Reads a sound as a state block (the framework's binary header around the XML, as
        setStateInformation takes it), checked as every state from outside is. Fails, in German, for a sound that is missing, unreadable,
        too big or not a sound of this instrument, and then `state` is left as it was. */
    juce::Result read (const juce::String& name, juce::MemoryBlock& state) const;

    /** Writes a sound's state (the XML element as the instrument saves it) atomically. Refuses a
        bad name, a name that exists unless `overwrite`, and a sound its file would not load as
        (larger than maxFileBytes, beyond a state's limits), saying why. Creates the folder when
        needed. */
    juce::Result write (const juce::String& name, const juce::XmlElement& state, bool overwrite);

    /** Renames a sound; refuses a bad name, a missing sound, and a name that exists unless
        `overwrite`. */
    juce::Result rename (const juce::String& from, const juce::String& to, bool overwrite);

    /** Deletes a sound's file. */
    juce::Result remove (const juce::String& name);

    /** The file a name stands for (which need not exist); none for a name checkName() refuses. */
    juce::File fileFor (const juce::String& name) const;

private:
    /** The file of an existing sound with a valid name, or why there is none. */
    juce::Result findSound (const juce::String& name, juce::File& file) const;

    juce::String stateType;
    juce::File folder;

    /** What the checks of the listed files found, by path: kept while a file stays the same. */
    struct Check
    {
        std::uint64_t identity = 0; // inode, size and modification time, mixed
        juce::String problem;
    };
    mutable std::mutex checksLock;
    mutable std::map<std::string, Check> checks;

    /** A listed sound's entry: whether its name is allowed, and what its file holds as far as
        `checking` reads it or an earlier check, still in checksNow, found. */
    Entry entryFor (const juce::String& name, Checking checking, std::map<std::string, Check>& checksNow) const;

    /** Keeps the checks of the files listed now and those another thread found meanwhile. */
    void keepChecksOf (const std::vector<Entry>& entries, const std::map<std::string, Check>& checksNow) const;
};
} // namespace processor
