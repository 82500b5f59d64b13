// The LV2 description's choice parameters, put at the values the plug-in reads: the rewrite of
// the framework's dsp.ttl, on descriptions shaped as the framework writes them and on ones it
// must refuse.

#include "tools/lv2/Lv2Choices.h"

#include "instrument/Parameters.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
/** One listed entry, written as the framework writes it. */
std::string entry (const std::string& label, const std::string& value, bool first)
{
    // Turtle separates the objects of a list by commas, so each entry but the first brings its own
    // in front.
    return std::string (first ? "" : ", ") + "[\n\t\trdfs:label \"" + label + "\" ;\n\t\trdf:value " + value +
           " ;\n\t]";
}

/** A choice parameter's statement as the framework writes it, with the given entries. */
std::string choiceStatement (const std::string& id, const std::string& label, const std::string& maximum,
                             const std::vector<std::pair<std::string, std::string>>& entries)
{
    // The tests compare whole descriptions as text, so spacing counts down to the tab after the
    // maximum.
    std::string text = "plug:" + id + "\n\ta lv2:Parameter ;\n\trdfs:label \"" + label +
                       "\" ;\n\trdfs:range atom:Float ;\n\tlv2:default 0 ;\n\tlv2:minimum 0 ;\n\tlv2:maximum " +
                       maximum + "\t ;\n\tlv2:portProperty lv2:enumeration ;\n\tlv2:scalePoint ";

    for (std::size_t i = 0; i < entries.size(); ++i)
        text += entry (entries[i].first, entries[i].second, i == 0);

    return text + " .\n\n";
}

const std::string header = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                           "@prefix plug:  <https://www.tavik-soft.de/plugins/schluerforgel:> .\n\n";

// A parameter without listed entries. It stands after the choices in both input and expected text,
// so a rewrite that reached too far would show here.
const std::string knob = "plug:gain\n\ta lv2:Parameter ;\n\trdfs:label \"Lautst\xc3\xa4rke\" ;\n\trdfs:range "
                         "atom:Float ;\n\tlv2:default 0 ;\n\tlv2:minimum -24 ;\n\tlv2:maximum 6 .\n\n";

using Entries = std::vector<std::pair<std::string, std::string>>;

// Places i / 3 with six significant digits, which is why 2 / 3 ends in a 7.
const Entries typeNormalised = {
    { "Bierbass", "0" }, { "Knurrer", "0.333333" }, { "Blubberer", "0.666667" }, { "Hickser", "1" }
};
const Entries typePlain = { { "Bierbass", "0" }, { "Knurrer", "1" }, { "Blubberer", "2" }, { "Hickser", "3" } };
// With two choices the normalised place and the index are the same, 0 and 1, so this parameter
// adds nothing to the rewritten count.
const Entries modeEntries = { { "Halten", "0" }, { "Einmalig", "1" } };

// Builds the input and the expected result alike; between them only the values given for the type
// entries differ.
std::string description (const Entries& typeEntries, const std::string& typeMaximum = "3",
                         const Entries& mode = modeEntries)
{
    return header + choiceStatement ("type", "Typ", typeMaximum, typeEntries) +
           choiceStatement ("mode", "Spiel", "1", mode) + knob;
}
} // namespace

TEST (Lv2Choices, TheFrameworksNormalisedEntriesBecomeTheValuesThePluginReads)
{
    const auto outcome = Lv2Choices::withPlainChoiceValues (description (typeNormalised));

    ASSERT_TRUE (outcome.ok()) << outcome.error;
    EXPECT_EQ (outcome.ttl, description (typePlain));
    EXPECT_EQ (outcome.rewritten, 3); // all but Bierbass, whose place 0 is its index too
}

TEST (Lv2Choices, EveryChoiceOfTheTableIsListedAtItsIndex)
{
    // Whatever the table holds: each choice parameter's entries, normalised, come out as indices.
    std::string normalised = header, plain = header;

    for (const auto* info : schluerf::Parameters::all)
    {
        if (! info->isChoice())
            continue;

        Entries from, to;
        for (int i = 0; i < info->numChoices; ++i)
        {
            std::ostringstream position;
            // A stream's default six digits print 1 / 3 as 0.333333, the form used in
            // typeNormalised. The divisor is the last index, so a choice needs at least two
            // entries.
            position << static_cast<float> (i) / static_cast<float> (info->numChoices - 1);
            from.push_back ({ info->choices[i].name, position.str() });
            to.push_back ({ info->choices[i].name, std::to_string (i) });
        }

        std::ostringstream maximum;
        // Goes through a stream because that prints 3.0 as "3", where std::to_string would give
        // "3.000000".
        maximum << info->range.end;
        normalised += choiceStatement (info->id, info->name, maximum.str(), from);
        plain += choiceStatement (info->id, info->name, maximum.str(), to);
    }

    const auto outcome = Lv2Choices::withPlainChoiceValues (normalised);
    ASSERT_TRUE (outcome.ok()) << outcome.error;
    EXPECT_EQ (outcome.ttl, plain);
}

TEST (Lv2Choices, ADescriptionAlreadyAtThePluginsValuesStaysAsItIs)
{
    // Index values are accepted as input too, so a second run over a finished description changes
    // nothing.
    const auto text = description (typePlain);
    const auto outcome = Lv2Choices::withPlainChoiceValues (text);

    ASSERT_TRUE (outcome.ok()) << outcome.error;
    EXPECT_EQ (outcome.ttl, text);
    EXPECT_EQ (outcome.rewritten, 0);
}

TEST (Lv2Choices, ADescriptionOfAnotherShapeIsRefusedAndLeftAlone)
{
    struct Case
    {
        const char* what;
        std::string ttl;
        const char* errorNames; // a word the error must name
    };

    // Drops Hickser, and the three left keep their old places 0, 0.333333 and 0.666667.
    const Entries threeTypes (typeNormalised.begin(), typeNormalised.end() - 1);
    Entries renamed = typeNormalised;
    // Only the label changes; the place 0.666667 is still right, so the refusal must come from the
    // name.
    renamed[2].first = "Gluckser";
    // Steps of i / 4 fit neither i / 3 nor i. Bierbass at 0 suits both, so Knurrer at 0.25 is the
    // first entry out of place.
    const Entries quarters = {
        { "Bierbass", "0" }, { "Knurrer", "0.25" }, { "Blubberer", "0.5" }, { "Hickser", "0.75" }
    };
    auto notEnumerated = description (typeNormalised);
    // find() gives the first match, which lies in the type's statement, so mode keeps its
    // enumeration line. The text must match choiceStatement to the last tab: if it is not found,
    // replace() throws std::out_of_range.
    notEnumerated.replace (notEnumerated.find ("lv2:portProperty lv2:enumeration ;\n\t"),
                           std::string ("lv2:portProperty lv2:enumeration ;\n\t").size(), "");

    // The last description has no mode either, yet the error expected is the one about the type's
    // range.
    const Case cases[] = {
        { "no type at all", header + choiceStatement ("mode", "Spiel", "1", modeEntries) + knob, "plug:type" },
        { "no mode at all", header + choiceStatement ("type", "Typ", "3", typeNormalised) + knob, "plug:mode" },
        { "a type too few", description (threeTypes), "3 entries" },
        { "a renamed type", description (renamed), "Gluckser" },
        { "another range", description (typeNormalised, "4"), "to 4" },
        { "entries at other places", description (quarters), "neither" },
        { "no longer an enumeration", notEnumerated, "enumeration" },
        { "no range", header + "plug:type\n\ta lv2:Parameter ;\n\trdfs:label \"Typ\" .\n\n", "lv2:minimum" },
    };

    for (const auto& c : cases)
    {
        const auto outcome = Lv2Choices::withPlainChoiceValues (c.ttl);
        EXPECT_FALSE (outcome.ok()) << c.what;
        EXPECT_NE (outcome.error.find (c.errorNames), std::string::npos) << c.what << ": " << outcome.error;
        // A refusal returns the input untouched. In the case without a mode the type's entries are
        // in order and could have been rewritten, but no half-changed text may come back.
        EXPECT_EQ (outcome.ttl, c.ttl) << c.what;
        EXPECT_EQ (outcome.rewritten, 0) << c.what;
    }
}
