#include "tools/lv2/Lv2Choices.h"

#include "instrument/Parameters.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <utility>
#include <vector>

namespace Lv2Choices
{
namespace
{
    /** How far a listed value may lie from the one it stands for: the framework writes six
        significant digits. */
    constexpr double tolerance = 1.0e-4;

    // The value's position counts from the start of the whole description, not of the statement,
    // so that it can be used for the replacement directly.
    struct ListedEntry
    {
        std::string label;
        double value;
        std::size_t valueStart; // where the value's text starts in the description
        std::size_t valueLength;
    };

    /** The text of a parameter's statement: from "plug:ID" at the start of a line to the full stop
        that ends it. Empty when there is none. */
    std::pair<std::size_t, std::size_t> findStatement (const std::string& ttl, const std::string& id)
    {
        const auto subject = "plug:" + id + "\n";
        // A subject on the very first line has no line feed before it, so that place is tested
        // separately. The line feed at the end of the subject keeps an ID from matching a longer
        // one that starts the same way.
        auto start = ttl.rfind (subject, 0) == 0 ? std::size_t (0) : ttl.find ("\n" + subject);

        if (start == std::string::npos)
            return { std::string::npos, 0 };

        // The search hit is the line feed before the subject; the statement starts one character
        // later.
        if (ttl[start] == '\n')
            ++start;

        // The two failures stay distinct for the caller: a start of npos means no statement, a
        // length of npos means one without an end.
        const auto end = ttl.find (" .\n", start);
        return { start, end == std::string::npos ? std::string::npos : end - start };
    }

    /** The number after a predicate of the statement ("lv2:maximum 3"), or nothing. */
    bool readNumber (const std::string& statement, const char* predicate, double& number)
    {
        std::smatch match;

        // The number counts only when a semicolon follows it. The predicate goes into the pattern
        // as it is, so it must not contain characters special to regular expressions.
        if (! std::regex_search (statement, match,
                                 std::regex (std::string (predicate) + R"([ \t]+([-+0-9.eE]+)[ \t\n]*;)")))
            return false;

        // The pattern also lets through text such as "-" or "1e999", for which stod throws.
        try
        {
            number = std::stod (match[1].str());
            return std::isfinite (number);
        }
        catch (...)
        {
            return false;
        }
    }

    // Returns the entries in the order they are listed, which the caller matches to the choices by
    // index. Labels keep any backslash escapes as written.
    std::vector<ListedEntry> readEntries (const std::string& statement, std::size_t statementStart)
    {
        static const std::regex entry (
            R"re(\[\s*rdfs:label\s+"((?:[^"\\]|\\.)*)"\s*;\s*rdf:value\s+([-+0-9.eE]+)\s*;\s*\])re");
        std::vector<ListedEntry> entries;

        for (auto it = std::sregex_iterator (statement.begin(), statement.end(), entry); it != std::sregex_iterator();
             ++it)
        {
            const auto& match = *it;
            double value = 0.0;

            try
            {
                value = std::stod (match[2].str());
            }
            catch (...)
            {
                // NaN is near to nothing, so an unreadable value fails both comparisons in the
                // caller and ends as an error there.
                value = std::nan ("");
            }

            entries.push_back ({ match[1].str(), value, statementStart + static_cast<std::size_t> (match.position (2)),
                                 static_cast<std::size_t> (match.length (2)) });
        }

        return entries;
    }

    bool near (double a, double b) noexcept
    {
        return std::abs (a - b) <= tolerance;
    }

    std::string numberText (double value)
    {
        // For the error messages: 3.0 becomes "3", 0.5 becomes "0.500000".
        if (value == std::floor (value))
            return std::to_string (static_cast<long long> (value));

        return std::to_string (value);
    }

    /** A place in the description to be written anew. */
    struct Replacement
    {
        std::size_t start, length;
        std::string text;
    };

    /** Checks a choice parameter's statement against the parameter and, where it lists its
        entries at their normalised positions, adds the replacements that give their indices.
        Returns what is wrong, or nothing. */
    std::string checkChoices (const std::string& ttl, const schluerf::Parameters::Info& parameter,
                              std::vector<Replacement>& replacements)
    {
        const auto* info = &parameter;
        const std::string id (info->id);
        const auto [start, length] = findStatement (ttl, id);

        if (start == std::string::npos)
            return "no parameter plug:" + id + " in the description";

        if (length == std::string::npos)
            return "the statement of plug:" + id + " does not end";

        const auto statement = ttl.substr (start, length);
        double minimum = 0.0, maximum = 0.0;

        if (! readNumber (statement, "lv2:minimum", minimum) || ! readNumber (statement, "lv2:maximum", maximum))
            return "plug:" + id + " has no numeric lv2:minimum and lv2:maximum";

        if (! near (minimum, info->range.start) || ! near (maximum, info->range.end))
            return "plug:" + id + " ranges from " + numberText (minimum) + " to " + numberText (maximum) +
                   ", the parameter from " + numberText (info->range.start) + " to " + numberText (info->range.end);

        if (statement.find ("lv2:enumeration") == std::string::npos)
            return "plug:" + id + " is not marked as an enumeration";

        const auto entries = readEntries (statement, start);

        if (static_cast<int> (entries.size()) != info->numChoices)
            return "plug:" + id + " lists " + std::to_string (entries.size()) + " entries, the parameter has " +
                   std::to_string (info->numChoices) + " choices";

        const auto lastIndex = static_cast<double> (info->numChoices - 1);
        bool normalised = true, plain = true;

        for (int i = 0; i < info->numChoices; ++i)
        {
            const auto& entry = entries[static_cast<std::size_t> (i)];

            if (entry.label != info->choices[i].name)
                return "plug:" + id + " lists \"" + entry.label + "\" where the parameter has \"" +
                       info->choices[i].name + "\"";

            // The plain value of a choice is its index (the parameter's range is the indices).
            normalised = normalised && near (entry.value, i / lastIndex);
            plain = plain && near (entry.value, static_cast<double> (i));
        }

        if (plain)
            return {};

        if (! normalised)
            return "plug:" + id + " lists its entries at values that are neither their indices nor their " +
                   "normalised positions";

        for (int i = 0; i < info->numChoices; ++i)
        {
            const auto& entry = entries[static_cast<std::size_t> (i)];
            replacements.push_back ({ entry.valueStart, entry.valueLength, std::to_string (i) });
        }

        return {};
    }
} // namespace

Outcome withPlainChoiceValues (const std::string& ttl)
{
    Outcome outcome{ ttl, {}, 0 };
    std::vector<Replacement> replacements;

    for (const auto* info : schluerf::Parameters::all)
        if (info->isChoice())
            if (auto problem = checkChoices (ttl, *info, replacements); ! problem.empty())
                return { ttl, std::move (problem), 0 };

    // From the back, so that every position still holds when its turn comes.
    std::sort (replacements.begin(), replacements.end(),
               [] (const Replacement& a, const Replacement& b) { return a.start > b.start; });

    for (const auto& replacement : replacements)
    {
        if (outcome.ttl.compare (replacement.start, replacement.length, replacement.text) != 0)
            ++outcome.rewritten;

        outcome.ttl.replace (replacement.start, replacement.length, replacement.text);
    }

    return outcome;
}
} // namespace Lv2Choices
