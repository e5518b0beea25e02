"""The run's history with a day of outcomes (86,400, one a second): its memory, the graph's redraw
at one and two times scale and the statistics of the whole day counted at once (history_bench,
Google Benchmark); and the CPU of the program with the history window open on that day while a run
goes on, against the idle window's."""
from .. import lab
from ..lab import log
from ..records import BenchmarkMedian, HistoryProbe, WindowIdle
from ..table import PartResult, ms

MEMORY_GOAL_BYTES = 10e6
REDRAW_GOAL_MS = 16.0
CPU_GOAL_PCT = 1.0


def run(ctx):
    part = PartResult()
    log("history: a day of outcomes, the graph's redraw and its statistics (Google Benchmark)")
    p = ctx.run([ctx.tool("history_bench"), "--benchmark_format=json",
                 f"--benchmark_repetitions={ctx.counts.decoder_repetitions}",
                 "--benchmark_report_aggregates_only=true"], "history-bench", ctx.window_env)
    medians = {m.name: m for m in BenchmarkMedian.all(p.output)}

    day = medians.get("BM_HistoryDay")
    if day is None:
        part.row("history: a day in memory", "no figure", "", "", "", False)
    else:
        heap, own = day.counters["heap_bytes"], day.counters["bytes"]
        part.results["day_heap_bytes"] = heap
        part.results["day_store_bytes"] = own
        part.row("history: a day (86,400 outcomes) in memory, by the allocator",
                 f"{heap / 1e6:.2f} MB", f"{own / 1e6:.2f} MB by the store's count",
                 f"{heap / MEMORY_GOAL_BYTES:.2f}x the goal", "<= 10 MB",
                 heap <= MEMORY_GOAL_BYTES)
    for scale in (1, 2):
        redraw = medians.get(f"BM_GraphRedrawDay/{scale}")
        if redraw is None:
            part.row(f"history: graph redraw at {scale}x", "no figure", "", "", "", False)
            continue
        part.results[f"redraw_{scale}x_ms"] = redraw.real_ms
        part.row(f"history: graph redraw over a day, 800x320 at {scale}x (median)",
                 ms(redraw.real_ms), "a frame at 60 Hz: 16.7 ms",
                 f"{redraw.real_ms / REDRAW_GOAL_MS:.2f}x the goal", "< 16 ms",
                 redraw.real_ms < REDRAW_GOAL_MS)
    figures = medians.get("BM_StatisticsDay")
    if figures is not None:
        part.results["statistics_ms"] = figures.real_ms
        part.row("history: statistics of a day, counted in full (median)", ms(figures.real_ms),
                 "a zoomed span's, or a run chosen anew", "-", "-", None)

    # The window open on a day's run while a run goes on: the day as an earlier run beside a real
    # run of the lab's answering host, and the day as the run that goes on (made-up outcomes, one
    # a second, no packets).
    seconds = ctx.counts.idle_seconds
    idle = ctx.idle_windows()
    for mode, argv, label in (
            ("history", ["history", lab.IPV4.delayed[0], str(seconds)],
             "on a finished day, a run of real pings going"),
            ("history-live", ["history-live", str(seconds)],
             "on a day-long run that goes on")):
        log(f"history: CPU with the history window open {label}, {seconds} s")
        p = ctx.run([ctx.tool("bench_window")] + argv, f"history-cpu-{mode}", ctx.window_env)
        figure = WindowIdle.parse(p.output)
        if figure is None:
            part.row(f"history: CPU with the window open {label}", "no figure", "", "", "", False)
            continue
        pct = figure.share_pct
        # The real run must have pinged all along: an outcome a second or so.
        pinged = True
        if mode == "history":
            counts = HistoryProbe.parse(p.output)
            pings = counts.pings if counts else 0
            pinged = pings >= seconds
            label += f" ({pings} pings)"
        part.results[f"cpu_{mode}_pct"] = pct
        part.row(f"history: CPU with the window open {label}, {seconds} s",
                 f"{pct:.3f} % of a core", f"{idle.window_pct:.3f} % (idle window)",
                 f"{pct - idle.window_pct:+.3f} points", "< 1 % of a core",
                 pct < CPU_GOAL_PCT and pinged)
    return part
