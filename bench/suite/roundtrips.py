"""The echo engine's and iputils ping's round trips set against the wire."""
from dataclasses import dataclass, field

from . import lab, wire
from .lab import SocketPath
from .records import EngineOutput, IputilsOutput


@dataclass
class WireErrors:
    """A program's round trip minus the wire's (ms) for every answer it reported, and what its other
    pings came to: timed out, not found on the wire, failed (the texts)."""
    errors: list
    pings: int = 0
    timeouts: int = 0
    unmatched: int = 0
    failures: list = field(default_factory=list)
    before_send_ms: list = field(default_factory=list)  # from the call to the request on the wire
    after_reply_ms: list = field(default_factory=list)  # from the reply on the wire to the return

    @property
    def lost(self):
        """The pings without an answer matched on the wire."""
        return self.timeouts + self.unmatched + len(self.failures)


def engine_series(ctx, host, count, name, prefix=(), gaps=(5, 25)):
    """bench_engine pinging host count times with the window's receive timeout, a random pause of
    gaps (ms) after each ping."""
    timeout = ctx.window_settings().receive_timeout_ms
    return ctx.run(list(prefix) + [ctx.tool("bench_engine"), "series", host, str(count),
                                   str(timeout), str(gaps[0]), str(gaps[1])], name)


def engine_errors(spawned, packets, host, path=SocketPath.RAW):
    """Engine round trip minus wire round trip (ms) for every answered ping, and what else the
    pings came to."""
    # Over the raw socket the engine's requests carry its process id; over echo sockets the kernel
    # gives each socket (each ping) an identifier of its own, and the sequence number alone is ours.
    # ICMPv6 echo messages carry both in the same place as ICMP ones.
    client = lab.family_of(host).client
    if path is SocketPath.ECHO:
        ident = None
        found = wire.exchanges(packets, client, host, lambda p: (None, p.seq_le))
    else:
        ident = spawned.pid & 0xFFFF
        found = wire.exchanges(packets, client, host, lambda p: (p.id_le, p.seq_le))
    output = EngineOutput.parse(spawned.output)
    found_errors = WireErrors([], pings=len(output.pings), failures=output.failures)
    for ping in output.pings:
        if ping.timed_out:
            found_errors.timeouts += 1
            continue
        k = (ident, ping.seq)
        on_wire = found.round_trip_ms(k)
        if on_wire is None:
            found_errors.unmatched += 1
            continue
        found_errors.errors.append(ping.rtt_ms - on_wire)
        found_errors.before_send_ms.append((found.requests[k] - ping.called_ns) / 1e6)
        found_errors.after_reply_ms.append((ping.returned_ns - found.replies[k]) / 1e6)
    return found_errors


def iputils_errors(output, packets, host):
    """iputils ping's round trip minus the wire's (ms) for every reply it printed."""
    found = wire.exchanges(packets, lab.family_of(host).client, host, lambda p: p.seq_be)
    replies = IputilsOutput.parse(output).replies
    found_errors = WireErrors([], pings=len(replies))
    for seq, rtt in replies:
        on_wire = found.round_trip_ms(seq)
        if on_wire is None:
            found_errors.unmatched += 1
        else:
            found_errors.errors.append(rtt - on_wire)
    return found_errors
