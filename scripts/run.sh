#!/usr/bin/env bash
# The main job: builds the Linux plugin and the command-line host, then lists
# what the plugin registers. Extra arguments go to qvxhost instead of "list".
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh linux32 >/dev/null
if [ $# -eq 0 ]; then set -- list; fi
exec build/linux32/qvxhost "$@"
