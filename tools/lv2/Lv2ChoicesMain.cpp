// Writes the values the plug-in reads into the choice parameters of the LV2 bundle's description:
//
//   schluerforgel-lv2-choices DSP.TTL
//
// The build runs it on the bundle's dsp.ttl right after the framework wrote it. Exits with 1 when
// the description is not as the framework writes it (nothing is changed then), 2 when the file
// cannot be read or written.

#include "tools/lv2/Lv2Choices.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: schluerforgel-lv2-choices DSP.TTL\n";
        return 2;
    }

    const std::string path (argv[1]);
    std::ifstream in (path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();

    if (! in.good() && ! in.eof())
    {
        std::cerr << "schluerforgel-lv2-choices: cannot read " << path << "\n";
        return 2;
    }

    const auto outcome = Lv2Choices::withPlainChoiceValues (text.str());

    if (! outcome.ok())
    {
        std::cerr << "schluerforgel-lv2-choices: " << path << ": " << outcome.error
                  << "\n  (the framework's LV2 description changed: see tools/lv2/Lv2Choices.h)\n";
        return 1;
    }

    if (outcome.rewritten == 0)
        return 0;

    // Written beside the file and moved over it, so that a failed write leaves the old one.
    const auto temporary = path + ".choices";
    {
        std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
        out << outcome.ttl;

        if (! out.good())
        {
            std::cerr << "schluerforgel-lv2-choices: cannot write " << temporary << "\n";
            return 2;
        }
    }

    if (std::rename (temporary.c_str(), path.c_str()) != 0)
    {
        std::cerr << "schluerforgel-lv2-choices: cannot replace " << path << "\n";
        return 2;
    }

    std::cout << "schluerforgel-lv2-choices: " << outcome.rewritten
              << " listed choices set to the values the plug-in reads\n";
    return 0;
}
