#!/bin/sh
# check_soak_list.sh "SOAK COMMAND" KIND...
# The soak's --list must print exactly the given kinds of step, one a line, in order.
set -eu
command=$1
shift
got=$($command --list | tr -d '\r')
want=$(for kind in "$@"; do printf '%s\n' "$kind"; done)
if [ "$got" != "$want" ]; then
  echo "qvx_soak --list printed:"
  printf '%s\n' "$got"
  echo "expected:"
  printf '%s\n' "$want"
  exit 1
fi
echo "qvx_soak --list: $# kinds of step"
