#!/usr/bin/env bash
# Builds everything and starts the standalone instrument.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
exec build/Schluerforgel_artefacts/Release/Standalone/Schluerforgel "$@"
