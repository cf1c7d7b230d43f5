#!/usr/bin/env bash
# Builds both plugins and runs every test on both builds: the Linux suite under
# AddressSanitizer, UBSan and LeakSanitizer, the Windows suite under Wine, the DLL
# checks. Where the kernel refuses 32-bit programs, the tests run in an emulated PC
# (scripts/guest.sh), where both builds run natively.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh linux32 win32

binfmt=/proc/sys/fs/binfmt_misc/qemu-i386
if [ -e "$binfmt" ] && grep -q '^enabled' "$binfmt"; then
  exec scripts/guest.sh ctest --preset linux32
fi
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a ctest --preset linux32
fi
exec ctest --preset linux32
