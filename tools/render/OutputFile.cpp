#include "tools/render/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace render
{

namespace
{
    /** An output stream over a file descriptor it does not own; it can seek, as a WAV writer needs
    to complete the header. */
    class DescriptorStream final : public juce::OutputStream
    {
    public:
        explicit DescriptorStream (int descriptor)
            : fd (descriptor)
        {
        }

        void flush() override {}

        bool setPosition (juce::int64 position) override { return ::lseek (fd, (off_t) position, SEEK_SET) >= 0; }

        juce::int64 getPosition() override { return (juce::int64)::lseek (fd, 0, SEEK_CUR); }

        bool write (const void* data, size_t numBytes) override
        {
            const auto* bytes = static_cast<const char*> (data);
            while (numBytes > 0)
            {
                const auto written = ::write (fd, bytes, numBytes);
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                    return false;
                bytes += written;
                numBytes -= (size_t) written;
            }
            return true;
        }

    private:
        int fd;
    };

    /** The hidden temporary file of the fallback, removed by a signal that ends the render. */
    char pendingPath[4096] = {};
    std::atomic<bool> pathIsPending{ false };

    extern "C" void removePendingAndDie (int signalNumber)
    {
        if (pathIsPending.load())
            ::unlink (pendingPath);
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }
} // namespace

OutputFile::OutputFile (const juce::File& targetFile)
    : target (targetFile)
{
}

OutputFile::~OutputFile()
{
    if (unnamed >= 0)
        ::close (unnamed); // a file without a name disappears with its last descriptor

    pathIsPending = false;
    fallback.reset(); // deletes the temporary file unless it replaced the target
}

std::unique_ptr<juce::OutputStream> OutputFile::createStream()
{
    const auto folder = target.getParentDirectory().getFullPathName();
    unnamed = ::open (folder.toRawUTF8(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (unnamed >= 0)
        return std::make_unique<DescriptorStream> (unnamed);

    fallback = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
    const auto path = fallback->getFile().getFullPathName();
    if ((size_t) path.getNumBytesAsUTF8() < sizeof (pendingPath))
    {
        std::strcpy (pendingPath, path.toRawUTF8());
        pathIsPending = true;
        for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
            std::signal (signalNumber, removePendingAndDie);
    }
    return fallback->getFile().createOutputStream();
}

bool OutputFile::commit()
{
    if (committed)
        return true;

    if (fallback != nullptr)
    {
        pathIsPending = false;
        committed = fallback->overwriteTargetFileWithTemporary();
        return committed;
    }

    if (unnamed < 0 || ::fsync (unnamed) != 0)
        return false;

    // Linked under a hidden name of its own first, then renamed over the output in one step.
    const auto procPath = "/proc/self/fd/" + juce::String (unnamed);
    for (int attempt = 0; attempt < 100 && ! committed; ++attempt)
    {
        const auto hidden =
            target.getSiblingFile ("." + target.getFileName() + "." +
                                   juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".part");
        if (::linkat (AT_FDCWD, procPath.toRawUTF8(), AT_FDCWD, hidden.getFullPathName().toRawUTF8(),
                      AT_SYMLINK_FOLLOW) != 0)
        {
            if (errno == EEXIST)
                continue;
            return false;
        }

        if (::rename (hidden.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        {
            ::unlink (hidden.getFullPathName().toRawUTF8());
            return false;
        }
        committed = true;
    }
    return committed;
}
} // namespace render
