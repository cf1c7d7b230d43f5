#!/bin/sh
# check_libfuzzers.sh FUZZ_DIR [RUNS]
# Each libFuzzer program of clang's build (the call harness, the JPEG decoder, the
# QuickDraw picture decoder) runs RUNS inputs (default 2000) from a fixed seed,
# starting from the build's fixtures: a short fuzzing run in every test run, under
# clang's sanitizers, which also keeps the plugin building with clang. What a run
# finds is kept in FUZZ_DIR/findings (run it again with the program it names).
set -eu
dir=$1
runs=${2:-2000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$dir/findings"
# A host out of memory gives no picture, as it would without the sanitizer.
ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1}
export ASAN_OPTIONS

run() {  # run PROGRAM MAX_LEN SEED_FILES_PATTERN_OR_EMPTY [libFuzzer options]
  program=$1 max_len=$2 seeds=$3
  shift 3
  [ -x "$dir/$program" ] || { echo "check_libfuzzers: $dir/$program is not built (scripts/build.sh fuzz)"; exit 1; }
  mkdir "$work/$program"
  # shellcheck disable=SC2086 # the pattern is expanded here
  if [ -n "$seeds" ]; then cp $seeds "$work/$program/"; fi
  if ! "$dir/$program" -runs="$runs" -seed=1 -max_len="$max_len" -timeout=60 -rss_limit_mb=2048 "$@" \
       -artifact_prefix="$dir/findings/check-$program-" "$work/$program" > "$work/log" 2>&1 ||
     ! grep -q "^Done $runs runs" "$work/log"; then
    tail -n 60 "$work/log"
    echo "check_libfuzzers: $program failed"
    exit 1
  fi
  echo "$program: $(grep "^Done $runs runs" "$work/log")"
}

run qvx_libfuzzer 2048 "" -len_control=0
run qvx_jpeg_libfuzzer 4096 "$dir/jpeg-fixtures/*.jpg"
run qvx_picture_libfuzzer 16384 "$dir/pict_fixtures/*.pict"
