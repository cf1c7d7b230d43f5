#!/bin/sh
# check_refusal.sh MESSAGE COMMAND [ARG...]
# A program refuses what it was started with: exit status 2, a line holding
# MESSAGE, and nothing run (no test, case or call).
set -u
message=$1
shift
out=$("$@" 2>&1)
status=$?
printf '%s\n' "$out"
[ "$status" -eq 2 ] || { echo "check_refusal: exit status $status, not 2" >&2; exit 1; }
printf '%s\n' "$out" | grep -qF -- "$message" || { echo "check_refusal: no line holding: $message" >&2; exit 1; }
if printf '%s\n' "$out" | grep -qE '^\[==========\] Running|^qvx_fuzz: seed|^qvx_soak: [0-9]|^interface version'; then
  echo "check_refusal: it ran all the same" >&2
  exit 1
fi
exit 0
