#!/usr/bin/env bash
# Installs every Debian package the build and the tests need (skipping what is there),
# then configures and builds everything into build/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake ninja-build pkg-config git
    juce-modules-source lv2-dev libjack-jackd2-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-lato
    xvfb xauth xdotool imagemagick sox
    dpkg-dev lintian desktop-file-utils
    jackd2 jalv lilv-utils sordi
    clang-format clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
