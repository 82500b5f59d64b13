/*
 * Checks the store of saved sounds against a real file system. Each fixture test gets a scratch
 * folder, and the store works in a subfolder of it. The helpers at the top go round the store and
 * make and list files with POSIX calls, so what is on the disk is judged independently of the code
 * under test. A value travels as an XML state through write(), a file, read() and
 * StateBlock::read() back to a double, and NaN stands for any failure on the way. Many tests walk
 * a table of cases in one loop, with SCOPED_TRACE naming the case in a failure message.
 * Environment variables and a named pipe are held by guard objects, which undo their effect when
 * they go out of scope.
 */
#include <gtest/gtest.h>

#include "processor/OwnSounds.h"
#include "processor/StateBlock.h"
#include "tests/support/ScratchFolder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

// The musician's own sounds on disk: what is saved comes back, names that cannot be file names are
// refused with a reason, nothing is overwritten unasked, and a folder full of strange files is
// listed without hanging, crashing or reading a big file whole.

namespace
{
// Serves as the root tag in stateWith() and as the type given to both the store and
// StateBlock::read(). The tag is also spelled out in literals further down, which have to change
// along with it.
const juce::String stateType = "SCHLUERFORGEL";

// A juce::String made straight from a char pointer is meant for ASCII only, so literals with
// umlauts, quotation marks or Japanese have to come through here.
juce::String german (const char* utf8)
{
    return juce::String::fromUTF8 (utf8);
}

/** A state as the instrument saves it, with two of its parameters. */
juce::XmlElement stateWith (double pressure, double throat = 0.5)
{
    juce::XmlElement state (stateType);

    // The first pair spells out its type so that the list has one; the second, in bare braces, is
    // converted to it.
    for (const auto& [id, value] : { std::pair<const char*, double>{ "pressure", pressure }, { "throat", throat } })
    {
        auto* parameter = state.createNewChildElement ("PARAM");
        parameter->setAttribute ("id", id);
        parameter->setAttribute ("value", value);
    }

    return state;
}

/** A parameter's value in a state block as the instrument would load it; NaN when the block is
    refused or has no such parameter. */
double valueIn (const juce::MemoryBlock& block, const char* id)
{
    const auto reading = processor::StateBlock::read (block.getData(), block.getSize(), stateType);
    if (reading.state == nullptr)
        return std::numeric_limits<double>::quiet_NaN();

    // The root tag has already been matched by the read above, so only the PARAM child with this
    // id has to be found.
    const auto* parameter = reading.state->getChildByAttribute ("id", id);
    // NaN makes an EXPECT_NEAR fail at whatever tolerance, so a missing parameter cannot pass for
    // one whose value is 0.
    return parameter != nullptr ? parameter->getDoubleAttribute ("value", std::nan ("")) : std::nan ("");
}

bool writeBytes (const std::string& path, const void* data, std::size_t numBytes)
{
    // O_TRUNC empties a file that is already there, which lets the same helper create files and
    // overwrite saved ones.
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    // For an empty file the open above has done everything. Skipping write() also means that the
    // data pointer of an empty block is not used.
    const auto written = numBytes == 0 ? 0 : ::write (fd, data, numBytes);
    ::close (fd);
    // A write that stored only part of the bytes counts as a failure, so no test goes on with a
    // file shorter than it meant to make.
    return written == static_cast<ssize_t> (numBytes);
}

bool writeBlock (const std::string& path, const juce::MemoryBlock& block)
{
    return writeBytes (path, block.getData(), block.getSize());
}

bool writeText (const std::string& path, const char* text)
{
    // The terminating zero is not written: "hallo" gives 5 bytes and "" a file of 0 bytes.
    return writeBytes (path, text, std::strlen (text));
}

/** A file of the given size that takes no room on the disk: its bytes are a hole. */
bool writeSparse (const std::string& path, off_t size)
{
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;

    // Growing an empty file with ftruncate() moves only its end. Reading the hole gives zero
    // bytes, and the reported size is the full one, which is what a size limit is tested against.
    const bool sized = ::ftruncate (fd, size) == 0;
    ::close (fd);
    return sized;
}

/** Every name in a folder as the file system holds its bytes, hidden ones included, sorted. */
std::vector<std::string> namesIn (const juce::File& folder)
{
    std::vector<std::string> names;

    // A folder that cannot be opened, for example because it does not exist, gives an empty list,
    // so an empty result alone does not prove that the folder is there.
    if (auto* directory = ::opendir (folder.getFullPathName().toRawUTF8()))
    {
        // Only the two entries for the folder itself and its parent are skipped. A leftover
        // temporary file with a leading dot would still be counted.
        while (const auto* child = ::readdir (directory))
            if (std::strcmp (child->d_name, ".") != 0 && std::strcmp (child->d_name, "..") != 0)
                names.emplace_back (child->d_name);

        ::closedir (directory);
    }

    // readdir() promises no order, and the tests compare the result with fixed lists.
    std::sort (names.begin(), names.end());
    return names;
}

/** A string holding the given bytes as they are, UTF-8 or not, as the framework makes one of a
    file name it reads from the disk. */
juce::String rawString (const std::string& bytes)
{
    return { juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()) };
}

// Keeps the order of the entries, so that a comparison of the names also checks how list() sorts.
juce::StringArray namesOf (const std::vector<processor::OwnSounds::Entry>& entries)
{
    juce::StringArray names;
    for (const auto& entry : entries)
        names.add (entry.name);
    return names;
}

/** A scratch folder of its own for each test; the sounds live in a folder inside it that does
    not exist until something is saved. */
class OwnSoundsTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the body can rely on the store
    // being there. TearDown() runs all the same.
    void SetUp() override
    {
        scratch = testsupport::makeScratchFolder ("own-sounds");
        // An empty juce::File is the sign that no folder was made, and errno is read at once,
        // before other calls can change it.
        ASSERT_NE (scratch, juce::File()) << "cannot create a scratch folder: " << std::strerror (errno);
        // The store can only be built now, because its folder depends on the scratch path.
        sounds.emplace (stateType, folder());
    }

    // FTW_DEPTH visits what is in a folder before the folder itself, which remove() needs because
    // it cannot delete a folder that still has contents. The check for an empty juce::File covers
    // a SetUp() that got no scratch folder.
    void TearDown() override
    {
        // Removed with the system's own calls, which take the hostile names byte for byte and
        // remove links without following them.
        if (scratch != juce::File())
            ::nftw (
                scratch.getFullPathName().toRawUTF8(),
                [] (const char* path, const struct stat*, int, struct FTW*) { return ::remove (path); }, 16,
                FTW_DEPTH | FTW_PHYS);
    }

    // The umlaut is deliberate in effect: each path these tests use has a part outside ASCII, even
    // when the sound's own name is plain.
    juce::File folder() const { return scratch.getChildFile (german ("Klänge")); }

    /** A file in the sounds folder. (getChildFile() would take a leading '~' for a home folder.) */
    juce::File fileInFolder (const char* fileName) const
    {
        return juce::File (folder().getFullPathName() + "/" + german (fileName));
    }

    /** The path of a file in the sounds folder, its name taken byte for byte. */
    std::string pathInFolder (const std::string& fileName) const
    {
        return folder().getFullPathName().toStdString() + "/" + fileName;
    }

    // The name must still be free, as overwriting is not asked for. ASSERT_TRUE leaves only this
    // helper, not the test that called it, so a test goes on after a failed save and shows further
    // failures.
    void save (const juce::String& name, double pressure)
    {
        const auto result = sounds->write (name, stateWith (pressure), false);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    }

    /** The pressure of a saved sound, or NaN when it cannot be read. */
    double pressureOf (const juce::String& name) const
    {
        // Goes the whole way through the store, so the value is what a user would get back and not
        // merely what the file holds.
        juce::MemoryBlock block;
        if (sounds->read (name, block).failed())
            return std::numeric_limits<double>::quiet_NaN();
        return valueIn (block, "pressure");
    }

    // Stays an empty juce::File until SetUp() succeeds; TearDown() reads that as nothing to
    // remove.
    juce::File scratch;
    // Empty until SetUp() has a folder to give it.
    std::optional<processor::OwnSounds> sounds;
};

/** Sets an environment variable, or removes it, for as long as it lives. */
class ScopedVariable
{
public:
    // A null value removes the variable, while "" sets it to an empty text. The folder test needs
    // both, as they are different cases.
    ScopedVariable (const char* variableName, const char* value)
        : name (variableName)
    {
        // The old value is copied into a string, because the text getenv() points to may change or
        // vanish with the setenv() below.
        if (const auto* old = std::getenv (name))
            previous = old;

        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    // A variable that was not set before is removed again and not left behind as an empty one.
    ~ScopedVariable()
    {
        if (previous.has_value())
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

    // A copy would put the old value back a second time, possibly over a newer one.
    ScopedVariable (const ScopedVariable&) = delete;
    ScopedVariable& operator= (const ScopedVariable&) = delete;

private:
    // Only the pointer is kept, so the name has to outlive the guard; the string literals used
    // here do.
    const char* name;
    // Without a value when the variable was not set, which is not the same as an empty string.
    std::optional<std::string> previous;
};

/** Holds a pipe open for writing, so that anything that opens it to read never waits for a
    writer. Should a read of the pipe wait anyway, the pipe is closed after a minute, which ends
    that read, and fired() tells: the test then fails instead of hanging. */
class PipeGuard
{
public:
    // On Linux, O_RDWR opens a pipe at once without a partner at the other end, whereas opening it
    // only for writing with O_NONBLOCK fails while nobody reads. Because this object then counts
    // as a writer, opening the pipe to read does not block.
    explicit PipeGuard (const std::string& path)
        : fd (::open (path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC))
        , watchdog (
              [this]
              {
                  std::unique_lock<std::mutex> lock (mutex);
                  // Returns false only when the minute is over and done is still false, so a
                  // wake-up without cause does not trigger the watchdog. Closing the last writing
                  // end gives a waiting reader the end of the file.
                  if (! wake.wait_for (lock, std::chrono::minutes (1), [this] { return done; }))
                  {
                      hasFired = true;
                      closePipe();
                  }
              })
    {
    }

    ~PipeGuard()
    {
        {
            // Setting done under the mutex keeps the watchdog from missing it between its check of
            // the flag and its falling asleep; otherwise the join below could take the full
            // minute.
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        wake.notify_all();
        // The thread has to end before the pipe is closed here, so that the two never work on fd
        // at the same time. If the watchdog has already closed it, the second closePipe() does
        // nothing.
        watchdog.join();
        closePipe();
    }

    // The thread holds a pointer to this very object, and the descriptor must have one owner.
    PipeGuard (const PipeGuard&) = delete;
    PipeGuard& operator= (const PipeGuard&) = delete;

    bool isOpen() const { return fd >= 0; }

    bool fired() const
    {
        // The watchdog writes the flag from its own thread while holding this mutex.
        const std::lock_guard<std::mutex> lock (mutex);
        return hasFired;
    }

private:
    void closePipe()
    {
        if (fd >= 0)
            ::close (fd);
        // Marks the pipe as closed, so that a later call cannot close a number that the process
        // has meanwhile given to another file.
        fd = -1;
    }

    // Negative when the open failed or the pipe is closed.
    int fd;
    // Mutable so that the const fired() can lock it.
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    bool hasFired = false;
    // Must stay the last member: members are initialised in the order of declaration, and the
    // thread uses the mutex, the condition and the flags as soon as it starts.
    std::thread watchdog;
};
} // namespace

// Works without the fixture, since only paths are compared as text and the folders named here need
// not exist.
TEST (OwnSoundsFolder, IsInTheDataHomeThatStandaloneAndPlugInsShare)
{
    struct Case
    {
        const char* what;
        const char* dataHome; // nullptr: not set
        const char* expected;
    };

    // Only an absolute path counts as a data home. A relative one, an empty one and one starting
    // with a tilde, which is not expanded, are treated as if none were set, and the folder then
    // comes from HOME.
    const Case cases[] = {
        { "an absolute data home", "/srv/daten", "/srv/daten/schluerforgel/sounds" },
        { "an absolute data home ending in a slash", "/srv/daten/", "/srv/daten/schluerforgel/sounds" },
        { "no data home", nullptr, "/home/musikerin/.local/share/schluerforgel/sounds" },
        { "an empty data home", "", "/home/musikerin/.local/share/schluerforgel/sounds" },
        { "a relative data home", "daten/klang", "/home/musikerin/.local/share/schluerforgel/sounds" },
        { "a data home with a tilde", "~/daten", "/home/musikerin/.local/share/schluerforgel/sounds" },
    };

    // Fixes the home folder, so that the fallback paths do not depend on who runs the test.
    const ScopedVariable home ("HOME", "/home/musikerin");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Lives for one turn of the loop, so each case starts from the surroundings the test was
        // given.
        const ScopedVariable dataHome ("XDG_DATA_HOME", c.dataHome);

        EXPECT_EQ (processor::OwnSounds::defaultFolder().getFullPathName(), juce::String (c.expected));
        // A store built without a folder has to settle on the same default.
        EXPECT_EQ (processor::OwnSounds (stateType).getFolder().getFullPathName(), juce::String (c.expected));
    }
}

TEST_F (OwnSoundsTest, WritesASoundAndReadsItBack)
{
    struct Case
    {
        const char* what;
        const char* name;
        const char* fileName;
    };

    // The suffix is added to the trimmed name and replaces nothing: "Ende." becomes "Ende..state",
    // and the ".5" of "v1.5" is not taken for an extension.
    const Case cases[] = {
        { "umlauts", "Mein Rülpser", "Mein Rülpser.state" },
        { "spaces around the name", "  Kleiner Hicks  ", "Kleiner Hicks.state" },
        { "digits and punctuation", "Klang 2 (laut) – v1.5", "Klang 2 (laut) – v1.5.state" },
        { "another script", "ゲップの音", "ゲップの音.state" },
        { "a leading tilde", "~Tilde", "~Tilde.state" },
        { "a trailing dot", "Ende.", "Ende..state" },
    };

    // Grows by 0.1 before each save, so the six sounds hold 0.2 to 0.7. All of them stay in one
    // folder, and a read that picked the wrong file would show up as a wrong value.
    double pressure = 0.1;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto name = german (c.name);
        const auto expectedFile = fileInFolder (c.fileName);
        pressure += 0.1;

        const auto written = sounds->write (name, stateWith (pressure, 0.25), false);
        ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();

        // The file carries the name as its own, in the sounds folder, as text a person can read.
        EXPECT_TRUE (expectedFile.existsAsFile()) << expectedFile.getFullPathName();
        EXPECT_EQ (sounds->fileFor (name), expectedFile);
        EXPECT_TRUE (sounds->exists (name));
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (expectedFile.loadFileAsData (onDisk));
        // Built with an explicit length, because the loaded bytes do not end in a zero.
        const std::string_view text (static_cast<const char*> (onDisk.getData()), onDisk.getSize());
        EXPECT_NE (text.find ("<SCHLUERFORGEL"), std::string_view::npos);
        EXPECT_NE (text.find ("pressure"), std::string_view::npos);

        juce::MemoryBlock block;
        const auto read = sounds->read (name, block);
        ASSERT_TRUE (read.wasOk()) << read.getErrorMessage();
        EXPECT_FALSE (processor::StateBlock::read (block.getData(), block.getSize(), stateType).wasRefused());
        // The value has been through text and back, so it is compared with a small tolerance
        // instead of exactly.
        EXPECT_NEAR (valueIn (block, "pressure"), pressure, 1.0e-9);
        EXPECT_NEAR (valueIn (block, "throat"), 0.25, 1.0e-9);

        const auto entries = sounds->list();
        // The listed name comes from the file and thus has no spaces around it: "  Kleiner Hicks
        // " is looked up as "Kleiner Hicks".
        const auto listed = std::find_if (entries.begin(), entries.end(),
                                          [&] (const auto& entry) { return entry.name == name.trim(); });
        ASSERT_NE (listed, entries.end()) << namesOf (entries).joinIntoString (", ");
        EXPECT_TRUE (listed->usable) << listed->problem;
        EXPECT_TRUE (listed->problem.isEmpty());
        EXPECT_EQ (listed->file, expectedFile);
    }

    // Nothing but the sounds: no temporary file is left beside them.
    EXPECT_EQ (namesIn (folder()).size(), std::size (cases));
}

TEST_F (OwnSoundsTest, RefusesNamesThatCannotNameASoundAndSaysWhy)
{
    struct Case
    {
        const char* what;
        juce::String name;
        const char* saying; // words the message holds
    };

    // Some rows break two rules and so fix which one is reported: "../Klang" has a slash as well,
    // yet the message must speak of the dot. The 101 letters take only 107 bytes with the suffix,
    // so it is the count of characters that refuses them. The 100 Japanese characters pass that
    // count but take 3 bytes each, 300 in all, which is more than the 255 bytes common Linux file
    // systems allow for a name.
    const Case cases[] = {
        { "nothing", "", "leer" },
        { "only spaces", "   ", "leer" },
        { "a leading dot", ".versteckt", "Punkt" },
        { "a dot after spaces", "  .versteckt", "Punkt" },
        { "a slash", "Ordner/Klang", "/" },
        { "a way out of the folder", "../Klang", "Punkt" },
        { "a way out after a letter", "a/../../Klang", "/" },
        { "a backslash", "Ordner\\Klang", "\\" },
        { "a line break", "Zeile\nUmbruch", "Steuerzeichen" },
        { "a tab", "Tab\tKlang", "Steuerzeichen" },
        { "a bell", "Glocke" + juce::String::charToString (7) + "Klang", "Steuerzeichen" },
        { "a delete character", "Entf" + juce::String::charToString (0x7f) + "Klang", "Steuerzeichen" },
        { "a control character beyond ASCII", "C1" + juce::String::charToString (0x85) + "Klang", "Steuerzeichen" },
        { "half of a UTF-16 pair", "Halb" + juce::String::charToString (0xd800) + "Klang", "nicht gibt" },
        { "bytes that are not UTF-8", rawString ("Kl\xe4ng"), "nicht gibt" },
        { "an overlong letter", rawString ("Kl\xe0\x81\x81ng"), "nicht gibt" },
        { "101 characters", juce::String::repeatedString ("x", 101), "100 Zeichen" },
        { "100 characters too long in bytes", juce::String::repeatedString (german ("音"), 100), "Dateinamen" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        const auto check = processor::OwnSounds::checkName (c.name);
        ASSERT_TRUE (check.failed());
        EXPECT_TRUE (check.getErrorMessage().contains (german (c.saying))) << check.getErrorMessage();

        // Overwriting is allowed here, so the name is the only ground left for a refusal. The
        // message must be the one checkName() gives, so that a check made beforehand and a failed
        // save tell the user the same thing.
        const auto written = sounds->write (c.name, stateWith (0.5), true);
        EXPECT_TRUE (written.failed());
        EXPECT_EQ (written.getErrorMessage(), check.getErrorMessage());

        juce::MemoryBlock block;
        EXPECT_TRUE (sounds->read (c.name, block).failed());
        EXPECT_FALSE (sounds->exists (c.name));
        // An empty juce::File stands for a name that has no file.
        EXPECT_EQ (sounds->fileFor (c.name), juce::File());
    }

    // Nothing was written, in the folder or beside it.
    EXPECT_FALSE (folder().exists());
    // This is the place one level up where "../Klang" would end up. The list being empty also
    // shows that a refused save does not even create the sounds folder.
    EXPECT_EQ (namesIn (scratch), std::vector<std::string>());

    // Names at the edge of what must pass: 100 characters of one byte, and 66 of three bytes,
    // which make 198 bytes, or 204 with the suffix. The dot in "a.b" is fine because it does not
    // come first.
    for (const auto& fine : { juce::String::repeatedString ("x", 100), german ("Mein Rülpser"), juce::String ("a.b"),
                              juce::String::repeatedString (german ("音"), 66) })
    {
        const auto check = processor::OwnSounds::checkName (fine);
        EXPECT_TRUE (check.wasOk()) << fine << ": " << check.getErrorMessage();
    }
}

TEST_F (OwnSoundsTest, OverwritesASoundOnlyWhenAsked)
{
    save ("Rumms", 0.2);

    // Tries another value under the same name, so that the 0.2 read back afterwards proves the
    // file was left alone and not just that an error was returned.
    const auto refused = sounds->write ("Rumms", stateWith (0.8), false);
    ASSERT_TRUE (refused.failed());
    EXPECT_TRUE (refused.getErrorMessage().contains (german ("„Rumms“"))) << refused.getErrorMessage();
    EXPECT_NEAR (pressureOf ("Rumms"), 0.2, 1.0e-9);

    const auto overwritten = sounds->write ("Rumms", stateWith (0.8), true);
    ASSERT_TRUE (overwritten.wasOk()) << overwritten.getErrorMessage();
    EXPECT_NEAR (pressureOf ("Rumms"), 0.8, 1.0e-9);

    // The name with spaces around it is the same sound.
    EXPECT_TRUE (sounds->write (" Rumms ", stateWith (0.4), false).failed());
    EXPECT_NEAR (pressureOf ("Rumms"), 0.8, 1.0e-9);

    // One file after four attempts: neither a second spelling of the name nor a temporary file
    // remains.
    EXPECT_EQ (namesIn (folder()), std::vector<std::string>{ "Rumms.state" });
}

TEST_F (OwnSoundsTest, RenamesASound)
{
    struct Case
    {
        const char* what;
        const char* from;
        const char* to;
        bool overwrite;
        bool succeeds;
        // Given in the order list() returns them, because the test compares the joined names.
        std::vector<const char*> namesAfter;
        const char* nameToRead;
        double pressureAfter;
    };

    // The two starting sounds hold 0.1 and 0.9, so the pressure tells which one is behind a name:
    // after the refused rename "Besetzt" still reads 0.9, after the permitted one 0.1. Renaming a
    // sound to its own name succeeds without permission to overwrite, as the file in the way is
    // the sound itself. The rows with "../Alt" do allow overwriting, which leaves the name as the
    // reason to refuse.
    const Case cases[] = {
        { "to a free name", "Alt", "Neu", false, true, { "Besetzt", "Neu" }, "Neu", 0.1 },
        { "to a name with an umlaut", "Alt", "Rülpser", false, true, { "Besetzt", "Rülpser" }, "Rülpser", 0.1 },
        { "onto a sound, not asked to overwrite",
          "Alt",
          "Besetzt",
          false,
          false,
          { "Alt", "Besetzt" },
          "Besetzt",
          0.9 },
        { "onto a sound, asked to overwrite", "Alt", "Besetzt", true, true, { "Besetzt" }, "Besetzt", 0.1 },
        { "a sound that is missing", "Fehlt", "Neu", false, false, { "Alt", "Besetzt" }, "Alt", 0.1 },
        { "to its own name", "Alt", "Alt", false, true, { "Alt", "Besetzt" }, "Alt", 0.1 },
        { "to its own name with spaces", "Alt", " Alt ", false, true, { "Alt", "Besetzt" }, "Alt", 0.1 },
        { "to a name in other letter case", "Alt", "ALT", false, true, { "ALT", "Besetzt" }, "ALT", 0.1 },
        { "to a name out of the folder", "Alt", "../Alt", true, false, { "Alt", "Besetzt" }, "Alt", 0.1 },
        { "from a name out of the folder", "../Alt", "Neu", true, false, { "Alt", "Besetzt" }, "Alt", 0.1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Earlier cases have renamed or replaced the two sounds, so each starts from a new folder.
        // In the first turn there is no folder yet, which counts as success.
        ASSERT_TRUE (folder().deleteRecursively());
        save ("Alt", 0.1);
        save ("Besetzt", 0.9);

        const auto renamed = sounds->rename (german (c.from), german (c.to), c.overwrite);
        EXPECT_EQ (renamed.wasOk(), c.succeeds) << renamed.getErrorMessage();
        // The message must be empty exactly when the rename succeeded, so a failure without a
        // reason is caught too.
        EXPECT_EQ (renamed.getErrorMessage().isEmpty(), c.succeeds) << renamed.getErrorMessage();

        juce::StringArray expected;
        for (const auto* name : c.namesAfter)
            expected.add (german (name));

        EXPECT_EQ (namesOf (sounds->list()).joinIntoString ("|"), expected.joinIntoString ("|"));
        EXPECT_NEAR (pressureOf (german (c.nameToRead)), c.pressureAfter, 1.0e-9);
        // Counts the raw directory entries, which include files that list() would leave out.
        EXPECT_EQ (namesIn (folder()).size(), c.namesAfter.size()) << "no file beside the sounds";
    }
}

TEST_F (OwnSoundsTest, RemovesASound)
{
    save ("Weg damit", 0.3);
    save ("Bleibt", 0.6);

    const auto removed = sounds->remove ("Weg damit");
    ASSERT_TRUE (removed.wasOk()) << removed.getErrorMessage();
    EXPECT_FALSE (sounds->exists ("Weg damit"));
    EXPECT_EQ (namesOf (sounds->list()), juce::StringArray ("Bleibt"));

    // The first name was removed just above, so removing twice is an error and not a silent
    // success. "../Bleibt" must fail as well, although a sound called "Bleibt" exists.
    for (const auto* name : { "Weg damit", "Nie gespeichert", "../Bleibt", "" })
    {
        SCOPED_TRACE (name);
        const auto again = sounds->remove (name);
        EXPECT_TRUE (again.failed());
        EXPECT_TRUE (again.getErrorMessage().isNotEmpty());
    }

    // None of the failed removals may have touched the remaining sound.
    EXPECT_NEAR (pressureOf ("Bleibt"), 0.6, 1.0e-9);
}

TEST_F (OwnSoundsTest, ListsByNameWithNumbersInOrderAndLetterCaseAside)
{
    // Nothing has been saved yet, so the folder does not exist at this point.
    EXPECT_TRUE (sounds->list().empty()) << "a missing folder is an empty list";

    // Saved out of order on purpose in effect: comparing plain bytes would give Bass 3, Klang 1,
    // Klang 10, Zebra, alpha, klang 2. The expected list differs in both respects, with 2 before
    // 10 and capitals mixed with small letters.
    for (const auto* name : { "Klang 10", "klang 2", "Zebra", "Klang 1", "alpha", "Bass 3" })
        save (name, 0.5);

    EXPECT_EQ (namesOf (sounds->list()).joinIntoString ("|"), "alpha|Bass 3|Klang 1|klang 2|Klang 10|Zebra");
}

TEST_F (OwnSoundsTest, ListsAHostileFolderWithoutHangingAndLoadsOnlyTheSounds)
{
    // The three fates of a directory entry: listed and loadable, listed with a problem that
    // explains why it cannot be loaded, or not listed at all.
    enum class Listed
    {
        usable,
        unusable,
        leftOut
    };

    using Make = bool (*) (const std::string& path, const juce::File& outside);

    struct Case
    {
        const char* what;
        std::string fileName; // bytes, as the file system holds them
        Make make;
        Listed listed;
        const char* problem;            // words the listed problem holds
        // A row that stops before this field expects the same words from read() as from the list.
        // Only rows where the two differ fill it in.
        const char* readSays = problem; // words the message of read() holds
    };

    // Captures nothing, which is what allows it to be used as a plain function pointer of type
    // Make.
    const auto sound = [] (const std::string& path, const juce::File&)
    { return writeBlock (path, processor::StateBlock::write (stateWith (0.7))); };

    // Rows with the sound maker put a valid state under an odd name, so only the name can decide
    // their fate. In the row with the overlong slash the literal is split in two because a hex
    // escape takes in as many hex digits as follow, and the "e" of "etc" is one.
    const Case cases[] = {
        { "a sound", "Gut.state", sound, Listed::usable, "" },
        { "a link to a sound elsewhere", "Verknüpft.state",
          [] (const std::string& path, const juce::File& outside)
          {
              // The target lies in the scratch folder and not among the sounds, so it is not
              // listed a second time in its own right.
              const auto target = outside.getChildFile ("draussen.state").getFullPathName().toStdString();
              return writeBlock (target, processor::StateBlock::write (stateWith (0.7))) &&
                     ::symlink (target.c_str(), path.c_str()) == 0;
          },
          Listed::usable, "" },
        { "text that is no sound", "Kein Klang.state",
          [] (const std::string& path, const juce::File&) { return writeText (path, "hallo"); }, Listed::unusable,
          "keine Klangdatei" },
        { "an empty file", "Leer.state",
          [] (const std::string& path, const juce::File&) { return writeText (path, ""); }, Listed::unusable, "leer" },
        { "a file of 100 MB", "Riesig.state",
          [] (const std::string& path, const juce::File&) { return writeSparse (path, 100 << 20); }, Listed::unusable,
          "zu groß" },
        { "a file one byte too big", "Knapp.state",
          [] (const std::string& path, const juce::File&)
          { return writeSparse (path, processor::OwnSounds::maxFileBytes + 1); },
          Listed::unusable, "zu groß" },
        { "another plug-in's state", "Fremd.state",
          [] (const std::string& path, const juce::File&)
          {
              // Well formed and with a parameter id that this instrument knows too, so only the
              // root tag tells it apart.
              juce::XmlElement other ("OTHERPLUGIN");
              other.createNewChildElement ("PARAM")->setAttribute ("id", "pressure");
              return writeBlock (path, processor::StateBlock::write (other));
          },
          Listed::unusable, "kein Klang dieses Instruments" },
        { "a state cut off", "Kaputt.state",
          [] (const std::string& path, const juce::File&)
          {
              // The block itself is made properly, but its XML ends inside the PARAM tag, so the
              // fault shows only when the text is parsed.
              return writeBlock (
                  path, processor::StateBlock::withText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
                                                         "<SCHLUERFORGEL><PARAM id=\"pressure\" value=\"0.1\""));
          },
          Listed::unusable, "beschädigt" },
        { "a pipe", "Rohr.state",
          [] (const std::string& path, const juce::File&) { return ::mkfifo (path.c_str(), 0644) == 0; },
          Listed::unusable, "Datei" },
        { "a link that leads nowhere", "Weg.state",
          [] (const std::string& path, const juce::File& outside)
          {
              const auto target = outside.getChildFile ("gibt es nicht").getFullPathName().toStdString();
              return ::symlink (target.c_str(), path.c_str()) == 0;
          },
          Listed::unusable, "Leere" },
        // read() trims the name, and finds no sound of the trimmed name.
        { "a name with a leading space", " Leerzeichen.state", sound, Listed::unusable, "Name", "gibt es nicht" },
        { "a name with a line break", "Zeile\nUmbruch.state", sound, Listed::unusable, "Name", "Steuerzeichen" },
        { "a name of 101 characters", std::string (101, 'x') + ".state", sound, Listed::unusable, "Name",
          "100 Zeichen" },
        { "a name that is not UTF-8", "\xff\xfe.state", sound, Listed::leftOut, "" },
        { "a name in Latin-1", "R\xfclpser.state", sound, Listed::leftOut, "" },
        { "a name with an overlong slash",
          "\xc0\xaf"
          "etc.state",
          sound, Listed::leftOut, "" },
        { "a name with a surrogate", "\xed\xa0\x80.state", sound, Listed::leftOut, "" },
        { "a name with an overlong letter", "\xe0\x81\x81lt.state", sound, Listed::leftOut, "" },
        { "a link to a folder", "Ordner.state",
          [] (const std::string& path, const juce::File& outside)
          {
              // Holds a valid sound, which must not turn up in the list by way of the link.
              const auto target = outside.getChildFile ("ordner");
              return target.createDirectory().wasOk() &&
                     writeBlock (target.getChildFile ("innen.state").getFullPathName().toStdString(),
                                 processor::StateBlock::write (stateWith (0.7))) &&
                     ::symlink (target.getFullPathName().toRawUTF8(), path.c_str()) == 0;
          },
          Listed::leftOut, "" },
        { "a folder", "Echter Ordner.state",
          [] (const std::string& path, const juce::File&) { return ::mkdir (path.c_str(), 0755) == 0; },
          Listed::leftOut, "" },
        { "a hidden sound", ".versteckt.state", sound, Listed::leftOut, "" },
        { "the suffix alone", ".state", sound, Listed::leftOut, "" },
        { "a text file", "readme.txt",
          [] (const std::string& path, const juce::File&) { return writeText (path, "hallo"); }, Listed::leftOut, "" },
        { "a sound without the suffix", "Ohne Endung", sound, Listed::leftOut, "" },
    };

    // Made by hand, as no save through the store comes first to create it.
    ASSERT_TRUE (folder().createDirectory().wasOk());

    // All entries exist before the first listing, so a single call of list() has to cope with them
    // together.
    for (const auto& c : cases)
        ASSERT_TRUE (c.make (pathInFolder (c.fileName), scratch)) << c.what << ": " << std::strerror (errno);

    // Needs the pipe made by the loop above, and has to be in place before list() and read() come
    // across it.
    PipeGuard pipeGuard (pathInFolder ("Rohr.state"));
    ASSERT_TRUE (pipeGuard.isOpen());

    const auto entries = sounds->list();
    std::size_t numListed = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The name as it could reach read(): the file name's bytes, UTF-8 or not, without the suffix.
        const auto fileName = rawString (c.fileName);
        // Cuts off the suffix if there is one; ".state" alone leaves an empty name, and "Ohne
        // Endung" stays whole. The suffix is plain ASCII, so its length in bytes is also the
        // number of characters to drop.
        const auto name =
            fileName.endsWith (processor::OwnSounds::fileSuffix)
                ? fileName.dropLastCharacters (static_cast<int> (std::strlen (processor::OwnSounds::fileSuffix)))
                : fileName;
        const auto listed =
            std::find_if (entries.begin(), entries.end(), [&] (const auto& entry) { return entry.name == name; });

        // Three zero bytes that no state consists of, used to notice whether a failed read changed
        // the block.
        juce::MemoryBlock block (3, true);
        const auto read = sounds->read (name, block);

        if (c.listed == Listed::leftOut)
        {
            EXPECT_EQ (listed, entries.end());
        }
        else
        {
            // Counts the cases that must be listed, for the comparison with the size of the whole
            // list at the end.
            ++numListed;
            ASSERT_NE (listed, entries.end()) << namesOf (entries).joinIntoString ("|");
            EXPECT_EQ (listed->usable, c.listed == Listed::usable) << listed->problem;
            EXPECT_TRUE (listed->problem.contains (german (c.problem))) << listed->problem;
            // The flag and the message have to agree: a usable sound has no problem text, and an
            // unusable one always gives its reason.
            EXPECT_EQ (listed->problem.isEmpty(), listed->usable);
            EXPECT_EQ (listed->file.getFullPathName().toStdString(), pathInFolder (c.fileName));
        }

        // Loading has to agree with the listing. Entries left out of the list must fail here too,
        // even those whose content is a valid state, such as the hidden sound.
        if (c.listed == Listed::usable)
        {
            EXPECT_TRUE (read.wasOk()) << read.getErrorMessage();
            EXPECT_NEAR (valueIn (block, "pressure"), 0.7, 1.0e-9);
        }
        else
        {
            EXPECT_TRUE (read.failed());
            EXPECT_TRUE (read.getErrorMessage().isNotEmpty());
            EXPECT_TRUE (read.getErrorMessage().contains (german (c.readSays))) << read.getErrorMessage();
            EXPECT_EQ (block, juce::MemoryBlock (3, true)) << "a failed read leaves the state as it was";
        }
    }

    // Two usable and eleven unusable cases make 13 entries. One more would be something listed
    // that the lookups by name did not notice.
    EXPECT_EQ (entries.size(), numListed) << namesOf (entries).joinIntoString ("|");
    EXPECT_FALSE (pipeGuard.fired()) << "reading the folder waited on the pipe";
}

TEST_F (OwnSoundsTest, ListsAFileItCannotOpenAsUnusable)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root opens every file, whatever its permissions say";

    save ("Gesperrt", 0.4);
    const auto file = sounds->fileFor ("Gesperrt");
    // Takes the right to read away from the owner as well. TearDown() can still delete the file,
    // since that depends on the permissions of the folder.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);

    const auto entries = sounds->list();
    // The file stays in the list, so the user sees the sound together with the reason it cannot be
    // used.
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_FALSE (entries[0].usable);
    EXPECT_TRUE (entries[0].problem.contains ("nicht lesbar")) << entries[0].problem;

    juce::MemoryBlock block;
    const auto read = sounds->read ("Gesperrt", block);
    EXPECT_TRUE (read.failed());
    EXPECT_TRUE (read.getErrorMessage().contains ("nicht lesbar")) << read.getErrorMessage();
}

TEST_F (OwnSoundsTest, SaysWhyASoundThatChangedAfterListingNoLongerLoads)
{
    using Change = bool (*) (const std::string& path);

    struct Case
    {
        const char* what;
        Change change;
        const char* saying;
    };

    // The changes are made directly on the file, without the store taking part. Cutting at 20
    // bytes keeps the beginning, so the file still passes for a sound but a damaged one, unlike
    // "hallo", which is no sound file at all.
    const Case cases[] = {
        { "overwritten with text", [] (const std::string& path) { return writeText (path, "hallo"); },
          "keine Klangdatei" },
        { "emptied", [] (const std::string& path) { return writeText (path, ""); }, "leer" },
        { "grown to 100 MB", [] (const std::string& path) { return writeSparse (path, 100 << 20); }, "zu groß" },
        { "cut off", [] (const std::string& path) { return ::truncate (path.c_str(), 20) == 0; }, "beschädigt" },
        { "replaced by another plug-in's state",
          [] (const std::string& path)
          { return writeBlock (path, processor::StateBlock::write (juce::XmlElement ("OTHERPLUGIN"))); },
          "kein Klang dieses Instruments" },
        { "deleted", [] (const std::string& path) { return ::unlink (path.c_str()) == 0; }, "gibt es nicht" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (folder().deleteRecursively());
        save ("Wandel", 0.5);

        // The listing has to find the sound usable first; otherwise the later failure would prove
        // nothing about the change.
        const auto before = sounds->list();
        ASSERT_EQ (before.size(), 1u);
        ASSERT_TRUE (before[0].usable) << before[0].problem;

        ASSERT_TRUE (c.change (before[0].file.getFullPathName().toStdString()));

        juce::MemoryBlock block (3, true);
        // read() has to judge the file as it is now and may not go by what the listing found.
        const auto read = sounds->read (before[0].name, block);
        EXPECT_TRUE (read.failed());
        // The message names the sound in German quotation marks, as the refusal to overwrite does.
        EXPECT_TRUE (read.getErrorMessage().contains (german ("„Wandel“"))) << read.getErrorMessage();
        EXPECT_TRUE (read.getErrorMessage().contains (german (c.saying))) << read.getErrorMessage();
        EXPECT_EQ (block, juce::MemoryBlock (3, true)) << "a failed read leaves the state as it was";
    }
}
