/*
 * Turns the command line into a RenderOptions and builds the help text. RenderOptions::parse
 * resets the result, then hands each argument to readArgument, which stores a flag, converts a
 * value through one of the small parse functions, or collects a file name. ArgumentReader holds
 * the position in the list and the value split off an option, so next(), takeValue() and
 * hasInlineValue() depend on the order in which they are called. The first failure ends the
 * reading with its message. Rules about combinations wait for checkTogether, which runs last and
 * alone fills in the MIDI and WAV files.
 */
#include "tools/render/RenderOptions.h"

#include "instrument/FactorySounds.h"
#include "instrument/PlainText.h"
#include "processor/OwnSounds.h"
#include "processor/SchluerforgelProcessor.h"
#include "processor/SoundLibrary.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace render
{

namespace
{
    // Each limit here serves both the test and the message of its parse function, so the two stay
    // in step. The limits themselves are accepted values.
    constexpr double minSampleRate = 8000.0;
    constexpr double maxSampleRate = 768000.0;
    constexpr int maxBlockSize = 65536;
    // Bounds only what --tail accepts. Renderer still cuts the sum of last event and tail to the
    // longest render.
    constexpr double maxTailSeconds = 3600.0;

    /** The whole text as a finite number, or nothing. */
    std::optional<double> parseNumber (const juce::String& text)
    {
        // The text is kept in a named string so that its characters still exist while rest, a
        // view, is in use.
        const auto utf8 = text.toStdString();
        std::string_view rest;
        const auto value = schluerf::PlainText::readLeadingNumber (utf8, rest);
        // Anything left after the number spoils it: "48000x" leaves "x" and gives nothing, rather
        // than 48000.
        return rest.empty() ? value : std::nullopt;
    }

    // An absolute path comes back unchanged, because getChildFile only joins relative ones to the
    // directory.
    juce::File fileFromArgument (const juce::String& argument)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
    }

    /** Walks through the arguments; options that take a value accept "--option value" and "--option=value". */
    class ArgumentReader
    {
    public:
        explicit ArgumentReader (const juce::StringArray& argumentsToRead)
            : arguments (argumentsToRead)
        {
        }

        bool atEnd() const noexcept { return index >= arguments.size(); }

        /** The next argument; an option written as "--name=value" is split and its value kept for takeValue(). */
        juce::String next()
        {
            // This is a copy, so cutting it below leaves the caller's list as it was. Callers
            // check atEnd() first.
            auto argument = arguments[index++];
            // A value belongs to the argument it was written with; one left over from the previous
            // argument must not reach this one.
            pendingValue.reset();

            // Only the first "=" splits, so "--set=length=4" becomes "--set" with the value
            // "length=4". Short options are not split: "-r=44100" stays whole and is refused as
            // unknown.
            if (argument.startsWith ("--") && argument.containsChar ('='))
            {
                pendingValue = argument.fromFirstOccurrenceOf ("=", false, false);
                argument = argument.upToFirstOccurrenceOf ("=", false, false);
            }

            return argument;
        }

        // Once an option has been handled, true means that its "=value" was not taken, which
        // readArgument reports as an error.
        bool hasInlineValue() const noexcept { return pendingValue.has_value(); }

        // Prefers the value written after "=", and otherwise consumes the next argument whole,
        // even if it starts with a dash: "--tail -1" hands "-1" to parseTail, which refuses it.
        juce::Result takeValue (const juce::String& option, juce::String& value)
        {
            // Asks whether a value is present, not whether it has text. "--scl=" therefore yields
            // an empty value instead of swallowing the argument after it.
            if (pendingValue.has_value())
            {
                value = *pendingValue;
                // Marks the value as used; otherwise readArgument would go on to complain that the
                // option takes none.
                pendingValue.reset();
                return juce::Result::ok();
            }

            if (atEnd())
                return juce::Result::fail ("option " + option + " needs a value");

            value = arguments[index++];
            return juce::Result::ok();
        }

    private:
        // Only a reference, so the list must outlive the reader.
        const juce::StringArray& arguments;
        int index = 0;
        std::optional<juce::String> pendingValue;
    };

    // Like the other number parsers, writes its target only once the text has passed the test.
    // Fractional rates are allowed.
    juce::Result parseSampleRate (const juce::String& text, double& sampleRate)
    {
        const auto value = parseNumber (text);

        // The has_value() test has to come first, since it guards the dereferences after it.
        if (! value.has_value() || *value < minSampleRate || *value > maxSampleRate)
            return juce::Result::fail ("the sample rate must be a number from " + juce::String (minSampleRate, 0) +
                                       " to " + juce::String (maxSampleRate, 0) + " Hz, not '" + text + "'");

        sampleRate = *value;
        return juce::Result::ok();
    }

    juce::Result parseBlockSize (const juce::String& text, int& blockSize)
    {
        const auto value = parseNumber (text);

        // Comparing with the floor refuses fractions such as 512.5. The range test also ensures
        // that the cast to int below cannot overflow.
        if (! value.has_value() || *value < 1.0 || *value > maxBlockSize || std::floor (*value) != *value)
            return juce::Result::fail ("the block size must be a whole number from 1 to " +
                                       juce::String (maxBlockSize) + ", not '" + text + "'");

        blockSize = (int) *value;
        return juce::Result::ok();
    }

    juce::Result parseBitDepth (const juce::String& text, int& bitDepth)
    {
        const auto value = parseNumber (text);

        // Exact comparison works because these three numbers have exact double forms. "24.0"
        // passes, while "24.5" and "8" are refused.
        if (! value.has_value() || (*value != 16.0 && *value != 24.0 && *value != 32.0))
            return juce::Result::fail ("the bit depth must be 16, 24 or 32 (float), not '" + text + "'");

        bitDepth = (int) *value;
        return juce::Result::ok();
    }

    // A tail of 0 is valid and differs from no tail at all: it sets the optional, so Renderer
    // stops at the last event instead of waiting for silence.
    juce::Result parseTail (const juce::String& text, std::optional<double>& tailSeconds)
    {
        const auto value = parseNumber (text);

        if (! value.has_value() || *value < 0.0 || *value > maxTailSeconds)
            return juce::Result::fail ("the tail must be a number of seconds from 0 to " +
                                       juce::String (maxTailSeconds, 0) + ", not '" + text + "'");

        tailSeconds = *value;
        return juce::Result::ok();
    }

    juce::Result parseMaxLength (const juce::String& text, double& maxLengthSeconds)
    {
        const auto value = parseNumber (text);

        // Zero is refused here, unlike for the tail, because it would leave nothing to render.
        if (! value.has_value() || *value <= 0.0 || *value > RenderOptions::largestMaxLengthSeconds)
            return juce::Result::fail ("the longest render must be a number of seconds above 0 and at most " +
                                       juce::String (RenderOptions::largestMaxLengthSeconds, 0) + ", not '" + text +
                                       "'");

        maxLengthSeconds = *value;
        return juce::Result::ok();
    }

    juce::Result parseSetting (const juce::String& text, std::vector<RenderOptions::ParameterSetting>& settings)
    {
        // Splits at the first "=", so a value may contain further ones: "a=b=c" gives the ID "a"
        // and the value "b=c". Spaces around either part are dropped.
        const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = text.fromFirstOccurrenceOf ("=", false, false).trim();

        if (! text.containsChar ('=') || id.isEmpty() || value.isEmpty())
            return juce::Result::fail ("--set expects ID=VALUE, e.g. --set length=4, not '" + text + "'");

        // The value stays text, and neither the ID nor the value is compared with the instrument's
        // parameters here. Repeated IDs are all kept, in the order given.
        settings.push_back ({ id, value });
        return juce::Result::ok();
    }

    /** The names --sound takes: the factory sounds in the order of the programs, then the musician's
    own sounds that can be loaded. */
    juce::StringArray soundNames()
    {
        juce::StringArray names;

        for (int program = 0; program < schluerf::FactorySounds::getNumPrograms(); ++program)
            names.add (processor::SoundLibrary::getProgramName (program));

        // Entries not marked usable are left out, so the message in parseSound does not offer
        // them.
        for (const auto& entry : processor::OwnSounds (processor::SchluerforgelProcessor::stateType).list())
            if (entry.usable)
                names.add (entry.name);

        return names;
    }

    /** A factory sound by its name, letter case aside; failing that, one of the musician's own. */
    juce::Result parseSound (const juce::String& text, std::optional<int>& soundProgram, juce::String& ownSound)
    {
        // The factory sounds are searched first, so a musician's sound with the same name as one
        // of them is not reached by this option.
        soundProgram = processor::SoundLibrary::findProgram (text.trim());
        // Clearing the name keeps at most one of the two outputs set when --sound is repeated: a
        // factory sound given last replaces an own sound given before it.
        ownSound.clear();

        if (! soundProgram.has_value())
        {
            if (! processor::OwnSounds (processor::SchluerforgelProcessor::stateType).exists (text.trim()))
                return juce::Result::fail ("unknown sound '" + text +
                                           "'; the sounds are: " + soundNames().joinIntoString (", "));
            // Stored trimmed, exactly as it was looked up.
            ownSound = text.trim();
        }

        return juce::Result::ok();
    }

    /** A file named after an option, such as --scl FILE. */
    juce::Result parseFile (const juce::String& option, const juce::String& text, juce::File& file)
    {
        // An empty name would otherwise resolve to the working directory itself.
        if (text.isEmpty())
            return juce::Result::fail (option + " needs a file name");

        file = fileFromArgument (text);
        return juce::Result::ok();
    }

    /** One argument: an option, with its value when it takes one, or else one of the two files. */
    juce::Result readArgument (const juce::String& argument, ArgumentReader& reader, RenderOptions& result,
                               juce::StringArray& positional, bool& onlyPositionalFollow)
    {
        auto status = juce::Result::ok();

        // Fetches the option's value and parses it only if there was one. Either failure lands in
        // status, which the end of the function returns.
        const auto withValue = [&] (auto&& parseValue)
        {
            juce::String value;
            status = reader.takeValue (argument, value);

            if (status.wasOk())
                status = parseValue (value);
        };

        // The order of the last tests matters: "--" has to be matched before the test for a
        // leading dash, which would refuse it. A lone "-" is too short for that test and counts as
        // a file. --help does not stop the reading, so a bad argument after it still fails.
        if (argument == "--help" || argument == "-h")
            result.showHelp = true;
        else if (argument == "--list-params")
            result.listParameters = true;
        else if (argument == "--list-sounds")
            result.listSounds = true;
        else if (argument == "--mpe")
            result.forceMpe = true;
        else if (argument == "--sample-rate" || argument == "-r")
            withValue ([&] (const juce::String& v) { return parseSampleRate (v, result.sampleRate); });
        else if (argument == "--block-size" || argument == "-b")
            withValue ([&] (const juce::String& v) { return parseBlockSize (v, result.blockSize); });
        else if (argument == "--bit-depth" || argument == "-d")
            withValue ([&] (const juce::String& v) { return parseBitDepth (v, result.bitDepth); });
        else if (argument == "--tail" || argument == "-t")
            withValue ([&] (const juce::String& v) { return parseTail (v, result.tailSeconds); });
        else if (argument == "--max-length")
            withValue ([&] (const juce::String& v) { return parseMaxLength (v, result.maxLengthSeconds); });
        else if (argument == "--set" || argument == "-s")
            withValue ([&] (const juce::String& v) { return parseSetting (v, result.settings); });
        else if (argument == "--state")
            withValue ([&] (const juce::String& v) { return parseFile (argument, v, result.stateFile); });
        else if (argument == "--scl")
            withValue ([&] (const juce::String& v) { return parseFile (argument, v, result.scaleFile); });
        else if (argument == "--kbm")
            withValue ([&] (const juce::String& v) { return parseFile (argument, v, result.mappingFile); });
        else if (argument == "--sound")
            withValue ([&] (const juce::String& v) { return parseSound (v, result.soundProgram, result.ownSound); });
        else if (argument == "--")
            onlyPositionalFollow = true;
        else if (argument.startsWith ("-") && argument.length() > 1)
            status = juce::Result::fail ("unknown option " + argument);
        else
            positional.add (argument);

        // Options with a value have taken it by now, so one still pending was given to something
        // that takes none, as in "--mpe=1". Testing status first keeps an earlier message, such as
        // that for an unknown option.
        if (status.wasOk() && reader.hasInlineValue())
            status = juce::Result::fail ("option " + argument + " takes no value");

        return status;
    }

    /** What the options and the files say together, once all are read. */
    juce::Result checkTogether (const juce::StringArray& positional, RenderOptions& result)
    {
        // Help needs no files, so "--help" alone must not fail for missing ones.
        if (result.showHelp)
            return juce::Result::ok();

        // Both set every parameter: the one given last would silently undo the other.
        if ((result.soundProgram.has_value() || result.ownSound.isNotEmpty()) && result.stateFile != juce::File())
            return juce::Result::fail ("--sound and --state both set the whole sound; give one of them");

        if (positional.size() > 2)
            return juce::Result::fail ("too many arguments: expected an input MIDI file and an output WAV file");

        // A single file is an error even with a --list option, because it cannot be a complete
        // render request.
        if (positional.size() == 1)
            return juce::Result::fail ("missing the output WAV file after " + positional[0]);

        // Listing works without files; two files given along with it are still stored below, so
        // wantsRender() is then true.
        if (positional.isEmpty() && ! result.listParameters && ! result.listSounds)
            return juce::Result::fail ("missing the input MIDI file and the output WAV file");

        // Both files are set together or not at all, so after a successful parse wantsRender()
        // implies that each has a name.
        if (positional.size() == 2)
        {
            result.midiFile = fileFromArgument (positional[0]);
            result.outputFile = fileFromArgument (positional[1]);
        }

        return juce::Result::ok();
    }
} // namespace

// On failure the result may be partly filled, so callers should use it only when the returned
// status is ok.
juce::Result RenderOptions::parse (const juce::StringArray& arguments, RenderOptions& result)
{
    // Starts from the defaults, so that nothing from an earlier parse into the same object
    // survives.
    result = RenderOptions();
    ArgumentReader reader (arguments);
    juce::StringArray positional;
    bool onlyPositionalFollow = false;

    while (! reader.atEnd())
    {
        if (onlyPositionalFollow)
        {
            positional.add (reader.next());
            continue;
        }

        // Reading the value of an option may move the reader on by one more argument inside
        // readArgument.
        const auto argument = reader.next();
        const auto status = readArgument (argument, reader, result, positional, onlyPositionalFollow);

        if (status.failed())
            return status;
    }

    // Checked only now because options may come in any order: --state before --sound must fail
    // just as the reverse does.
    return checkTogether (positional, result);
}

// The defaults and limits in this text are typed by hand. A change to the initial values in
// RenderOptions, to its length limits, or to the silence level and automatic tail in Renderer
// needs the same change here.
juce::String RenderOptions::getUsage (const juce::String& programName)
{
    juce::StringArray lines;
    lines.add ("Usage: " + programName + " [options] INPUT.mid OUTPUT.wav");
    lines.add ("       " + programName +
               " [--sound NAME | --state FILE] [--scl FILE] [--kbm FILE] [--mpe] [--set ID=VALUE ...] --list-params");
    lines.add ("       " + programName + " --list-sounds");
    lines.add ("");
    lines.add ("Plays every track of a MIDI file through the Schluerforgel instrument and writes the sound");
    lines.add ("to a stereo WAV file.");
    lines.add ("");
    lines.add ("Options:");
    lines.add ("  -r, --sample-rate HZ     sample rate of the output (default 48000)");
    lines.add ("  -b, --block-size N       samples per processing block (default 512)");
    lines.add ("  -d, --bit-depth BITS     16, 24 or 32 (32-bit float); default 24");
    lines.add ("  -s, --set ID=VALUE       sets a parameter, by plain value (length=4, type=1) or by the");
    lines.add ("                           text the instrument shows (type=Knurrer, length=endlos,");
    lines.add ("                           pressure=\"80 %\", release=\"500 ms\"); may be repeated");
    lines.add ("      --sound NAME         starts from one of the instrument's factory sounds (letter case");
    lines.add ("                           aside) or, failing that, one of your own sounds (in");
    lines.add ("                           $XDG_DATA_HOME/schluerforgel/sounds); applied before --set");
    lines.add ("      --state FILE         starts from a saved state, as the standalone application's");
    lines.add ("                           \"Save current state...\" writes it; applied before --set");
    lines.add ("      --scl FILE           tunes the keys by a Scala scale (.scl); without --kbm, key 60 plays");
    lines.add ("                           the scale's first degree at middle C's pitch, 261.63 Hz");
    lines.add ("      --kbm FILE           lays the scale out on the keys by a Scala keyboard mapping (.kbm);");
    lines.add ("                           without --scl, the mapping lays out twelve equal steps");
    lines.add ("      --mpe                plays the file as MPE (MIDI Polyphonic Expression) even if it");
    lines.add ("                           sends no MPE configuration message: channel 1 is the master");
    lines.add ("                           channel, 2 to 16 carry one note each with its own bend (48");
    lines.add ("                           semitones), pressure and controller 74; a file that configures");
    lines.add ("                           its zones plays as MPE without it");
    lines.add ("  -t, --tail SECONDS       length of the render after the last MIDI event (default: until");
    lines.add ("                           every note has ended and the sound is below -90 dBFS, at most 10 s)");
    lines.add ("      --max-length SECONDS the longest render, tail included (default: 3600, at most 86400);");
    lines.add ("                           a file whose events lie further away is refused");
    lines.add ("      --list-params        prints every parameter with its ID, range, default and current value;");
    lines.add ("                           with INPUT and OUTPUT given it renders as well");
    lines.add ("      --list-sounds        prints the names --sound takes, one per line: Standard (the defaults)");
    lines.add ("                           and the factory sounds, in the order hosts list them as programs,");
    lines.add ("                           then your own sounds, marked \"(eigener Klang)\"");
    lines.add ("  -h, --help               prints this help");
    lines.add ("");
    lines.add ("Example:");
    lines.add ("  " + programName + " --set type=Knurrer --set length=4 examples/melody.mid melody.wav");
    // Asking the library for a name keeps the example valid when the factory sounds are renamed.
    const auto sound = processor::SoundLibrary::getProgramName (1);
    lines.add ("  " + programName + " --sound " + sound + " examples/melody.mid " + sound.toLowerCase() + ".wav");
    // There is no line break after the last line.
    return lines.joinIntoString ("\n");
}
} // namespace render
