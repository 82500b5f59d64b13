#!/usr/bin/env bash
# Installs every Debian package the build and the tests need (skipping what is there),
# then configures and builds everything into build/.
#   scripts/setup.sh                  packages, configuration and build
#   scripts/setup.sh --packages-only  only the packages
#   scripts/setup.sh --web-only       only what building and serving the web page needs
set -euo pipefail
cd "$(dirname "$0")/.."

packages_only=false
web_only=false
case "${1:-}" in
    "") ;;
    --packages-only) packages_only=true ;;
    --web-only) web_only=true ;;
    *)
        echo "usage: $0 [--packages-only | --web-only]" >&2
        exit 2
        ;;
esac

# The web page: emscripten compiles the engine (bringing its own clang and linker), with Highway's
# headers; Node serves the page.
web_packages=(emscripten libhwy-dev nodejs)

packages=(
    "${web_packages[@]}"
    build-essential cmake ninja-build pkg-config git
    juce-modules-source lv2-dev libjack-jackd2-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-lato
    xvfb xauth xdotool imagemagick sox
    dpkg-dev lintian desktop-file-utils
    jackd2 jalv lilv-utils sordi ardour
    clang-format clang libclang-rt-14-dev
    chromium
)
"$web_only" && packages=("${web_packages[@]}")

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

# npm installs the browser test's driver. Debian's nodejs comes without it (Debian packages it as
# npm); a Node from elsewhere brings its own, which Debian's npm would clash with.
if ! "$web_only" && ! command -v npm >/dev/null; then
    missing+=(npm)
fi

if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

if "$web_only"; then
    exit 0
fi

# The browser test's driver, puppeteer-core, from npm as the lock file pins it; it drives Debian's
# Chromium and never downloads a browser of its own.
if [ ! -f tests/web/node_modules/.package-lock.json ] ||
    [ tests/web/package-lock.json -nt tests/web/node_modules/.package-lock.json ]; then
    (cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
fi

if "$packages_only"; then
    exit 0
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
