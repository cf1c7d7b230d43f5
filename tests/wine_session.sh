#!/bin/sh
# wine_session.sh WIN32_BUILD_DIR CMD [ARG...]
# Runs CMD with one Wine session kept up around it: a qvxhost.exe waiting for requests
# that never come keeps Wine's server and its services running, so that the Wine
# programs CMD starts (tests/run_win32.sh, tests/qvxhost_wine.sh) find them ready
# rather than starting them again each time, which in an emulated PC takes minutes.
set -eu
dir=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_env.sh"
export QVX_WINE_SESSION=1
started=$(date +%s)
# The session's prefix, made and set up to the end. Then one screen test, whatever
# it gives, starts Wine's desktop process, which the first window of a suite would
# otherwise start, and on a busy machine not in the time Wine waits for it.
wine_prefix_ready
keep=$(mktemp -d)
mkfifo "$keep/requests"
QVX_WIN32_DIR=$dir "$here/qvxhost_wine.sh" serve < "$keep/requests" > /dev/null &
exec 5> "$keep/requests"
"$here/run_win32.sh" "$dir" "$wine_warm_up_filter" > /dev/null 2>&1 5>&- || true
echo "wine_session.sh: Wine ready after $(( $(date +%s) - started )) s"
status=0
"$@" 5>&- || status=$?
exec 5>&-
wineserver -k 2>/dev/null || true
rm -rf "$keep"
exit $status
