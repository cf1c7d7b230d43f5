#!/usr/bin/env bash
# The main job: builds the Linux plugin and the command-line host, optimised and
# without sanitizers (preset linux32-release), then writes the gallery (every
# registered call on a test card, with the time each spent in the plugin) to
# gallery/ and says where to look. With arguments, runs qvxhost with them instead
# (scripts/run.sh list, run ..., reference).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh main
scripts/build.sh linux32-release >/dev/null
if [ $# -gt 0 ]; then exec build/linux32-release/qvxhost "$@"; fi
# The screen captures need a display: without one, they show their failure.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a build/linux32-release/qvxhost gallery gallery
else
  build/linux32-release/qvxhost gallery gallery
fi
echo "open $PWD/gallery/index.html in a browser to look at it"
