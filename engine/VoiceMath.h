#pragma once

// The voice's per-sample math for the scalar voice: the formulas themselves are in VoiceMath-inl.h.

#include "engine/Bubble.h"
#include "engine/ScalarOps.h"
#include "engine/VoiceControl.h"

namespace schluerf
{
namespace voicemath
{
#include "engine/VoiceMath-inl.h"
} // namespace voicemath
} // namespace schluerf
