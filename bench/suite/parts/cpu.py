"""CPU per ping of the engine against iputils ping (IPv4 and IPv6, each over the raw and the echo
socket), and the CPU of the idle window against the bare window's, which stand idle meanwhile."""
import time

from .. import lab
from ..lab import SocketPath, log
from ..records import EngineOutput, IputilsOutput
from ..table import PartResult


def run(ctx):
    part = PartResult()
    pings = ctx.counts.cpu_pings
    timeout = ctx.window_settings().receive_timeout_ms
    log(f"CPU per ping ({pings} s each: the engine and iputils ping -i 1, side by side, half a "
        "second apart) and the idle windows")
    ctx.start_idle_windows()
    # The two ping half a second apart, so that neither has its socket open when the other's answer
    # comes (the engine would otherwise wake for ping's answers too: a raw socket takes in every
    # ICMP datagram while it waits). CPU time is read from the cycles between the first and the
    # last ping, without start-up and exit: at 0.5 s and pings - 0.5 s after each one's start.
    # The idle windows run beside the first of them (IPv4, raw socket).
    for family in lab.FAMILIES:
        for path in SocketPath:
            cpu_of(ctx, part, family, path, pings, timeout)
    SocketPath.RAW.take()

    idle = ctx.idle_windows()
    w, b = idle.window_pct, idle.bare_pct
    part.row(f"CPU of the idle window, {idle.seconds} s", f"{w:.3f} % of a core",
             f"{b:.3f} % (bare window)", f"{w - b:+.3f} points", "< 0.5 % of a core", w < 0.5)
    return part


def cpu_of(ctx, part, family, path, pings, timeout):
    host = family.delayed[5]
    log(f"CPU per ping, {family.label}+5 ms host{path.label}")
    prefix = path.take()
    name = f"cpu{family.tag}{path.tag}"
    ours = ctx.spawn(prefix + [ctx.tool("bench_engine"), "paced", host, str(pings), "1000",
                               str(timeout)], f"{name}-ours")
    time.sleep(0.5)
    ping = ["ping", *family.ping_options]
    peer = ctx.spawn(prefix + ping + ["-n", "-q", "-i", "1", "-c", str(pings), "-s", "36", host],
                     f"{name}-ping")
    ours_first = lab.cpu_ns(ours.pid)
    time.sleep(0.5)
    peer_first = lab.cpu_ns(peer.pid)
    time.sleep(pings - 1.5)
    ours_last = lab.cpu_ns(ours.pid)
    time.sleep(0.5)
    peer_last = lab.cpu_ns(peer.pid)
    for p in (ours, peer):
        p.wait()
    cycles = pings - 1
    o_us = (ours_last - ours_first) / cycles / 1000
    p_us = (peer_last - peer_first) / cycles / 1000
    answered = sum(1 for p in EngineOutput.parse(ours.output).pings if p.answered)
    peer_answered = IputilsOutput.parse(peer.output).received or 0
    part.results[f"{path.value}{family.tag}"] = {
        "ours_us_per_cycle": o_us, "ping_us_per_cycle": p_us, "cycles": cycles,
        "ours_total_s": ours.cpu_s, "ping_total_s": peer.cpu_s, "answered": answered,
        "ping_answered": peer_answered}
    part.row(f"{family.label}CPU per ping cycle{path.label}, {cycles} cycles at 1/s "
             f"({answered}/{peer_answered} answered)",
             f"{o_us:.0f} us",
             f"{p_us:.0f} us ({' '.join(ping + ['-i 1'])}"
             f"{', as a user' if path is SocketPath.ECHO else ''})",
             f"{o_us / p_us:.2f}x" if p_us else "-", "<= 1.5x ping's",
             o_us <= 1.5 * p_us and answered == pings and peer.status == 0)
