"""Start-up to first paint of the real window against a bare window (and one with a text label),
taken in turn; peak RSS at first paint, and after standing idle."""
import statistics

from ..lab import log
from ..records import WindowStartup
from ..table import PartResult, ms


def run(ctx):
    part = PartResult()
    launches = ctx.counts.startup_launches
    log(f"start-up to first paint: {launches} launches of each window, taken in turn")
    kinds = {"window": [ctx.tool("bench_window"), "startup", "0"],
             "bare": [ctx.tool("bench_bare_window"), "startup", "0"],
             "label": [ctx.tool("bench_bare_window"), "startup", "0", "label"]}
    times = {k: [] for k in kinds}
    rss = {k: [] for k in kinds}
    stages = {k: {} for k in kinds}
    for i in range(launches + 1):
        order = list(kinds) if i % 2 == 0 else list(reversed(kinds))
        for which in order:
            p = ctx.run(kinds[which], f"startup-{which}-{i}", ctx.window_env)
            s = WindowStartup.parse(p.output)
            if i == 0 or s.first_paint_ns is None:  # the first launch of each only warms caches
                continue
            times[which].append((s.first_paint_ns - p.start_ns) / 1e6)
            rss[which].append(p.maxrss_kb)
            for name, ns in s.stages:
                stages[which].setdefault(name, []).append((ns - p.start_ns) / 1e6)
    w, b, labelled = (statistics.median(times[k]) for k in ("window", "bare", "label"))
    part.results = {"times_ms": times, "rss_kb": rss,
                    "stages_median_ms": {k: {n: statistics.median(v) for n, v in st.items()}
                                         for k, st in stages.items()}}
    part.row(f"start-up to first paint, median of {len(times['window'])}", ms(w, 1),
             ms(b, 1) + " (bare window)", f"{w / b:.2f}x", "<= 1.25x", w <= 1.25 * b)
    # What showing any text costs: the font database is filled, and the first font is opened.
    part.row("  (bare window with one text label)", ms(labelled, 1), ms(b, 1) + " (bare window)",
             f"{labelled / b:.2f}x", "information", None)
    part.row("  (start-up against the bare window with one text label)", ms(w, 1),
             ms(labelled, 1) + " (with a label)", f"{w / labelled:.2f}x", "information", None)
    wr, br = max(rss["window"]), max(rss["bare"])
    part.row("peak RSS at first paint", f"{wr / 1024:.1f} MB", f"{br / 1024:.1f} MB (bare window)",
             f"{(wr - br) / 1024:+.1f} MB", "<= +10 MB", wr - br <= 10 * 1024)
    idle = ctx.idle_windows()
    wi, bi = idle.window_rss_kb, idle.bare_rss_kb
    part.row(f"peak RSS after {idle.seconds} s idle", f"{wi / 1024:.1f} MB",
             f"{bi / 1024:.1f} MB (bare window)", f"{(wi - bi) / 1024:+.1f} MB", "<= +10 MB",
             wi - bi <= 10 * 1024)
    return part
