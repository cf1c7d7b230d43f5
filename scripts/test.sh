#!/usr/bin/env bash
# Builds both plugins and runs every test on both builds: the Linux suite under
# AddressSanitizer, UBSan and LeakSanitizer, the Windows suite under Wine, the DLL
# checks.
#
# Where the kernel refuses 32-bit programs, the entries that need Wine or a kernel that
# runs 32-bit code (CTest labels "wine" and "linux32_native") go into an emulated PC
# (scripts/guest.sh), all in one start of it, beside the rest, which runs here (the
# 32-bit programs through qemu-user; 64-bit ones such as Chromium natively).
# QVX_GUEST=1 takes that path on a machine that runs 32-bit code natively too
# (qemu-user is registered for the run and removed after it), so the refusing
# machines' path can be tried anywhere.
set -euo pipefail
cd "$(dirname "$0")/.."
binfmt=/proc/sys/fs/binfmt_misc/qemu-i386
registered_before=no
[ -e "$binfmt" ] && registered_before=yes
if [ -n "${QVX_GUEST:-}" ] && [ "$registered_before" = no ]; then
  trap 'if [ -e "$binfmt" ]; then echo -1 > "$binfmt"; fi' EXIT
fi
scripts/setup.sh
scripts/build.sh linux32 win32 kernels64 fuzz

on_display() {  # on_display CMD...: with an X display, Xvfb's if there is none
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a "$@"; fi
}

if ! { [ -e "$binfmt" ] && grep -q '^enabled' "$binfmt"; }; then
  on_display ctest --preset linux32
  exit
fi

# The emulated PC runs the Wine entries, the Linux suite with LeakSanitizer and the
# soak (labels wine and linux32_native), two at a time (each is a program on one thread),
# while this machine runs the rest, the 32-bit programs through qemu-user; then what
# reads the Wine entries' output (label wine_output) runs here. Under qemu-user
# the programs turn LeakSanitizer off (host/sanitizer_options.cpp), and the address
# space qemu-user gives them ends below 3 GiB: AddressSanitizer, told by qemu-user
# that the kernel is a 32-bit one, takes the top GiB for the kernel's and fails on
# memory mapped there.
started=$(date +%s)
guest_log=$(mktemp)
scripts/guest.sh xvfb-run -a sh tests/wine_session.sh build/win32 \
  ctest --preset linux32 -j2 -L '^(wine|linux32_native)$' > "$guest_log" 2>&1 &
guest=$!
host_status=0
QEMU_RESERVED_VA=0xBF000000 on_display ctest --preset linux32 -LE '^(wine|linux32_native|wine_output)$' || host_status=$?
guest_status=0
wait "$guest" || guest_status=$?
echo "---- in the emulated PC ($(( $(date +%s) - started )) s from its start) ----"
cat "$guest_log"
rm -f "$guest_log"
after_status=0
on_display ctest --preset linux32 -L wine_output || after_status=$?
echo "tests: $(( $(date +%s) - started )) s"
[ "$guest_status" -eq 0 ] && [ "$host_status" -eq 0 ] && [ "$after_status" -eq 0 ]
