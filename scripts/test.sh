#!/usr/bin/env bash
# Builds both plugins and runs every test on both builds: the Linux suite under
# AddressSanitizer, UBSan and LeakSanitizer, the Windows suite under Wine, the DLL
# checks.
#
# Where the kernel refuses 32-bit programs, they run through qemu-user here, and
# only the entries that need Wine (CTest label "wine") go into an emulated PC
# (scripts/guest.sh), all in one start of it, beside the rest; 64-bit programs such
# as Chromium stay outside. QVX_GUEST=1 takes that path on a machine that runs 32-bit code
# natively too (qemu-user is registered for the run and removed after it), so the
# refusing machines' path can be tried anywhere.
set -euo pipefail
cd "$(dirname "$0")/.."
binfmt=/proc/sys/fs/binfmt_misc/qemu-i386
registered_before=no
[ -e "$binfmt" ] && registered_before=yes
if [ -n "${QVX_GUEST:-}" ] && [ "$registered_before" = no ]; then
  trap 'if [ -e "$binfmt" ]; then echo -1 > "$binfmt"; fi' EXIT
fi
scripts/setup.sh
scripts/build.sh linux32 win32 kernels64

on_display() {  # on_display CMD...: with an X display, Xvfb's if there is none
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a "$@"; fi
}

if ! { [ -e "$binfmt" ] && grep -q '^enabled' "$binfmt"; }; then
  on_display ctest --preset linux32
  exit
fi

# The emulated PC runs the Wine entries (each a program on one thread) while this
# machine runs the rest on its other core; then what reads the Wine entries' output
# (label wine_output) runs here.
started=$(date +%s)
guest_log=$(mktemp)
scripts/guest.sh sh tests/wine_session.sh build/win32 ctest --preset linux32 -L '^wine$' > "$guest_log" 2>&1 &
guest=$!
host_status=0
on_display ctest --preset linux32 -LE wine || host_status=$?
guest_status=0
wait "$guest" || guest_status=$?
echo "---- the Wine entries, in the emulated PC ($(( $(date +%s) - started )) s from its start) ----"
cat "$guest_log"
rm -f "$guest_log"
after_status=0
on_display ctest --preset linux32 -L wine_output || after_status=$?
[ "$guest_status" -eq 0 ] && [ "$host_status" -eq 0 ] && [ "$after_status" -eq 0 ]
