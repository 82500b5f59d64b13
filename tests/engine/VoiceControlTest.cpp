#include <gtest/gtest.h>

#include "Voice.h"

TEST (VoiceControl, Placeholder)
{
    schluerf::Voice voice;
    EXPECT_FALSE (voice.active);
}
