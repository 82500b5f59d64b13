// Prints the instrument's parameter table as a host's controls should offer it, for the scripts
// that compare it with what real hosts show:
//
//   schluerforgel-parameter-table
//
// One tab-separated line per parameter and per choice:
//
//   parameter ID NAME MINIMUM DEFAULT MAXIMUM DEFAULT-NORMALISED TEXT-MINIMUM TEXT-DEFAULT TEXT-MAXIMUM
//   choice ID INDEX NAME
//
// values in the parameter's own units; the texts are what the instrument's window shows (and a
// VST3 host, which asks the plug-in) for those values.

#include "processor/ParameterLayout.h"

#include <iostream>

int main()
{
    for (const auto* info : schluerf::Parameters::all)
    {
        const auto range = processor::ParameterLayout::rangeOf (*info);
        std::cout << "parameter\t" << info->id << "\t" << info->name << "\t" << info->range.start << "\t"
                  << info->defaultValue << "\t" << info->range.end << "\t" << range.convertTo0to1 (info->defaultValue)
                  << "\t" << info->toText (info->range.start) << "\t" << info->toText (info->defaultValue) << "\t"
                  << info->toText (info->range.end) << "\n";

        for (int i = 0; i < info->numChoices; ++i)
            std::cout << "choice\t" << info->id << "\t" << i << "\t" << info->choices[i].name << "\n";
    }

    return 0;
}
