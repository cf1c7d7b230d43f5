#!/usr/bin/env bash
# bench.sh [--x86-64 | --i686] [BENCHMARK OPTIONS...]
# Installs what the benchmarks need (scripts/setup.sh bench), builds the bench
# configuration and prints one markdown table: every pixel operation beside a plain
# memcpy of the same picture and beside its best OpenCV peer, at 4096 x 3072 and
# 640 x 480, all from one run. Then, where this machine runs 32-bit code natively,
# a second table for the kernels built as the shipped 32-bit code is built (the
# bench-i686 configuration: -m32 -msse2 -mfpmath=sse -ffp-contract=off, Release).
# --x86-64 or --i686 prints only that table (--i686 runs even where 32-bit code is
# emulated, and says so in its heading). Progress goes to stderr, the tables to
# stdout. Other options go to the benchmark program (--benchmark_filter=..., say).
# QVX_KERNELS=scalar in the environment selects the reference kernels.
set -euo pipefail
cd "$(dirname "$0")/.."

# 32-bit programs run natively unless qemu-user is registered for them, as
# scripts/setup.sh does where the kernel refuses them (binfmt_misc comes first).
emulated_i686() {
  local entry=/proc/sys/fs/binfmt_misc/qemu-i386
  [ -e "$entry" ] && [ "$(head -n1 "$entry")" = enabled ]
}

presets=(bench)
case "${1:-}" in
  --i686) presets=(bench-i686); shift ;;
  --x86-64) shift ;;
  *) emulated_i686 || presets+=(bench-i686) ;;
esac

results=$(mktemp)
trap 'rm -f "$results"' EXIT
first=1
for preset in "${presets[@]}"; do
  scripts/setup.sh "$preset" >&2
  cmake --preset "$preset" >&2
  cmake --build --preset "$preset" >&2
  program="build/$preset/qvx_bench"
  if [ "$preset" = bench-i686 ] && ! "$program" --benchmark_list_tests >/dev/null 2>&1; then
    echo "bench.sh: this machine does not run the 32-bit build; no i686 table" >&2
    continue
  fi
  note=""
  [ "$preset" = bench-i686 ] && emulated_i686 && note="32-bit code emulated by qemu-user"
  # Seven runs of at least 0.05 s of processor time each (the slowest rows run once at
  # 4096 x 3072), in a random order over the whole set, so that a burst of other work
  # on the machine slows a few runs of many rows rather than every run of one; the
  # table takes the fastest of each (on shared machines single runs vary by a fifth).
  # About two minutes of processor time for each table.
  "$program" --benchmark_min_time=0.05 --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true \
    --benchmark_out="$results" --benchmark_out_format=json "$@" >&2
  [ "$first" = 1 ] || echo
  first=0
  QVX_BENCH_NOTE="$note" python3 bench/table.py "$results"
done
