#include "processor/OwnSounds.h"

#include "processor/GermanText.h"
#include "processor/RegularFile.h"

#include "processor/StateBlock.h"

#include "common/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace processor
{

namespace
{
    /** The longest name in bytes: the file name ("NAME.state") and the hidden temporary file written
    beside it (".NAME_temp12345678.state") must both stay within the 255 bytes a file name may have. */
    constexpr int maxNameBytes = 200;

    /** The file of a name in a folder. The name is appended as it is: getChildFile() would read a
    leading '~' as a home folder. */
    juce::File childOf (const juce::File& folder, const juce::String& fileName)
    {
        if (folder == juce::File())
            return {};

        return juce::File (folder.getFullPathName() + "/" + fileName);
    }

    std::string pathOf (const juce::File& file)
    {
        return file.getFullPathName().toStdString();
    }

    /** Whether anything has this path, a link that leads nowhere included. */
    bool isThere (const juce::File& file)
    {
        struct stat info;
        return file != juce::File() && ::lstat (pathOf (file).c_str(), &info) == 0;
    }

    /** Whether the path, links followed, is a folder. */
    bool isFolder (const juce::File& file)
    {
        struct stat info;
        return file != juce::File() && ::stat (pathOf (file).c_str(), &info) == 0 && S_ISDIR (info.st_mode);
    }

    /** What tells one version of a file from another: its inode, size and time of change, mixed into
    one number; 0 for a path that cannot be asked about. */
    std::uint64_t identityOf (const std::string& path)
    {
        struct stat info;
        if (::stat (path.c_str(), &info) != 0)
            return 0;

        std::uint64_t identity = 1469598103934665603ull;
        for (const auto part :
             { static_cast<std::uint64_t> (info.st_ino), static_cast<std::uint64_t> (info.st_size),
               static_cast<std::uint64_t> (info.st_mtim.tv_sec), static_cast<std::uint64_t> (info.st_mtim.tv_nsec),
               static_cast<std::uint64_t> (info.st_ctim.tv_nsec) })
            identity = (identity ^ part) * 1099511628211ull;
        return identity == 0 ? 1 : identity;
    }

    /** Whether the path may hold a sound: something is there, and it is no folder (nor a link to one). */
    bool isSoundEntry (const juce::File& file)
    {
        return isThere (file) && ! isFolder (file);
    }

    /** Reads a file of at most maxFileBytes and says, in a few German words, why it is no sound file,
    or nothing when it may be one. Pipes and devices are never opened for reading (opening a pipe
    would wait for a writer), and a file is never read whole when it is too big, even when it grew
    since its size was asked. */
    juce::String readAtMost (const juce::File& file, juce::MemoryBlock& bytes)
    {
        if (file == juce::File())
            return GermanText::of ("nicht lesbar");

        switch (RegularFile::read (file, static_cast<std::size_t> (OwnSounds::maxFileBytes), bytes))
        {
            case RegularFile::Problem::none:
                return bytes.isEmpty() ? GermanText::of ("leer") : juce::String();
            case RegularFile::Problem::missing:
                return isThere (file) ? GermanText::of ("verweist ins Leere") : GermanText::of ("nicht lesbar");
            case RegularFile::Problem::folder:
                return GermanText::of ("ein Ordner");
            case RegularFile::Problem::notRegular:
                return GermanText::of ("keine gewöhnliche Datei");
            case RegularFile::Problem::tooBig:
                return GermanText::of ("zu groß");
            case RegularFile::Problem::unreadable:
                break;
        }
        return GermanText::of ("nicht lesbar");
    }

    /** Why bytes that StateBlock::read refused are no sound of this instrument, in a few words. */
    juce::String problemOf (StateBlock::Refusal refusal)
    {
        switch (refusal)
        {
            case StateBlock::Refusal::noStateBlock:
                return GermanText::of ("keine Klangdatei");
            case StateBlock::Refusal::otherRoot:
                return GermanText::of ("kein Klang dieses Instruments");
            case StateBlock::Refusal::declaresDtd:
                return GermanText::of ("mit Dokumenttyp-Deklaration, die kein Klang hat");
            default:
                return StateBlock::germanReason (refusal);
        }
    }

    /** Checks a sound file's bytes as every state from outside is checked; says why they are no
    sound, or nothing when `bytes` now holds the sound's block. Loading and saving both ask it,
    so that no sound is saved that would not load. */
    juce::String checkSoundBytes (juce::MemoryBlock&& fileBytes, const juce::String& stateType,
                                  juce::MemoryBlock& bytes)
    {
        if (fileBytes.getSize() > static_cast<std::size_t> (OwnSounds::maxFileBytes))
            return GermanText::of ("zu groß");

        // A sound is written as XML text; a state file as the standalone application saves it (the
        // XML in the framework's binary header) is a sound as well. Either goes through the same
        // checks, as a block.
        static constexpr char blockMarker[] = { 'V', 'C', '2', '!' };
        const bool isBlock = fileBytes.getSize() >= sizeof (blockMarker) &&
                             std::memcmp (fileBytes.getData(), blockMarker, sizeof (blockMarker)) == 0;
        if (! isBlock)
        {
            // XML begins with '<' after at most a byte-order mark and white space; anything else is
            // no sound file at all.
            const auto* text = static_cast<const unsigned char*> (fileBytes.getData());
            std::size_t start =
                fileBytes.getSize() >= 3 && text[0] == 0xef && text[1] == 0xbb && text[2] == 0xbf ? 3 : 0;
            while (start < fileBytes.getSize() && std::isspace (text[start]) != 0)
                ++start;
            if (start >= fileBytes.getSize() || text[start] != '<')
                return GermanText::of ("keine Klangdatei");
        }

        auto block = isBlock ? std::move (fileBytes) : StateBlock::withText (fileBytes);

        const auto reading = StateBlock::read (block.getData(), block.getSize(), stateType);
        if (reading.wasRefused())
            return problemOf (reading.refusal);

        bytes = std::move (block);
        return {};
    }

    /** Reads a sound's file and checks it; says why it is no sound, or nothing when `bytes` now
    holds one. */
    juce::String load (const juce::File& file, const juce::String& stateType, juce::MemoryBlock& bytes)
    {
        juce::MemoryBlock fileBytes;
        const auto problem = readAtMost (file, fileBytes);

        if (problem.isNotEmpty())
            return problem;

        return checkSoundBytes (std::move (fileBytes), stateType, bytes);
    }

    /** Makes what was written beside the target durable before it replaces the target. */
    void syncToDisk (const juce::File& file)
    {
        const int fd = ::open (pathOf (file).c_str(), O_RDONLY | O_CLOEXEC);

        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }

    /** Renames a file to a name that must be free, in one step, so that a sound another instance
    saved at the same moment is never replaced. Returns 0 or the error number. */
    int moveWithoutReplacing (const juce::File& from, const juce::File& to)
    {
        const auto source = pathOf (from);
        const auto target = pathOf (to);

        if (::renameat2 (AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return 0;

        // File systems that cannot refuse in the rename itself are asked first.
        if (errno != EINVAL && errno != ENOSYS)
            return errno;

        if (isThere (to))
            return EEXIST;

        return ::rename (source.c_str(), target.c_str()) == 0 ? 0 : errno;
    }

    /** The names of the sounds in a folder, as cheaply as they come: the folder's own list says which
    are folders, and only links and names of unknown kind are asked about. */
    std::vector<juce::String> soundNamesIn (DIR& directory, const juce::File& folder)
    {
        const std::string_view suffix (OwnSounds::fileSuffix);
        std::vector<juce::String> names;

        while (const auto* child = ::readdir (&directory))
        {
            const std::string_view raw (child->d_name);

            if (raw.empty() || raw.front() == '.' || raw.size() <= suffix.size() ||
                raw.substr (raw.size() - suffix.size()) != suffix || ! schluerf::isStrictUtf8 (raw))
                continue;

            const auto fileName = juce::String::fromUTF8 (raw.data(), static_cast<int> (raw.size()));

            // Folders, and links to folders, are no sounds.
            if (child->d_type == DT_DIR ||
                ((child->d_type == DT_LNK || child->d_type == DT_UNKNOWN) && isFolder (childOf (folder, fileName))))
                continue;

            names.push_back (fileName.dropLastCharacters (static_cast<int> (suffix.size())));
        }

        return names;
    }
} // namespace

OwnSounds::OwnSounds (const juce::String& stateTypeToRead, juce::File folderToUse)
    : stateType (stateTypeToRead)
    , folder (std::move (folderToUse))
{
}

juce::File OwnSounds::defaultFolder()
{
    // Only an absolute path counts; a relative one is to be ignored.
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

    const auto base =
        dataHome.startsWithChar ('/')
            ? juce::File (dataHome)
            : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");

    return base.getChildFile ("schluerforgel").getChildFile ("sounds");
}

std::vector<OwnSounds::Entry> OwnSounds::list (Checking checking, std::size_t* notListed) const
{
    std::vector<Entry> entries;
    if (notListed != nullptr)
        *notListed = 0;

    // The folder is read with the system's own calls: they hand over a name's bytes as they are.
    // The framework's iterator makes a string of bytes that are not UTF-8 all the same, whose
    // characters then differ from the file's name and can even hold a '/'.
    if (folder == juce::File())
        return entries;

    const std::unique_ptr<DIR, int (*) (DIR*)> directory (::opendir (pathOf (folder).c_str()), &::closedir);
    if (directory == nullptr)
        return entries;

    auto names = soundNamesIn (*directory, folder);

    const auto inOrder = [] (const juce::String& a, const juce::String& b)
    {
        const auto order = a.compareNatural (b, false);
        return order != 0 ? order < 0 : a.compare (b) < 0;
    };
    const auto numListed = std::min (names.size(), maxListed);
    std::partial_sort (names.begin(), names.begin() + static_cast<std::ptrdiff_t> (numListed), names.end(), inOrder);
    if (notListed != nullptr)
        *notListed = names.size() - numListed;

    std::map<std::string, Check> checksNow;
    {
        const std::lock_guard<std::mutex> lock (checksLock);
        checksNow.swap (checks);
    }

    for (std::size_t i = 0; i < numListed; ++i)
        entries.push_back (entryFor (names[i], checking, checksNow));

    keepChecksOf (entries, checksNow);
    return entries;
}

OwnSounds::Entry OwnSounds::entryFor (const juce::String& name, Checking checking,
                                      std::map<std::string, Check>& checksNow) const
{
    Entry entry;
    entry.name = name;
    entry.file = childOf (folder, entry.name + fileSuffix);

    // A name that read() would refuse, or would trim to another file's name, cannot be loaded.
    if (checkName (entry.name).failed() || entry.name != entry.name.trim())
    {
        entry.problem = GermanText::of ("Name nicht erlaubt");
    }
    else
    {
        const auto path = pathOf (entry.file);
        const auto identity = identityOf (path);
        const auto known = checksNow.find (path);
        if (known != checksNow.end() && known->second.identity == identity && identity != 0)
        {
            entry.problem = known->second.problem;
        }
        else if (checking == Checking::everyFile)
        {
            juce::MemoryBlock ignored;
            entry.problem = load (entry.file, stateType, ignored);
            checksNow[path] = { identity, entry.problem };
        }
        else
        {
            entry.checked = false;
        }
    }

    entry.usable = entry.problem.isEmpty();
    return entry;
}

void OwnSounds::keepChecksOf (const std::vector<Entry>& entries, const std::map<std::string, Check>& checksNow) const
{
    // Kept for the files listed now, the rest forgotten: the checks never outnumber the list.
    std::map<std::string, Check> kept;
    for (const auto& entry : entries)
        if (const auto found = checksNow.find (pathOf (entry.file)); found != checksNow.end())
            kept.insert (*found);

    const std::lock_guard<std::mutex> lock (checksLock);
    for (auto& [path, check] : checks) // found meanwhile by another thread
        kept.insert_or_assign (path, check);
    checks.swap (kept);
}

void OwnSounds::checkUnchecked (const std::function<bool()>& shouldStop) const
{
    for (const auto& entry : list (Checking::known))
    {
        if (shouldStop())
            return;
        if (entry.checked)
            continue;

        const auto path = pathOf (entry.file);
        const auto identity = identityOf (path);
        juce::MemoryBlock ignored;
        const auto problem = load (entry.file, stateType, ignored);

        const std::lock_guard<std::mutex> lock (checksLock);
        checks[path] = { identity, problem };
    }
}

juce::Result OwnSounds::checkName (const juce::String& name)
{
    const auto trimmed = name.trim();

    if (trimmed.isEmpty())
        return juce::Result::fail (GermanText::of ("Der Name ist leer."));

    if (trimmed.startsWithChar ('.'))
        return juce::Result::fail (GermanText::of ("Der Name darf nicht mit einem Punkt beginnen."));

    if (trimmed.containsChar ('/') || trimmed.containsChar ('\\'))
        return juce::Result::fail (GermanText::of ("Der Name darf weder „/“ noch „\\“ enthalten."));

    if (! schluerf::isStrictUtf8 (trimmed.toRawUTF8()))
        return juce::Result::fail (GermanText::of ("Der Name enthält Zeichen, die es nicht gibt."));

    for (auto c = trimmed.getCharPointer(); ! c.isEmpty(); ++c)
        if (*c < 0x20 || (*c >= 0x7f && *c <= 0x9f))
            return juce::Result::fail (GermanText::of ("Der Name darf keine Steuerzeichen enthalten."));

    if (trimmed.length() > maxNameLength)
        return juce::Result::fail (GermanText::of ("Der Name ist länger als ") + juce::String (maxNameLength) +
                                   GermanText::of (" Zeichen."));

    if (trimmed.getNumBytesAsUTF8() > static_cast<std::size_t> (maxNameBytes))
        return juce::Result::fail (GermanText::of ("Der Name ist zu lang für einen Dateinamen."));

    return juce::Result::ok();
}

bool OwnSounds::exists (const juce::String& name) const
{
    return checkName (name).wasOk() && isSoundEntry (fileFor (name));
}

juce::Result OwnSounds::findSound (const juce::String& name, juce::File& file) const
{
    const auto check = checkName (name);
    if (check.failed())
        return check;

    file = fileFor (name.trim());
    if (! isSoundEntry (file))
        return juce::Result::fail (GermanText::of ("Einen Klang ") + GermanText::quoted (name.trim()) +
                                   GermanText::of (" gibt es nicht."));

    return juce::Result::ok();
}

juce::Result OwnSounds::read (const juce::String& name, juce::MemoryBlock& state) const
{
    juce::File file;
    const auto found = findSound (name, file);
    if (found.failed())
        return found;

    const auto problem = load (file, stateType, state);
    if (problem.isNotEmpty())
        return juce::Result::fail (GermanText::of ("Der Klang ") + GermanText::quoted (name.trim()) +
                                   GermanText::of (" lässt sich nicht laden: ") + problem + ".");

    return juce::Result::ok();
}

juce::Result OwnSounds::write (const juce::String& name, const juce::XmlElement& state, bool overwrite)
{
    const auto check = checkName (name);
    if (check.failed())
        return check;

    const auto trimmed = name.trim();
    const auto target = fileFor (trimmed);
    const auto cannotSave =
        GermanText::of ("Der Klang ") + GermanText::quoted (trimmed) + GermanText::of (" lässt sich nicht speichern");

    const auto created = folder.createDirectory();
    if (created.failed() || ! isFolder (folder))
        return juce::Result::fail (cannotSave + GermanText::of (": Der Ordner ") +
                                   GermanText::quoted (folder.getFullPathName()) +
                                   GermanText::of (" lässt sich nicht anlegen."));

    if (isFolder (target))
        return juce::Result::fail (cannotSave + GermanText::of (": ") + GermanText::quoted (target.getFileName()) +
                                   GermanText::of (" ist ein Ordner."));

    if (! overwrite && isThere (target))
        return juce::Result::fail (GermanText::of ("Einen Klang ") + GermanText::quoted (trimmed) +
                                   GermanText::of (" gibt es schon."));

    // XML text with its declaration: a person can read the sound, mail it and drop it elsewhere.
    // What is written is checked as it will be when it is loaded: a sound that would be refused
    // then (escaping can make a tuning's comments several times as long) is refused now, with why.
    const auto text = state.toString().toStdString();
    {
        juce::MemoryBlock ignored;
        const auto problem = checkSoundBytes (juce::MemoryBlock (text.data(), text.size()), stateType, ignored);
        if (problem.isNotEmpty())
            return juce::Result::fail (cannotSave + GermanText::of (": ") + problem +
                                       (text.size() > static_cast<std::size_t> (maxFileBytes)
                                            ? GermanText::of (" (") + juce::String (text.size() / 1024) +
                                                  GermanText::of (" KiB, höchstens 1024 KiB)")
                                            : juce::String()) +
                                       ".");
    }

    // The sound is written to a hidden file beside the target and then renamed onto it, so that
    // the target holds either the old sound or the new one, never half of one.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! out.write (text.data(), text.size()))
            return juce::Result::fail (cannotSave + ".");

        out.flush();
        if (out.getStatus().failed())
            return juce::Result::fail (cannotSave + ".");
    }

    syncToDisk (temporary.getFile());

    if (overwrite)
    {
        if (! temporary.overwriteTargetFileWithTemporary())
            return juce::Result::fail (cannotSave + ".");
    }
    else
    {
        const auto error = moveWithoutReplacing (temporary.getFile(), target);

        if (error == EEXIST)
            return juce::Result::fail (GermanText::of ("Einen Klang ") + GermanText::quoted (trimmed) +
                                       GermanText::of (" gibt es schon."));

        if (error != 0)
            return juce::Result::fail (cannotSave + ".");
    }

    syncToDisk (folder);
    return juce::Result::ok();
}

juce::Result OwnSounds::rename (const juce::String& from, const juce::String& to, bool overwrite)
{
    for (const auto* name : { &from, &to })
    {
        const auto check = checkName (*name);
        if (check.failed())
            return check;
    }

    const auto oldName = from.trim();
    const auto newName = to.trim();
    const auto source = fileFor (oldName);
    const auto target = fileFor (newName);

    if (! isSoundEntry (source))
        return juce::Result::fail (GermanText::of ("Einen Klang ") + GermanText::quoted (oldName) +
                                   GermanText::of (" gibt es nicht."));

    if (oldName == newName)
        return juce::Result::ok();

    const auto cannotRename = GermanText::of ("Der Klang ") + GermanText::quoted (oldName) +
                              GermanText::of (" lässt sich nicht in ") + GermanText::quoted (newName) +
                              GermanText::of (" umbenennen");

    if (isFolder (target))
        return juce::Result::fail (cannotRename + GermanText::of (": ") + GermanText::quoted (target.getFileName()) +
                                   GermanText::of (" ist ein Ordner."));

    const auto error = overwrite ? (::rename (pathOf (source).c_str(), pathOf (target).c_str()) == 0 ? 0 : errno)
                                 : moveWithoutReplacing (source, target);

    if (error == EEXIST)
        return juce::Result::fail (GermanText::of ("Einen Klang ") + GermanText::quoted (newName) +
                                   GermanText::of (" gibt es schon."));

    if (error != 0)
        return juce::Result::fail (cannotRename + ".");

    return juce::Result::ok();
}

juce::Result OwnSounds::remove (const juce::String& name)
{
    juce::File file;
    const auto found = findSound (name, file);
    if (found.failed())
        return found;

    // A link is removed, not what it leads to.
    if (::unlink (pathOf (file).c_str()) != 0)
        return juce::Result::fail (GermanText::of ("Der Klang ") + GermanText::quoted (name.trim()) +
                                   GermanText::of (" lässt sich nicht löschen."));

    return juce::Result::ok();
}

juce::File OwnSounds::fileFor (const juce::String& name) const
{
    // A name checkName() refuses could lead out of the folder ("../x") and stands for no file.
    if (checkName (name).failed())
        return {};

    return childOf (folder, name.trim() + fileSuffix);
}
} // namespace processor
