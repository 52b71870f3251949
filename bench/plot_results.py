#!/usr/bin/env python3
"""Draws merge_sort_bench's results, from Google Benchmark's JSON output.

    python3 bench/plot_results.py build/release/bench/results.json

writes bench/results_by_size.png (nanoseconds per element against the array's size, on
random input) and bench/results_by_input.png (time relative to std::stable_sort for
each kind of input, at 10^6 elements). Needs matplotlib (python3-matplotlib).
"""

import json
import statistics
import sys
from collections import defaultdict
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.ticker import FuncFormatter  # noqa: E402

REFERENCE = "std::stable_sort"
BAR_SIZE = 1000000


def load(path):
    """Returns the benchmark's context and {(input, size, sort): time in ns}."""
    with open(path, encoding="utf-8") as file:
        report = json.load(file)
    medians, runs = {}, defaultdict(list)
    to_ns = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    for entry in report["benchmarks"]:
        # The int32 names are input/size/sort[/manual_time...]; the scratch placements and
        # the other types' families (group/input/size/sort, e.g. int64/random/1000/...)
        # are left out.
        parts = entry["run_name"].split("/")
        if len(parts) < 3 or not parts[1].isdigit() or (
                len(parts) > 3 and parts[3].startswith("scratch_offset")):
            continue
        if entry.get("error_occurred") or entry.get("skipped"):
            continue
        key = (parts[0], int(parts[1]), parts[2])
        time = entry["real_time"] * to_ns[entry["time_unit"]]
        if entry["run_type"] == "aggregate":
            if entry["aggregate_name"] == "median":
                medians[key] = time
        else:
            runs[key].append(time)
    # The library's median of the repetitions where there were several, else the one run.
    times = {key: statistics.median(values) for key, values in runs.items()}
    times.update(medians)
    return report.get("context", {}), times


def sorts_in(times):
    """The sorts in the order the benchmark ran them."""
    return list(dict.fromkeys(sort for _, _, sort in times))


def plot_by_size(times, subtitle, out):
    figure, axes = plt.subplots(figsize=(8, 5))
    for sort in sorts_in(times):
        sizes = sorted(size for kind, size, name in times if kind == "random" and name == sort)
        axes.plot(sizes, [times["random", size, sort] / size for size in sizes],
                  marker="o", label=sort)
    axes.set_xscale("log")
    axes.set_xlabel("elements (random int32)")
    axes.set_ylabel("nanoseconds per element")
    axes.set_ylim(bottom=0)
    axes.set_title("Random input\n" + subtitle, fontsize=10)
    axes.grid(True, which="both", alpha=0.3)
    axes.legend(fontsize=8)
    figure.tight_layout()
    figure.savefig(out, dpi=120)


def plot_by_input(times, subtitle, out):
    inputs = list(dict.fromkeys(kind for kind, size, _ in times if size == BAR_SIZE))
    sorts = sorts_in(times)
    width = 0.8 / len(sorts)
    figure, axes = plt.subplots(figsize=(10, 5))
    for index, sort in enumerate(sorts):
        ratios = [times.get((kind, BAR_SIZE, sort), float("nan")) /
                  times[kind, BAR_SIZE, REFERENCE] for kind in inputs]
        axes.bar([i + (index - (len(sorts) - 1) / 2) * width for i in range(len(inputs))],
                 ratios, width, label=sort)
    axes.axhline(1.0, color="black", linewidth=0.8)
    axes.set_yscale("log")  # 0.5x and 2x equally far from 1
    axes.yaxis.set_major_formatter(FuncFormatter(lambda value, _: f"{value:g}x"))
    axes.set_xticks(range(len(inputs)), inputs)
    axes.set_ylabel("time relative to std::stable_sort (lower is faster)")
    axes.set_title(f"{BAR_SIZE:,} int32 elements\n" + subtitle, fontsize=10)
    axes.grid(True, axis="y", which="both", alpha=0.3)
    # In rows of at most five, so that the legend stays as wide as the chart.
    axes.legend(fontsize=8, ncol=min(len(sorts), 5), loc="upper center", bbox_to_anchor=(0.5, -0.08))
    figure.tight_layout()
    figure.savefig(out, dpi=120)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: plot_results.py RESULTS.json")
    context, times = load(sys.argv[1])
    subtitle = (f"{context.get('num_cpus', '?')} CPUs at "
                f"{context.get('mhz_per_cpu', '?')} MHz; merge_sort on the "
                f"{context.get('merge_sort_path', '?')} vector path")
    here = Path(__file__).resolve().parent
    plot_by_size(times, subtitle, here / "results_by_size.png")
    plot_by_input(times, subtitle, here / "results_by_input.png")
    print(f"wrote {here / 'results_by_size.png'} and {here / 'results_by_input.png'}")


if __name__ == "__main__":
    main()
