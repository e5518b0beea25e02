"""Flood resilience: the engine's pings of the +50 ms host and of the silent host while a flood of
foreign ICMP comes in, against the same pings without a flood."""
import statistics
import time

from .. import lab
from ..lab import log
from ..records import EngineOutput, FloodReport
from ..roundtrips import engine_errors, engine_series
from ..table import PartResult, ms

FLOOD_SECONDS = 600  # longer than any part's pings: the flood is stopped when they are done


def run(ctx):
    part = PartResult()
    counts = ctx.counts
    timeout = ctx.window_settings().receive_timeout_ms
    family = lab.IPV4  # the flood's packets are ICMP
    host = family.delayed[50]
    baseline = None
    for rate in (0,) + counts.flood_rates:
        log(f"flood of {rate}/s: {counts.flood_pings} pings of the +50 ms host, "
            f"{counts.flood_silent_pings} of the silent one")
        flooder = None
        received_before = lab.icmp_in_messages()
        t0 = time.monotonic()
        if rate:
            flooder = ctx.spawn(ctx.far.command([ctx.tool("bench_flood"), lab.FLOOD_SOURCE,
                                                 family.client, str(rate), str(FLOOD_SECONDS)]),
                                f"flood-{rate}-flooder")
            time.sleep(0.5)
        with ctx.capture(f"flood-{rate}", family.capture_filter(host)) as cap:
            answered = engine_series(ctx, host, counts.flood_pings, f"flood-{rate}-answering")
        silent = engine_series(ctx, family.silent, counts.flood_silent_pings,
                               f"flood-{rate}-silent", gaps=(0, 1))
        reached = None
        if flooder:
            flooder.stop()
            report = FloodReport.parse(flooder.output)
            received = lab.icmp_in_messages() - received_before
            took = time.monotonic() - t0
            reached = {"sent_per_s": report.per_second if report else 0,
                       "received_per_s": received / took}
        e = engine_errors(answered, cap.packets, host)
        s = EngineOutput.parse(silent.output)
        waits = [p.wait_us / 1000 for p in s.pings if p.timed_out]
        rtts = [p.rtt_ms for p in s.pings if p.timed_out]
        busy = answered.cpu_s / ((answered.end_ns - answered.start_ns) / 1e9) * 100
        result = {"errors": e, "engine_cpu_pct": busy, "silent_waits_ms": waits,
                  "silent_rtts": rtts, "silent_failures": s.failures,
                  "silent_others": len(s.pings) - len(waits), "reached": reached}
        part.results[rate] = result
        if rate == 0:
            baseline = result
            continue
        b = baseline
        label = (f"flood {rate // 1000}k/s (sent {reached['sent_per_s']:.0f}/s, "
                 f"arrived {reached['received_per_s']:.0f}/s)")
        be = b["errors"]
        false_timeouts = e.timeouts + len(e.failures)
        base_false = be.timeouts + len(be.failures)
        part.row(f"{label}: false timeouts, +50 ms host", f"{false_timeouts} of {e.pings}",
                 f"{base_false} of {be.pings} (no flood)",
                 f"{false_timeouts - base_false:+d}", "0", false_timeouts == 0 and e.pings > 0)
        if e.errors and be.errors:
            om, bm = statistics.fmean(e.errors), statistics.fmean(be.errors)
            part.row(f"flood {rate // 1000}k/s: mean round trip minus wire", ms(om, 3, True),
                     ms(bm, 3, True) + " (no flood)", ms(om - bm, 3, True) + " added",
                     "< 1 ms added", om - bm < 1)
        if waits and b["silent_waits_ms"]:
            worst, bworst = max(waits), max(b["silent_waits_ms"])
            part.row(f"flood {rate // 1000}k/s: silent host, longest wait (timeout {timeout} ms)",
                     ms(worst), ms(bworst) + " (no flood)", ms(worst - bworst, sign=True),
                     f"<= {timeout + 5} ms",
                     worst <= timeout + 5 and not s.failures and len(waits) == len(s.pings))
        else:
            part.row(f"flood {rate // 1000}k/s: silent host", "no timeouts recorded", "", "", "",
                     False)
    return part
