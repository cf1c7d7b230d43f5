#!/usr/bin/env bash
# Runs the Windows qvxhost.exe (with the DLL beside it) under Wine, in the current
# folder, with the given arguments: a stand-in for qvxhost in the check scripts.
# The programs are copied to a local folder first, as in run_win32.sh.
#
# "qvxhost_wine.sh --serving CMD ARG...": runs CMD with one qvxhost.exe serving every
# call that CMD makes through this script ("qvxhost serve"), so that Wine starts
# once rather than once a call, which in an emulated PC takes tens of seconds.
set -eu
dir=${QVX_WIN32_DIR:?set QVX_WIN32_DIR to the win32 build folder}
local_copy=${TMPDIR:-/tmp}/qvxhost-win32-$(id -u)
. "$(dirname "$0")/wine_env.sh"

# A call through the server: the request on its input, the output through files.
if [ -n "${QVX_QVXHOST_SERVER:-}" ] && [ "${1:-}" != --serving ]; then
  out=$(mktemp) err=$(mktemp)
  trap 'rm -f "$out" "$err"' EXIT
  { printf '%s\n' "Z:$PWD" "Z:$out" "Z:$err" "$#"; [ $# -eq 0 ] || printf '%s\n' "$@"; } > "$QVX_QVXHOST_SERVER/requests"
  status=""
  read -r status < "$QVX_QVXHOST_SERVER/answers" || true
  status=${status%$'\r'}
  cat "$out"
  cat "$err" >&2
  [ -n "$status" ] || { echo "qvxhost_wine.sh: the serving qvxhost.exe gave no answer" >&2; exit 125; }
  exit "$status"
fi

wine_prefix_hold
mkdir -p "$local_copy"
for f in qvxhost.exe QVXPicturePlugin.dll; do
  cmp -s "$dir/$f" "$local_copy/$f" || cp "$dir/$f" "$local_copy/$f"
done

if [ "${1:-}" != --serving ]; then
  exec wine "$local_copy/qvxhost.exe" "$@"
fi
shift
server=$(mktemp -d)
mkfifo "$server/requests" "$server/answers"
# Both ends of both pipes held here, so that neither side's opening waits and the
# server sees its input end only when this script closes it.
exec 3<>"$server/requests" 4<>"$server/answers"
wine "$local_copy/qvxhost.exe" serve < "$server/requests" > "$server/answers" 2> "$server/errors" 3>&- 4>&- &
serving=$!
status=0
QVX_QVXHOST_SERVER=$server "$@" 3>&- 4>&- || status=$?
exec 3>&- 4>&-
wait "$serving" || { echo "qvxhost_wine.sh: qvxhost.exe serve failed: $(cat "$server/errors")" >&2; status=1; }
rm -rf "$server"
exit $status
