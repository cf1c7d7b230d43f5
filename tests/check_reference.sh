#!/bin/sh
# docs/reference.md is what "qvxhost reference" makes of the registration now:
# a method, property or class registered without an entry, an entry for nothing
# registered, or a page not regenerated after a change fails here.
# Usage: check_reference.sh QVXHOST REFERENCE_MD
set -u
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$1" reference > "$out" || { echo "FAIL: qvxhost reference failed"; exit 1; }
if ! diff -u "$2" "$out"; then
  echo "FAIL: $2 is out of step with the registration; regenerate it: qvxhost reference > $2"
  exit 1
fi
echo "reference in step"
