#!/usr/bin/env python3
"""Reads the sample lines of bench/soak's probes and prints, per soak, whether resident memory,
open descriptors and threads stayed flat after warm-up.

    python3 bench/soak_report.py window.txt engine.txt

A sample line is "sample SECONDS RSS_KB FDS THREADS COUNTERS..." (bench/SoakSample.h). The first
tenth of each soak is its warm-up and is left out; memory's trend is the least-squares slope of
RSS over the rest, per hour for the window and per 10,000 pings for the engine (whose first counter
is the number of pings so far).
"""
import sys
from dataclasses import dataclass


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


def report(name, samples, x_of, unit, scale):
    if len(samples) < 4:
        print(f"{name}: too few samples ({len(samples)})")
        return
    end = x_of(samples[-1])
    steady = [s for s in samples if x_of(s) >= end / 10]
    rss = [s.rss_kb for s in steady]
    per = slope([x_of(s) for s in steady], rss) * scale
    fds = sorted({s.fds for s in steady})
    threads = sorted({s.threads for s in steady})
    print(f"{name}: {len(samples)} samples over {samples[-1].seconds:.0f} s; counters at the end "
          f"{samples[-1].counters}")
    print(f"  RSS after warm-up {min(rss)}..{max(rss)} KB (first sample {samples[0].rss_kb} KB), "
          f"slope {per:+.1f} KB {unit}")
    print(f"  open descriptors after warm-up {fds[0]}..{fds[-1]}; threads {threads[0]}..{threads[-1]}")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: soak_report.py WINDOW_SAMPLES ENGINE_SAMPLES")
    report("window", read_samples(sys.argv[1]), lambda s: s.seconds, "per hour", 3600)
    report("engine", read_samples(sys.argv[2]), lambda s: s.counters[0], "per 10,000 pings", 10000)


if __name__ == "__main__":
    main()
