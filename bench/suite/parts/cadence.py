"""The cadence of the window's run, against an answering and a silent host: each cycle's period
against the expected one, the drift of the period over the run, and the window's peak RSS against
the idle bare window's."""
import math
import statistics

from .. import lab, wire
from ..lab import log
from ..table import PartResult, ms


def run(ctx):
    part = PartResult()
    cycles = ctx.counts.cadence_cycles
    settings = ctx.window_settings()
    timeout, pause = settings.receive_timeout_ms, settings.pause_ms
    rss = None
    family = lab.IPV4
    for kind, host, delay in (("answering", family.delayed[50], 50),
                              ("silent", family.silent, None)):
        expected_period = pause + (delay if delay is not None else timeout)
        seconds = (cycles + 1) * expected_period / 1000 + 1
        log(f"cadence of the window's run, {kind} host: {cycles} cycles, {seconds:.0f} s")
        with ctx.capture(f"cadence-{kind}", family.capture_filter(host)) as cap:
            window = ctx.run([ctx.tool("bench_window"), "run", host, f"{seconds:.0f}"],
                             f"cadence-{kind}", ctx.window_env)
        found = wire.exchanges(cap.packets, family.client, host, lambda p: (p.id_le, p.seq_le))
        requests, replies = found.requests, found.replies
        order = found.order[:cycles + 1]
        if len(order) < cycles + 1:
            part.row(f"cadence, {kind} host", f"only {len(order)} requests", "", "", "", False)
            continue
        periods, expected = [], []
        for a, b in zip(order, order[1:]):
            periods.append((requests[b] - requests[a]) / 1e6)
            if delay is None:
                expected.append(float(timeout + pause))
            elif a in replies:
                expected.append(pause + (replies[a] - requests[a]) / 1e6)
            else:
                expected.append(float("nan"))
        deviations = [p - e for p, e in zip(periods, expected)]
        n = len(periods)
        # A cycle whose answer was not seen on the wire has no expected period: left out.
        known = [i for i in range(n) if not math.isnan(deviations[i])]
        label = "answering host (+50 ms)" if delay is not None else "silent host"
        ref = f"{pause} ms + its round trip" if delay is not None else f"{timeout + pause} ms"
        if len(known) < 2:
            part.row(f"cadence, {label}", f"only {len(known)} cycles answered", "", "", "", False)
            continue
        left_out = f", {n - len(known)} unanswered left out" if len(known) < n else ""
        worst = max(known, key=lambda i: abs(deviations[i]))
        behind = sum(deviations[i] for i in known)
        # Drift: how the period moves across the run, from the first cycle to the last, as the
        # Theil-Sen slope (the median of the slopes between every two cycles), which a single
        # stalled cycle does not tilt.
        slopes = [(deviations[j] - deviations[i]) / (j - i)
                  for a, i in enumerate(known) for j in known[a + 1:]]
        drift = statistics.median(slopes) * (n - 1)
        part.results[kind] = {"periods": periods, "expected": expected, "behind": behind,
                              "drift": drift, "window": window.output.strip()}
        part.row(f"cadence, {label}: worst of {len(known)} cycles{left_out}", ms(periods[worst]),
                 ms(expected[worst]) + f" ({ref})", ms(deviations[worst], sign=True),
                 "+-5 ms per cycle", abs(deviations[worst]) <= 5)
        part.row(f"cadence, {label}: drift of the period, first to last cycle",
                 ms(statistics.median(periods[i] for i in known)) + " (median)",
                 ms(statistics.median(expected[i] for i in known)),
                 ms(drift, sign=True) + " drift", "no drift: within +-1 ms", abs(drift) <= 1)
        part.row(f"  ({label}: {len(known)} cycles in all, mean "
                 f"{statistics.fmean(deviations[i] for i in known):+.2f} ms a cycle)",
                 ms(sum(periods[i] for i in known), 1), ms(sum(expected[i] for i in known), 1),
                 ms(behind, 1, True), "information", None)
        if delay is not None:
            rss = window.maxrss_kb
    if rss is not None:
        bare = ctx.idle_windows().bare_rss_kb
        part.row(f"peak RSS of the window, {cycles}-cycle run", f"{rss / 1024:.1f} MB",
                 f"{bare / 1024:.1f} MB (bare window, idle)", f"{(rss - bare) / 1024:+.1f} MB",
                 "<= +10 MB", rss - bare <= 10 * 1024)
    return part
