/*
 * Command-line program that renders a MIDI file through the instrument into a WAV file, and can
 * list sounds and parameters. Control runs from parsing the arguments to setting up one processor,
 * which then serves the lists and the render alike. The output path, the MIDI file and the length
 * of the render are checked before any output is created. Each step hands its failure up as a
 * result, and it becomes a message on the error stream and an exit code near the top. The finished
 * file takes the output's place only after the writer has completed it.
 */
#include "instrument/FactorySounds.h"
#include "processor/SchluerforgelProcessor.h"
#include "processor/SoundLibrary.h"
#include "processor/StateBlock.h"
#include "processor/TuningFile.h"
#include "tools/render/MidiSchedule.h"
#include "tools/render/OutputFile.h"
#include "tools/render/ParameterSettings.h"
#include "tools/render/RenderOptions.h"
#include "tools/render/Renderer.h"
#include "tools/render/SavedState.h"
#include "tools/render/TerminalProgress.h"

#include <iostream>

namespace
{
constexpr const char* programName = "schluerforgel-render";

// The process's exit codes: 2 is returned only when the arguments cannot be parsed, 1 for failures
// after that, so a script can tell the two apart.
enum ExitCode
{
    success = 0,
    failure = 1,
    badCommandLine = 2
};

void printError (const juce::String& message)
{
    std::cerr << programName << ": error: " << message << std::endl;
}

void printWarning (const juce::String& message)
{
    std::cerr << programName << ": warning: " << message << std::endl;
}

// Takes a linear peak, where 1.0 is full scale: 1.0 gives 0.0 dBFS and 0.5 gives -6.0 dBFS. Zero
// has no logarithm and is answered on its own.
juce::String decibelsText (float level)
{
    if (level <= 0.0f)
        return "-inf dBFS";

    // The floor of -1000 replaces JUCE's default of -100, at which quieter peaks would all read
    // the same.
    return juce::String (juce::Decibels::gainToDecibels (level, -1000.0f), 1) + " dBFS";
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    // An option that was not given is an empty File; two of these must not count as one file.
    if (a == juce::File() || b == juce::File())
        return false;

    // Follows symbolic links, so an output that is a link to an input is recognised. This also
    // matches equal paths that do not exist yet.
    if (a.getLinkedTarget() == b.getLinkedTarget())
        return true;

    // Hard links and other spellings of one path share a file identifier.
    return a.existsAsFile() && b.existsAsFile() && a.getFileIdentifier() != 0 &&
           a.getFileIdentifier() == b.getFileIdentifier();
}

/** A name as one line that a terminal shows as it is: control characters and the characters that
    turn the direction of text (which would make the line show other than it reads) are written as
    \u{XXXX}. */
juce::String printable (const juce::String& name)
{
    juce::String shown;
    // Steps through whole Unicode characters, not bytes, so the tests below see code points.
    for (auto c = name.getCharPointer(); ! c.isEmpty(); ++c)
    {
        const auto character = *c;
        const bool control = character < 0x20 || (character >= 0x7f && character <= 0x9f);
        const bool direction = character == 0x061c || character == 0x200e || character == 0x200f ||
                               (character >= 0x202a && character <= 0x202e) ||
                               (character >= 0x2066 && character <= 0x2069);
        if (control || direction)
            shown << "\\u{" << juce::String::toHexString ((int) character).toUpperCase().paddedLeft ('0', 4) << "}";
        else
            shown << juce::String::charToString (character);
    }
    return shown;
}

/** Chooses the factory sound or loads the state file, if any, then applies the --set options in
    their order. */
juce::Result configureProcessor (processor::SchluerforgelProcessor& processor, const render::RenderOptions& options)
{
    // The order of the steps matters: sound, state, MPE, tuning, then single parameters. The --set
    // options come last so that nothing in this function replaces their values.
    if (options.soundProgram.has_value())
        processor.setCurrentProgram (*options.soundProgram);

    if (options.ownSound.isNotEmpty())
        if (const auto loaded = processor.getSoundLibrary().loadOwnSound (options.ownSound); loaded.failed())
            return juce::Result::fail ("cannot load the sound '" + options.ownSound + "': " + loaded.getErrorMessage());

    if (options.stateFile != juce::File())
    {
        juce::MemoryBlock block;
        const auto loaded =
            render::SavedState::load (options.stateFile, processor.getValueTreeState().state.getType(), block);

        if (loaded.failed())
            return loaded;

        // The processor checks more than the block: whether what it would save of the state it
        // could take back. A state it refuses leaves the default sound, which is not what was asked.
        processor.setStateInformation (block.getData(), (int) block.getSize());
        // setStateInformation() returns nothing, so whether the state was taken has to be asked
        // afterwards.
        if (const auto reading = processor.getLastStateReading();
            reading.refusal != processor::StateBlock::Refusal::none)
            return juce::Result::fail (options.stateFile.getFullPathName() +
                                       " is not a saved state of this instrument (" + reading.reason + ")");
    }

    // Done after the state is loaded, so loading cannot undo the forced mode.
    if (options.forceMpe)
        processor.getMpeSettings().setMode (processor::MpeInput::Mode::on);

    if (options.scaleFile != juce::File() || options.mappingFile != juce::File())
    {
        // A file not given keeps what the state brought.
        auto scaleText = processor.getTuningState().getScaleText();
        // Both texts are copies that the loop below overwrites through pointers. The tuning itself
        // is untouched until both files have been read, and then scale and mapping are set in one
        // call.
        auto mappingText = processor.getTuningState().getMappingText();
        for (const auto& [file, text] :
             { std::pair (options.scaleFile, &scaleText), std::pair (options.mappingFile, &mappingText) })
        {
            if (file == juce::File())
                continue;

            const auto read = processor::TuningFile::read (file, *text);
            if (read.failed())
                return juce::Result::fail ("cannot read " + file.getFullPathName() + ": " + read.getErrorMessage());
        }

        // The message names the file at fault: the scale's and the mapping's problems say which
        // they are.
        const auto tuned = processor.getTuningState().setTuning (scaleText, mappingText);
        if (tuned.failed())
        {
            const auto& message = tuned.getErrorMessage();
            // The start of the German message tells the side at fault: Tastenbelegung means the
            // mapping, Skala the scale. With any other start the mapping file is blamed if one was
            // given.
            const bool mappingAtFault = message.startsWith ("Tastenbelegung") ||
                                        (! message.startsWith ("Skala") && options.mappingFile != juce::File());
            // Names only a file the user gave. With a scale file alone, a message about the
            // mapping still names the scale file, since the mapping came from the processor and
            // has no file to point to.
            const auto& atFault = mappingAtFault && options.mappingFile != juce::File() ? options.mappingFile
                                  : options.scaleFile != juce::File()                   ? options.scaleFile
                                                                                        : options.mappingFile;
            return juce::Result::fail ("cannot tune by " + atFault.getFileName() + ": " + message);
        }
    }

    // When an ID is given twice the later value stays. The first setting that fails ends the run,
    // before any output is made.
    for (const auto& setting : options.settings)
    {
        const auto applied =
            render::ParameterSettings::apply (processor.getValueTreeState(), setting.parameterId, setting.value);

        if (applied.failed())
            return applied;
    }

    return juce::Result::ok();
}

/** Refuses outputs that would overwrite an input or cannot become a file at all. */
juce::Result checkOutputPath (const render::RenderOptions& options)
{
    const auto& output = options.outputFile;
    const auto path = output.getFullPathName();

    // Options left out are empty files, which isSameFile() never matches, so the comparisons here
    // need no test of their own for them.
    if (isSameFile (output, options.midiFile))
        return juce::Result::fail ("the output file " + path + " is the input MIDI file; it will not be overwritten");

    for (const auto& tuning : { options.scaleFile, options.mappingFile })
        if (isSameFile (output, tuning))
            return juce::Result::fail ("the output file " + path + " is a tuning file; it will not be overwritten");

    if (isSameFile (output, options.stateFile))
        return juce::Result::fail ("the output file " + path + " is the state file; it will not be overwritten");

    if (output.isDirectory())
        return juce::Result::fail ("cannot write " + path + ": it is a directory");

    // The folder must exist already because the file is first created inside it, without its final
    // name; no folder is made here.
    if (! output.getParentDirectory().isDirectory())
        return juce::Result::fail ("cannot write " + path + ": the directory " +
                                   output.getParentDirectory().getFullPathName() + " does not exist");

    return juce::Result::ok();
}

// Gives, for example, 48000 Hz, 24-bit, stereo. A depth of 32 is called float, the other depths go
// by their number alone.
juce::String describeFormat (const render::RenderOptions& options, int numChannels)
{
    return render::ParameterSettings::formatNumber (options.sampleRate) + " Hz, " +
           (options.bitDepth == 32 ? juce::String ("32-bit float") : juce::String (options.bitDepth) + "-bit") +
           (numChannels == 2 ? ", stereo" : ", " + juce::String (numChannels) + " channels");
}

/** Renders into a temporary file beside the output and moves it into place only when all went well. */
juce::Result renderToFile (processor::SchluerforgelProcessor& processor, const render::MidiSchedule& schedule,
                           const render::RenderOptions& options)
{
    const auto& output = options.outputFile;
    const auto path = output.getFullPathName();
    // Declared before the stream and the writer so that it is destroyed after them. The stream may
    // only borrow this object's descriptor, and a writer torn down on an early return must still
    // find it open.
    render::OutputFile file (output);

    auto stream = file.createStream();

    if (stream == nullptr)
        return juce::Result::fail ("cannot write " + path);

    // A WAV file needs at least one channel, even if the processor reports no outputs.
    const auto numChannels = juce::jmax (1, processor.getTotalNumOutputChannels());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), options.sampleRate, (unsigned int) numChannels, options.bitDepth, {}, 0));

    // When JUCE returns no writer it has not taken the stream, which the unique_ptr then deletes.
    // Releasing it before this check would leak it.
    if (writer == nullptr)
        return juce::Result::fail ("cannot write a WAV file with " + describeFormat (options, numChannels));

    stream.release(); // the writer owns it now

    render::Renderer::Settings settings;
    settings.sampleRate = options.sampleRate;
    settings.blockSize = options.blockSize;
    settings.tailSeconds = options.tailSeconds;
    settings.maxSeconds = options.maxLengthSeconds;

    render::Renderer renderer (processor, schedule, settings);
    render::TerminalProgress progress (render::TerminalProgress::errorStreamIsTerminal());
    const auto rendered = renderer.render (*writer, progress);

    // Has to come before commit(), which would otherwise put a file with an unfinished header in
    // the output's place.
    writer.reset(); // completes the header and closes the file

    // Returning without commit() leaves an existing output as it was; the destructor of the
    // OutputFile discards what was written.
    if (rendered.failed())
        return juce::Result::fail ("cannot write " + path + ": " + rendered.getErrorMessage());

    if (! file.commit())
        return juce::Result::fail ("cannot write " + path);

    // Printed after the commit, so the line appears only when the file is in its place.
    std::cout << "Wrote " << path << ": " << juce::String (renderer.getSecondsRendered(), 2) << " s, "
              << describeFormat (options, numChannels) << ", peak " << decibelsText (renderer.getPeakLevel())
              << std::endl;

    return juce::Result::ok();
}

int run (const render::RenderOptions& options)
{
    processor::SchluerforgelProcessor processor;

    if (const auto configured = configureProcessor (processor, options); configured.failed())
    {
        printError (configured.getErrorMessage());
        return failure;
    }

    // The factory sounds, then the musician's own, marked as theirs.
    if (options.listSounds)
    {
        for (int program = 0; program < schluerf::FactorySounds::getNumPrograms(); ++program)
            std::cout << processor::SoundLibrary::getProgramName (program) << std::endl;

        // Filled by list() through the pointer with the number of files it left out.
        std::size_t notListed = 0;
        for (const auto& entry :
             processor.getSoundLibrary().getOwnSounds().list (processor::OwnSounds::Checking::everyFile, &notListed))
        {
            // A factory sound's name is the factory sound's for --sound, in any letter case.
            const auto mark =
                ! entry.usable ? juce::String::fromUTF8 (" (eigener Klang, unbrauchbar: ") + entry.problem + ")"
                : processor::SoundLibrary::findProgram (entry.name).has_value()
                    ? juce::String::fromUTF8 (" (eigener Klang, von --sound nicht erreichbar: so heißt ein Werksklang)")
                    : juce::String::fromUTF8 (" (eigener Klang)");
            std::cout << printable (entry.name) << mark << std::endl;
        }
        // Tells how many files are absent, so that a shortened list does not look complete.
        if (notListed > 0)
            std::cout << juce::String::fromUTF8 ("(und ") << notListed
                      << juce::String::fromUTF8 (" weitere Klangdateien, nicht aufgeführt: höchstens ")
                      << processor::OwnSounds::maxListed << ")" << std::endl;
    }

    // The processor is already configured, so the column of current values shows the effect of the
    // chosen sound, the state and the --set options.
    if (options.listParameters)
        std::cout << render::ParameterSettings::describe (processor.getValueTreeState()) << std::endl;

    // A run that only lists ends here as a success; the checks below concern files that only a
    // render needs.
    if (! options.wantsRender())
        return success;

    // Checked before the MIDI file is loaded, and before OutputFile creates anything in the
    // folder.
    if (const auto checked = checkOutputPath (options); checked.failed())
    {
        printError (checked.getErrorMessage());
        return failure;
    }

    render::MidiSchedule schedule;

    // The schedule's positions are counted at this sample rate; the renderer gets the same one
    // from the same options.
    if (const auto loaded = schedule.load (options.midiFile, options.sampleRate); loaded.failed())
    {
        printError (loaded.getErrorMessage());
        return failure;
    }

    // A file whose events lie far away would render for hours; it is refused before anything is
    // written.
    const auto lastEventSeconds = (double) schedule.getLastEventSample() / options.sampleRate;
    // Exactly the limit is still allowed. With a last event at 590 s and a limit of 600 s, a tail
    // of 20 s makes 610 s and is refused. A tail that was not given counts as 0 here.
    if (lastEventSeconds + options.tailSeconds.value_or (0.0) > options.maxLengthSeconds)
    {
        // A limit too small for four places is written as it was given, not as 0.
        const auto limit = render::ParameterSettings::formatNumber (options.maxLengthSeconds);
        // The advice to raise the limit is given only where a higher one exists.
        const auto canRaise = options.maxLengthSeconds < render::RenderOptions::largestMaxLengthSeconds;
        printError ("the render of " + options.midiFile.getFullPathName() + " would last " +
                    juce::String (lastEventSeconds + options.tailSeconds.value_or (0.0), 1) +
                    " s, longer than the limit of " + (limit == "0" ? juce::String (options.maxLengthSeconds) : limit) +
                    (canRaise ? " s (raise it with --max-length SECONDS)" : " s, the longest render there is"));
        return failure;
    }

    // Only a warning: the render goes on and still writes a file of the asked format.
    if (schedule.getNumNoteOns() == 0)
        printWarning (options.midiFile.getFullPathName() + " contains no notes; the output will be silent");

    if (const auto rendered = renderToFile (processor, schedule, options); rendered.failed())
    {
        printError (rendered.getErrorMessage());
        return failure;
    }

    return success;
}
} // namespace

int main (int argc, char* argv[])
{
    // The processor's parameter tree relies on the message manager.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray arguments;

    // Starts at 1 to leave out the program's own name. The bytes are decoded as UTF-8, so names
    // with umlauts reach the options whole.
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    render::RenderOptions options;

    // Only this failure adds the pointer to --help, since here the command line itself was not
    // understood.
    if (const auto parsed = render::RenderOptions::parse (arguments, options); parsed.failed())
    {
        printError (parsed.getErrorMessage());
        std::cerr << "Try '" << programName << " --help' for more information." << std::endl;
        return badCommandLine;
    }

    // Answered before run(), so asking for help builds no processor and touches no file.
    if (options.showHelp)
    {
        std::cout << render::RenderOptions::getUsage (programName) << std::endl;
        return success;
    }

    // The processor lives inside run() and is gone when it returns, before the JUCE initialiser
    // above is destroyed.
    return run (options);
}
