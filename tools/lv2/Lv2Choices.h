#pragma once

#include <string>

/** The LV2 description of the choice parameters, as hosts should read it.

    The framework describes each parameter of the LV2 plug-in as a patch property of its own range
    (TYP 0 to 3), and the plug-in reads a value a host sends in that range. But it lists a choice
    parameter's entries at their normalised positions (0, 0.333333, 0.666667, 1), so a host that
    offers the listed entries would send "Blubberer" as 0.666667, which the plug-in reads as
    Knurrer. The build step in this folder rewrites the listed values of every choice parameter
    of the parameter table to the values the plug-in reads for them: the indices of the choices. */
namespace Lv2Choices
{
/** What became of a description. */
struct Outcome
{
    std::string ttl;   // the description with the choices at the plug-in's values; the input when unchanged
    std::string error; // why the description was not understood; empty when it was
    int rewritten = 0; // how many listed values were changed

    bool ok() const noexcept { return error.empty(); }
};

/** The description (the text of dsp.ttl) with every choice parameter's listed entries at the
    values the plug-in reads for them. A description whose choices already stand at those values
    comes back unchanged. Anything that does not look as the framework writes it (a choice
    parameter missing, its range or the names of its entries not those of the parameter table,
    the entries at values that are neither normalised positions nor the plug-in's values) is an
    error, so that a change in the framework's output cannot pass unnoticed. */
Outcome withPlainChoiceValues (const std::string& ttl);
} // namespace Lv2Choices
