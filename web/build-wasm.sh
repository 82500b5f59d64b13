#!/usr/bin/env bash
# Builds the sound engine as a WebAssembly module without JavaScript glue:
#   web/build-wasm.sh OUTDIR [--scalar]
# writes OUTDIR/schluerforgel.wasm. The voice bank runs on Highway's WebAssembly target (four
# float lanes, -msimd128) chosen at compile time; with --scalar on Highway's scalar target, for
# browsers without SIMD and to compare. Uses Debian's emcc; runs under the build lock like every
# build on this machine.
set -euo pipefail

if [[ $# -lt 1 ]]; then
    echo "usage: $0 OUTDIR [--scalar]" >&2
    exit 2
fi

outdir=$1
scalar=0
if [[ ${2:-} == --scalar ]]; then
    scalar=1
elif [[ -n ${2:-} ]]; then
    echo "unknown option: $2" >&2
    exit 2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$outdir"
outdir=$(cd "$outdir" && pwd)

# Debian's emcc runs its JavaScript helpers with the node on the PATH, which must find Debian's
# modules (acorn among them).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# Highway's headers through a folder that holds only them: -I/usr/include would put the host's C
# library in front of emscripten's.
hwy_headers=$(mktemp -d)
trap 'rm -rf "$hwy_headers"' EXIT
hwy_dir=${HWY_INCLUDE_DIR:-/usr/include/hwy}
ln -s "$hwy_dir" "$hwy_headers/hwy"

if [[ $scalar == 1 ]]; then
    # Highway's scalar target alone: one lane, no vector instructions.
    target_flags=(-DHWY_COMPILE_ONLY_SCALAR)
else
    # Only the target the compiler is told about (WASM with -msimd128): chosen at compile time,
    # so no dispatch table and no Highway library are needed.
    target_flags=(-msimd128 -DHWY_COMPILE_ONLY_STATIC)
fi

sources=(
    common/Utf8.cpp
    tuning/KeyboardMapping.cpp
    tuning/ScalaScale.cpp
    tuning/Tuning.cpp
    tuning/TuningFromScale.cpp
    tuning/TuningFromTexts.cpp
    tuning/TuningMessages.cpp
    tuning/TuningText.cpp
    engine/Formants.cpp
    engine/TypeProfile.cpp
    engine/Voice.cpp
    engine/VoiceBank.cpp
    engine/VoiceControl.cpp
)
for file in "$root"/instrument/*.cpp "$root"/synth/*.cpp "$root"/web/engine/*.cpp; do
    [[ -e $file ]] && sources+=("${file#"$root"/}")
done

exports=(
    sf_init sf_midi sf_midi_buffer sf_midi_bytes sf_set_parameter sf_get_parameter sf_render
    sf_parameter_count sf_parameter_id sf_parameter_name sf_parameter_caption sf_parameter_tooltip
    sf_parameter_min sf_parameter_max sf_parameter_interval sf_parameter_skew_centre sf_parameter_default
    sf_parameter_choice_count sf_parameter_choice sf_parameter_choice_tooltip sf_parameter_choice_hint
    sf_parameter_text
    sf_program_count sf_program_name sf_program_value
    sf_drink_count sf_drink_name sf_drink_shape sf_drink_width sf_drink_height sf_drink_colour
    sf_drink_first_note sf_drink_last_note sf_drink_burping_level sf_burp_word
    sf_text_buffer sf_load_tuning sf_tuning_message sf_tuning_name sf_key_frequency sf_active_voices
)
exported=$(printf '"_%s",' "${exports[@]}")
exported="[${exported%,}]"

# Every build on this machine goes through the one lock; a build that runs this script already
# holds it.
lock=(flock /tmp/schluerforgel-build.lock)
[[ -n ${SCHLUERFORGEL_BUILD_LOCK_HELD:-} ]] && lock=()

cd "$root"
"${lock[@]}" \
    emcc -std=c++17 -O3 -fno-exceptions -fno-rtti -ffp-contract=off \
    "${target_flags[@]}" \
    -I"$root" -I"$hwy_headers" \
    --no-entry -sSTANDALONE_WASM -sEXPORTED_FUNCTIONS="$exported" \
    -sINITIAL_MEMORY=33554432 -sALLOW_MEMORY_GROWTH=0 -sTOTAL_STACK=1048576 \
    -sERROR_ON_UNDEFINED_SYMBOLS=1 \
    "${sources[@]}" \
    -o "$outdir/schluerforgel.wasm"

echo "$outdir/schluerforgel.wasm"
