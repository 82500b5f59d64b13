// libFuzzer target: arbitrary text read as a Scala scale and as a keyboard mapping, and the two
// made into a tuning, as a file dropped on the window or given to the renderer is.
#include "tuning/KeyboardMapping.h"
#include "tuning/ScalaScale.h"
#include "tuning/TuningFromScale.h"
#include "tuning/TuningText.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    const auto utf8 = schluerf::asUtf8 (text);

    const auto scale = schluerf::parseScalaScale (utf8);
    const auto mapping = schluerf::parseKeyboardMapping (utf8);
    if (scale.ok() == ! scale.error.message.empty() || mapping.ok() == ! mapping.error.message.empty())
        std::abort();

    if (scale.ok())
    {
        const auto tuning = schluerf::tuningFromScale (*scale.value, mapping.ok() ? &*mapping.value : nullptr);
        if (tuning.ok())
            for (int key = 0; key < schluerf::Tuning::numKeys; ++key)
                if (! std::isfinite (tuning.value->frequencyOf (key)))
                    std::abort();
    }
    return 0;
}
