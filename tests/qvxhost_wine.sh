#!/bin/sh
# Runs the Windows qvxhost.exe (with the DLL beside it) under Wine, in the current
# folder, with the given arguments: a stand-in for qvxhost in check_qvxhost_run.sh.
# The programs are copied to a local folder first, as in run_win32.sh.
set -eu
dir=${QVX_WIN32_DIR:?set QVX_WIN32_DIR to the win32 build folder}
local_copy=${TMPDIR:-/tmp}/qvxhost-win32-$(id -u)
mkdir -p "$local_copy"
for f in qvxhost.exe QVXPicturePlugin.dll; do
  cmp -s "$dir/$f" "$local_copy/$f" || cp "$dir/$f" "$local_copy/$f"
done
export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/qvx-wineprefix}" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
exec wine "$local_copy/qvxhost.exe" "$@"
