#!/usr/bin/env python3
"""Reads the sample lines of bench/soak's probes and prints, per soak, whether resident memory,
open descriptors and threads stayed flat after warm-up.

    python3 bench/soak_report.py window.txt engine.txt

A sample line is "sample SECONDS RSS_KB FDS THREADS COUNTERS..." (bench/SoakSample.h). The first
tenth of each soak is its warm-up and is left out; memory's trend is the least-squares slope of
RSS over the rest, per hour for the window and per 10,000 pings for the engine (whose first counter
is the number of pings so far).

A soak is flat when the slope stays under its limit (1 MB an hour for the window, 100 KB per
10,000 pings for the engine) and the median of the descriptors and of the threads over the last
third of the steady samples is no more than over the first third (a sample may catch a ping's
socket or a lookup's thread that ends a moment later; a leak moves the median). Exits 1 when a
soak is not flat.
"""
import argparse
import sys
from dataclasses import dataclass
from statistics import median


@dataclass
class Sample:
    seconds: float
    rss_kb: int
    fds: int
    threads: int
    counters: list


def read_samples(path):
    samples = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if parts and parts[0] == "sample":
                samples.append(Sample(float(parts[1]), int(parts[2]), int(parts[3]),
                                      int(parts[4]), [int(p) for p in parts[5:]]))
    return samples


def slope(xs, ys):
    n = len(xs)
    mx, my = sum(xs) / n, sum(ys) / n
    sxx = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx if sxx else 0.0


def report(name, samples, x_of, unit, scale, limit_kb):
    """Prints the soak's figures; returns whether it stayed flat."""
    if len(samples) < 6:
        print(f"{name}: too few samples ({len(samples)})")
        return False
    end = x_of(samples[-1])
    steady = [s for s in samples if x_of(s) >= end / 10]
    rss = [s.rss_kb for s in steady]
    per = slope([x_of(s) for s in steady], rss) * scale
    third = max(1, len(steady) // 3)
    first, last = steady[:third], steady[-third:]
    fds_flat = median([s.fds for s in last]) <= median([s.fds for s in first])
    threads_flat = median([s.threads for s in last]) <= median([s.threads for s in first])
    memory_flat = limit_kb is None or per < limit_kb
    print(f"{name}: {len(samples)} samples over {samples[-1].seconds:.0f} s; counters at the end "
          f"{samples[-1].counters}")
    print(f"  RSS after warm-up {min(rss)}..{max(rss)} KB (first sample {samples[0].rss_kb} KB), "
          f"slope {per:+.1f} KB {unit}" + ("" if limit_kb is None else f" (limit {limit_kb})"))
    print(f"  open descriptors after warm-up {min(s.fds for s in steady)}.."
          f"{max(s.fds for s in steady)} (median of the first third {median([s.fds for s in first])}, "
          f"of the last {median([s.fds for s in last])}); threads {min(s.threads for s in steady)}.."
          f"{max(s.threads for s in steady)} (first third {median([s.threads for s in first])}, "
          f"last {median([s.threads for s in last])})")
    flat = memory_flat and fds_flat and threads_flat
    print(f"  {'flat' if flat else 'NOT FLAT'}")
    return flat


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("window", help="the window soak's output")
    parser.add_argument("engine", help="the engine soak's output")
    parser.add_argument("--no-memory-limit", action="store_true",
                        help="report the memory slope without judging it (sanitizer builds)")
    args = parser.parse_args()
    window_limit, engine_limit = (None, None) if args.no_memory_limit else (1024, 100)
    ok = report("window", read_samples(args.window), lambda s: s.seconds, "per hour", 3600,
                window_limit)
    ok &= report("engine", read_samples(args.engine), lambda s: s.counters[0],
                 "per 10,000 pings", 10000, engine_limit)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
