#!/usr/bin/env bash
# bench.sh [--i686] [BENCHMARK OPTIONS...]
# Installs what the benchmarks need (scripts/setup.sh bench), builds the bench
# configuration and prints one markdown table: every pixel operation beside a plain
# memcpy of the same picture and beside its best OpenCV peer, at 4096 x 3072 and
# 640 x 480, all from one run. Progress goes to stderr, the table to stdout.
# --i686 builds the kernels as the shipped 32-bit code is built (-m32 -msse2
# -mfpmath=sse -ffp-contract=off, Release) and runs them natively. Other options go
# to the benchmark program (--benchmark_filter=..., say). QVX_KERNELS=scalar in the
# environment selects the reference kernels.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=bench
if [ "${1:-}" = --i686 ]; then
  preset=bench-i686
  shift
fi
scripts/setup.sh "$preset" >&2
cmake --preset "$preset" >&2
cmake --build --preset "$preset" >&2

results=$(mktemp)
trap 'rm -f "$results"' EXIT
# Seven runs of at least 0.05 s of processor time each (the slowest rows run once at
# 4096 x 3072), in a random order over the whole set, so that a burst of other work
# on the machine slows a few runs of many rows rather than every run of one; the
# table takes the fastest of each (on shared machines single runs vary by a fifth).
# About two minutes of processor time for the whole table.
"build/$preset/qvx_bench" --benchmark_min_time=0.05 --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true --benchmark_out="$results" --benchmark_out_format=json "$@" >&2
python3 bench/table.py "$results"
