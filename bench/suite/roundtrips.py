"""The echo engine's and iputils ping's round trips set against the wire."""

from . import lab, wire
from .lab import SocketPath
from .records import EngineOutput, IputilsOutput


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
    if path is SocketPath.ECHO:
        ident = None
        found = wire.exchanges(packets, lab.CLIENT, host, lambda p: (None, p.seq_le))
    else:
        ident = spawned.pid & 0xFFFF
        found = wire.exchanges(packets, lab.CLIENT, host, lambda p: (p.id_le, p.seq_le))
    output = EngineOutput.parse(spawned.output)
    errors, timeouts, unmatched = [], 0, 0
    before_send, after_reply = [], []  # ms from the call to the request on the wire, and so on
    for ping in output.pings:
        if ping.timed_out:
            timeouts += 1
            continue
        k = (ident, ping.seq)
        on_wire = found.round_trip_ms(k)
        if on_wire is None:
            unmatched += 1
            continue
        errors.append(ping.rtt_ms - on_wire)
        before_send.append((found.requests[k] - ping.called_ns) / 1e6)
        after_reply.append((ping.returned_ns - found.replies[k]) / 1e6)
    return {"errors": errors, "timeouts": timeouts, "unmatched": unmatched,
            "failures": output.failures, "pings": len(output.pings),
            "before_send_ms": before_send, "after_reply_ms": after_reply}


def iputils_errors(output, packets, host):
    """iputils ping's round trip minus the wire's (ms) for every reply it printed."""
    found = wire.exchanges(packets, lab.CLIENT, host, lambda p: p.seq_be)
    errors, unmatched = [], 0
    for seq, rtt in IputilsOutput.parse(output).replies:
        on_wire = found.round_trip_ms(seq)
        if on_wire is None:
            unmatched += 1
        else:
            errors.append(rtt - on_wire)
    return {"errors": errors, "unmatched": unmatched}
