#!/bin/sh
# The main command lists what the freshly built plugin registers, and tells the
# project's version (check_qvxhost.sh QVXHOST VERSION).
set -eu
out=$("$1" list)
printf '%s\n' "$out"
printf '%s\n' "$out" | grep -qx 'interface version 6'
printf '%s\n' "$out" | grep -q '^extension of Picture'
printf '%s\n' "$out" | grep -q '  method CloneQVX as picture$'
printf '%s\n' "$out" | grep -q '^[0-9]* registration calls$'
version=$("$1" --version)
[ "$version" = "qvxhost $2" ] || { echo "qvxhost --version said \"$version\", wanted \"qvxhost $2\""; exit 1; }
