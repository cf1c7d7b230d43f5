#!/usr/bin/env python3
"""Prints one markdown table from qvx_bench's JSON output (a file argument or stdin).

QVX_BENCH_NOTE in the environment, when set, is added to the heading (bench.sh
says there when 32-bit code ran emulated). Per row and picture size: our CPU time, our time over the memcpy of the same
picture in the same run, the peer's time and ours over the peer's; then what
each peer runs. Of repeated runs of one benchmark the fastest time is shown; the
ratios at the large size come from each run's own memcpy (the "memcpy_ms"
counter) where the run has one.
"""
import json
import os
import statistics
import sys

SIZES = ((4096, 3072), (640, 480))


def cpu_model():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def milliseconds(run):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run["time_unit"]]
    return run["cpu_time"] * scale


def main():
    source = open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin
    text = source.read()
    if not text.strip():
        sys.exit("table.py: no results (did --benchmark_filter match no benchmark? names are lower case)")
    data = json.loads(text)
    times, labels, rows, repetitions = {}, {}, [], 1
    order = {}  # a row's place among the registered benchmarks, whatever order they ran in
    paired = {}  # per row and size: each run's time over the memcpy made right after it
    for run in data["benchmarks"]:
        if run.get("run_type", "iteration") != "iteration" or run.get("error_occurred"):
            continue
        row, side, width, height = run["run_name"].rsplit("/", 3)
        if row not in rows:
            rows.append(row)
        order[row] = min(order.get(row, float("inf")), run.get("family_index", len(order)))
        repetitions = max(repetitions, run.get("repetitions", 1))
        key = row, side, int(width), int(height)
        times[key] = min(times.get(key, float("inf")), milliseconds(run))
        if "memcpy_ms" in run:
            paired.setdefault(key, []).append(milliseconds(run) / run["memcpy_ms"])
        if run.get("label"):
            labels[row] = run["label"]

    context = data["context"]
    note = os.environ.get("QVX_BENCH_NOTE", "")
    print(f"qvx_bench, {context.get('qvx_build', '?')} build, kernels: {context.get('qvx_kernels', '?')}; "
          f"peer: {context.get('qvx_peer', '?')}" + (f" ({note})" if note else ""))
    print(f"{cpu_model()}, {context['num_cpus']} logical CPUs; CPU time per call in milliseconds "
          f"(the fastest of {repetitions} runs), "
          f"{context['date']}")
    print()
    head = ["family"]
    for width, height in SIZES:
        head += [f"ours {width} x {height}", "x memcpy", "peer", "ours / peer"]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))

    def cell(value, digits):
        return "–" if value is None else f"{value:.{digits}f}"

    rows.sort(key=lambda row: (row != "memcpy", order[row]))
    peered = {row for row, side, _, _ in times if side == "peer"}
    for row in rows:
        cells = [row]
        for width, height in SIZES:
            ours = times.get((row, "ours", width, height))
            peer = times.get((row, "peer", width, height))
            copy = times.get(("memcpy", "ours", width, height))
            cells.append(cell(ours, 3))
            pairs = paired.get((row, "ours", width, height))
            if pairs:
                cells.append(cell(statistics.median(pairs), 2))
            else:
                cells.append(cell(ours / copy if ours and copy else None, 2))
            cells.append(cell(peer, 3) if row in peered or row == "memcpy" else "no peer")
            peer_pairs = paired.get((row, "peer", width, height))
            if pairs and peer_pairs:
                cells.append(cell(statistics.median(pairs) / statistics.median(peer_pairs), 2))
            else:
                cells.append(cell(ours / peer if ours and peer else None, 2))
        print("| " + " | ".join(cells) + " |")

    print()
    print("Ours: what the handler runs once its pictures are locked; the host's own work (locks, new")
    print("pictures, the copy of the writer's bytes into a host string) is not timed. x memcpy at")
    print("4096 x 3072: the median over the runs of each run's time over a memcpy of the same picture")
    print("made right after it (the memory speed of a shared machine drifts), and ours / peer the ratio")
    print("of ours and the peer's medians; at 640 x 480, fastest over fastest (the memcpy works in the")
    print("cache). No row: CloneQVX and BitmapQVX (the host draws the copy), screen capture, QuickDraw")
    print("import and palettes (at most 256 entries).")
    print()
    print("Peers (OpenCV, 8-bit 4-channel pictures of the same size, one thread):")
    for row in rows:
        if row in labels:
            print(f"- {row}: {labels[row]}")


if __name__ == "__main__":
    main()
