#!/usr/bin/env bash
# Configures and builds the given presets (default: both plugins and their tests).
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in "${@:-linux32 win32}"; do
  for p in $preset; do
    cmake --preset "$p" >/dev/null
    cmake --build --preset "$p"
  done
done
