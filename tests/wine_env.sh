# Sourced by every script that starts Wine: one prefix for the whole run, no Mono or
# Gecko to install, and a crash ends the program instead of starting a debugger.
export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/qvx-wineprefix}" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

# Wine goes on setting up a new prefix after the program that made it has ended,
# and a window opened meanwhile fails: a new prefix is made, and waited for, first.
wine_prefix_ready() {
  if [ ! -d "$WINEPREFIX" ]; then
    wine wineboot.exe --init > /dev/null 2>&1 || true
    wineserver -w
  fi
}

# A server's first window starts Wine's desktop process and waits for it a fixed
# time, which a busy emulated PC may not meet; that window then fails. So a new
# server first runs this one screen test, whatever it gives, which leaves the
# desktop up for what follows.
wine_warm_up_filter=--gtest_filter=ScreenCapture.ARectangleShowsWhatIsOnTheScreenPixelForPixel

# Runs started side by side (ctest -j) would share the prefix's one server, bound to
# the first run's display, and each run ends that server when it is done, ending the
# other's programs with it. So, outside a session (tests/wine_session.sh), a run
# holds the prefix's lock for as long as its script lives, and runs take turns.
wine_prefix_hold() {
  [ -z "${QVX_WINE_SESSION:-}" ] || return 0
  exec 9> "$WINEPREFIX.lock"
  flock 9
}
