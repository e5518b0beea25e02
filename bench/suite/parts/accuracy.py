"""Round-trip accuracy: the engine's and iputils ping's round trips against the wire's, for every
delayed host, over IPv4 and IPv6, each over the raw socket and over the echo socket."""
import statistics

from .. import lab, wire
from ..lab import SocketPath, log
from ..roundtrips import engine_errors, engine_series, iputils_errors
from ..table import PartResult, ms


def run(ctx):
    part = PartResult()
    for family in lab.FAMILIES:
        for path in SocketPath:
            for delay, host in family.answering:
                accuracy_of(ctx, part, family, path, delay, host)
    SocketPath.RAW.take()
    return part


def accuracy_of(ctx, part, family, path, delay, host):
    judged = delay in family.delayed
    count = ctx.counts.accuracy_pings
    prefix = path.take()
    name = f"accuracy-{delay}{family.tag}{path.tag}"
    log(f"round-trip accuracy, {family.label}+{delay} ms{path.label}: {count} pings each, ours "
        "then iputils")
    with ctx.capture(f"{name}-ours", family.capture_filter(host)) as cap:
        ours = engine_series(ctx, host, count, f"{name}-ours", prefix)
    e = engine_errors(ours, cap.packets, host, path)
    with ctx.capture(f"{name}-ping", family.capture_filter(host)) as cap:
        peer = ctx.run(prefix + ["ping", *family.ping_options, "-n", "-c", str(count), "-i",
                                 "0.05", "-s", "36", "-W", "2", host], f"{name}-ping")
    p = iputils_errors(peer.output, cap.packets, host)
    wire_ms = wire.exchanges(cap.packets, family.client, host,
                             lambda q: q.seq_be).round_trips_ms()
    part.results[f"{delay}{family.tag}{path.tag}"] = {"ours": e, "iputils": p, "wire_ms": wire_ms}
    oe, pe = e.errors, p.errors
    if judged:
        label = f"{family.label}round trip +{delay} ms{path.label}"
    else:
        label = f"  ({family.label}round trip +{delay} ms{path.label}, wire " \
                f"{statistics.median(wire_ms) if wire_ms else float('nan'):.2f} ms)"
    if not oe or not pe:
        part.row(label, "no answers", "", "", "", False)
        return
    worst = max(oe, key=abs)
    pworst = max(pe, key=abs)
    lost = e.lost
    note = f" ({lost} of {e.pings} unanswered)" if lost else ""
    part.row(f"{label}: worst error vs wire, n={len(oe)}{note}",
             ms(worst, sign=True), ms(pworst, sign=True) + " (iputils)",
             ms(abs(worst) - abs(pworst), sign=True) + " in |error|",
             "|error| < 1 ms" if judged else "information",
             abs(worst) < 1 and not lost if judged else None)
    om, pm = statistics.fmean(oe), statistics.fmean(pe)
    part.row(f"{label}: mean error vs wire", ms(om, 3, True),
             ms(pm, 3, True) + " (iputils)", ms(om - pm, 3, True),
             "within +-0.5 ms" if judged else "information", abs(om) <= 0.5 if judged else None)
