#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace render
{

/** The file a render writes, invisible until it is complete: it is written as a file without a
    name in the output's folder and only linked into place, replacing the output, once the render
    succeeded. A render that fails, is interrupted or killed (even by SIGKILL) leaves nothing
    behind. Where the file system cannot make a file without a name, a hidden temporary file
    beside the output takes its place, removed on failure and on SIGINT, SIGTERM and SIGHUP. */
class OutputFile
{
public:
    explicit OutputFile (const juce::File& target);
    ~OutputFile();

    OutputFile (const OutputFile&) = delete;
    OutputFile& operator= (const OutputFile&) = delete;

    /** A stream onto the file, or null when it cannot be written. Call once. */
    std::unique_ptr<juce::OutputStream> createStream();

    /** Puts the complete file in the output's place. */
    bool commit();

private:
    juce::File target;
    int unnamed = -1; // the descriptor of the file without a name, or -1
    std::unique_ptr<juce::TemporaryFile> fallback;
    bool committed = false;
};
} // namespace render
