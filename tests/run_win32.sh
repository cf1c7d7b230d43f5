#!/bin/sh
# Runs the Windows test program under Wine. Wine needs a kernel that runs 32-bit
# code itself; where 32-bit programs only run through qemu-user, Wine cannot run
# and the suite is reported as skipped (exit 77), never as passed.
set -eu
dir=$1
if [ -e /proc/sys/fs/binfmt_misc/qemu-i386 ] && grep -q '^enabled' /proc/sys/fs/binfmt_misc/qemu-i386; then
  echo "skipped: this kernel runs 32-bit programs only through qemu-user, under which Wine cannot run;"
  echo "the Windows test program is built at $dir/qvx_tests.exe"
  exit 77
fi
cd "$dir"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec wine ./qvx_tests.exe
