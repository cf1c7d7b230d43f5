#!/bin/sh
# run_win32.sh WIN32_BUILD_DIR [--program NAME.exe] [--screen-depth BITS] [TEST ARGS...]
# Runs the Windows test program (or another program of the build, such as
# qvx_fuzz.exe) under Wine, from the given win32 build folder, on the current X
# display or, with --screen-depth, on an Xvfb screen of that depth (8, 16...) of its own.
# Where this kernel runs 32-bit programs only through qemu-user, Wine cannot run
# here, so the suite runs in an emulated PC instead (scripts/guest.sh).
set -eu
dir=$(cd "$1" && pwd)
shift
program=qvx_tests.exe
if [ "${1:-}" = --program ]; then program=$2; shift 2; fi
screen=""
depth=""
if [ "${1:-}" = --screen-depth ]; then depth=$2; screen="-screen 0 640x480x$2"; shift 2; fi
binfmt=/proc/sys/fs/binfmt_misc/qemu-i386
if [ -e "$binfmt" ] && grep -q '^enabled' "$binfmt"; then
  exec "$(dirname "$0")/../scripts/guest.sh" env QVX_KERNELS="${QVX_KERNELS:-}" sh "$(cd "$(dirname "$0")" && pwd)/run_win32.sh" "$dir" --program "$program" ${depth:+--screen-depth "$depth"} "$@"
fi

# The programs run from a local copy: Wine loads images with reads that the
# emulated PC's shared root (9p) does not serve faithfully, and the prefix lives
# there too, for the same reason.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$dir"/*.exe "$dir"/*.dll "$work/"
# The QuickDraw import's tests find their stand-in QuickTime beside the program.
if [ -d "$dir/standin" ]; then cp -r "$dir/standin" "$work/"; fi
# The picture decoder's tests find the other encoders' pictures there too.
if [ -d "$dir/pict_fixtures" ]; then cp -r "$dir/pict_fixtures" "$work/"; fi
# The JPEG tests read their streams from beside it too.
if [ -d "$dir/jpeg-fixtures" ]; then cp -r "$dir/jpeg-fixtures" "$work/"; fi
here=$(cd "$(dirname "$0")" && pwd)
cd "$work"
. "$here/wine_env.sh"
# Wine's server and desktop are bound to one display: a run on a screen of its own
# takes a copy of the prefix for that depth, with a server of its own, which ends
# with the run.
# The copy is made while no other run holds the prefix, which may be in the
# middle of making it, and under another name until it is whole.
if [ -n "$screen" ]; then
  if [ -d "$WINEPREFIX" ] && [ ! -d "$WINEPREFIX-${depth}bit" ]; then
    wine_prefix_hold
    if [ ! -d "$WINEPREFIX-${depth}bit" ]; then
      rm -rf "$WINEPREFIX-${depth}bit.part"
      cp -a "$WINEPREFIX" "$WINEPREFIX-${depth}bit.part"
      mv "$WINEPREFIX-${depth}bit.part" "$WINEPREFIX-${depth}bit"
    fi
  fi
  WINEPREFIX=$WINEPREFIX-${depth}bit
fi
# (Holding this prefix lets go of the one held for the copy.)
wine_prefix_hold
wine_prefix_ready
# A server of its own is warmed up first (wine_env.sh); in a session,
# tests/wine_session.sh has done so.
warm_up=""
if [ "$program" = qvx_tests.exe ] && { [ -n "$screen" ] || [ -z "${QVX_WINE_SESSION:-}" ]; }; then
  warm_up=$wine_warm_up_filter
fi
# wine_run WARM_UP PROGRAM ARGS...: the program, after the warm-up if there is one.
wine_run='[ -z "$1" ] || wine "./$2" "$1" > /dev/null 2>&1 || true; p=$2; shift 2; exec wine "./$p" "$@"'
status=0
if [ -n "$screen" ]; then
  xvfb-run -a -s "$screen" sh -c "$wine_run" sh "$warm_up" "$program" "$@" || status=$?
elif [ -n "${DISPLAY:-}" ]; then
  sh -c "$wine_run" sh "$warm_up" "$program" "$@" || status=$?
else
  xvfb-run -a sh -c "$wine_run" sh "$warm_up" "$program" "$@" || status=$?
fi
# Wine's server and desktop outlive the program, bound to its display; the next
# run may be on another display, so they end with this one, unless a session
# (tests/wine_session.sh) keeps them for the next run on the same display.
if [ -n "$screen" ] || [ -z "${QVX_WINE_SESSION:-}" ]; then wineserver -k 2>/dev/null || true; fi
exit $status
