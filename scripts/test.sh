#!/usr/bin/env bash
# Builds both plugins and runs every test on both builds: the Linux suite under
# AddressSanitizer and UBSan, the Windows suite under Wine, the DLL checks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh linux32 win32

export WINEPREFIX="${WINEPREFIX:-$PWD/build/wineprefix}"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a ctest --preset linux32
fi
exec ctest --preset linux32
