/*
 * Looks at the path with stat, opens it, looks again with fstat, then reads into a local buffer
 * that reaches the caller only after the whole read succeeded. The first look gives the exact
 * reason for a refusal; the second judges what was really opened. The reported size only sets the
 * starting buffer, as the bytes counted decide about the limit.
 */
#include "processor/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace processor
{

namespace RegularFile
{
    namespace
    {
        struct Descriptor
        {
            int fd;
            ~Descriptor() { ::close (fd); }
        };
    } // namespace

    Problem read (const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& bytes)
    {
        bytes.reset();
        const auto path = file.getFullPathName();

        struct stat info = {};
        if (::stat (path.toRawUTF8(), &info) != 0)
            return errno == ENOENT || errno == ENOTDIR ? Problem::missing : Problem::unreadable;
        if (S_ISDIR (info.st_mode))
            return Problem::folder;
        if (! S_ISREG (info.st_mode))
            return Problem::notRegular;
        if (static_cast<std::size_t> (info.st_size) > maxBytes)
            return Problem::tooBig;

        // Opened without waiting, in case a pipe took the file's place since it was looked at.
        const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return Problem::unreadable;
        // Made only once fd is valid, so each return from here on closes it exactly once.
        const Descriptor descriptor{ fd };

        if (::fstat (fd, &info) != 0)
            return Problem::unreadable;
        if (! S_ISREG (info.st_mode))
            return Problem::notRegular;

        const auto limit = maxBytes + 1;
        // The spare byte lets the end be found without growing: 5 bytes get a buffer of 6, and the
        // second read returns 0.
        juce::MemoryBlock buffer (std::min (limit, static_cast<std::size_t> (info.st_size) + 1));
        std::size_t numRead = 0;
        while (numRead < limit)
        {
            // Keeps the requested length above zero, so that a result of 0 can only mean the end.
            if (numRead == buffer.getSize())
                buffer.setSize (std::min (limit, buffer.getSize() * 2));

            const auto got = ::read (fd, static_cast<char*> (buffer.getData()) + numRead, buffer.getSize() - numRead);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return Problem::unreadable;
            if (got == 0)
                break;
            numRead += static_cast<std::size_t> (got);
        }

        if (numRead > maxBytes)
            return Problem::tooBig;

        buffer.setSize (numRead);
        bytes = std::move (buffer);
        return Problem::none;
    }
} // namespace RegularFile
} // namespace processor
