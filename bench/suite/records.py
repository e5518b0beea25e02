"""What the programs under test print, read into records: the echo engine's pings (bench_engine),
the windows' lines (bench_window, bench_bare_window), iputils ping's replies, the flood's report and
the decoder's benchmark."""
import enum
import json
import re
from dataclasses import dataclass, field


class ReplyKind(enum.Enum):
    """The kinds of outcome of one ping (the engine's TReplyStatusTypes), looked up by the
    enumerator's name, which bench_engine prints; each member's value is that name, so that no
    number can be mistaken for the engine's."""
    rsEcho = "rsEcho"
    rsError = "rsError"
    rsTimeOut = "rsTimeOut"
    rsErrorUnreachable = "rsErrorUnreachable"
    rsErrorTTLExceeded = "rsErrorTTLExceeded"
    rsErrorPacketTooBig = "rsErrorPacketTooBig"
    rsErrorParameter = "rsErrorParameter"
    rsErrorDatagramConversion = "rsErrorDatagramConversion"
    rsErrorSecurityFailure = "rsErrorSecurityFailure"
    rsSourceQuench = "rsSourceQuench"
    rsRedirect = "rsRedirect"
    rsTimeStamp = "rsTimeStamp"
    rsInfoRequest = "rsInfoRequest"
    rsAddressMaskRequest = "rsAddressMaskRequest"
    rsTraceRoute = "rsTraceRoute"
    rsMobileHostReg = "rsMobileHostReg"
    rsMobileHostRedir = "rsMobileHostRedir"
    rsIPv6WhereAreYou = "rsIPv6WhereAreYou"
    rsIPv6IAmHere = "rsIPv6IAmHere"
    rsSKIP = "rsSKIP"

    @classmethod
    def named(cls, name):
        try:
            return cls[name]
        except KeyError:
            raise ValueError(f"unknown reply kind {name!r}") from None


@dataclass(frozen=True)
class EnginePing:
    """One ping of bench_engine: "ping SEQ KIND RTT_MS BYTES WAIT_US CALLED_NS RETURNED_NS"."""
    seq: int
    kind: ReplyKind
    rtt_ms: int
    bytes: int
    wait_us: int  # the wall time that Ping took
    called_ns: int  # CLOCK_REALTIME when Ping was called and when it returned
    returned_ns: int

    @classmethod
    def parse(cls, fields):
        if len(fields) != 7:
            raise ValueError(f"a ping line has 7 fields, not {len(fields)}: {' '.join(fields)}")
        seq, kind, rtt, size, wait, called, returned = fields
        return cls(int(seq), ReplyKind.named(kind), int(rtt), int(size), int(wait), int(called),
                   int(returned))

    @property
    def answered(self):
        return self.kind is ReplyKind.rsEcho

    @property
    def timed_out(self):
        return self.kind is ReplyKind.rsTimeOut


@dataclass
class EngineOutput:
    """All that one run of bench_engine printed: its pings in order, and the texts of the pings
    that raised ("failure TEXT")."""
    pings: list = field(default_factory=list)
    failures: list = field(default_factory=list)

    @classmethod
    def parse(cls, text):
        out = cls()
        for line in text.splitlines():
            word, _, rest = line.partition(" ")
            if word == "ping":
                out.pings.append(EnginePing.parse(rest.split()))
            elif word == "failure":
                out.failures.append(rest)
            elif line.strip():
                raise ValueError(f"not a line of bench_engine: {line!r}")
        return out


@dataclass(frozen=True)
class IputilsOutput:
    """iputils ping's output: each reply's (sequence number, round trip in ms), and how many
    replies its summary counts (None without a summary)."""
    replies: list
    received: int | None

    @classmethod
    def parse(cls, text):
        replies = [(int(m.group(1)), float(m.group(2)))
                   for m in re.finditer(r"icmp_seq=(\d+) ttl=\d+ time=([\d.]+) ms", text)]
        m = re.search(r"(\d+) received", text)
        return cls(replies, int(m.group(1)) if m else None)


def _lines(text, word):
    """The fields after word of every line of text that starts with it."""
    return [line.split()[1:] for line in text.splitlines() if line.split()[:1] == [word]]


def _one(text, word, count):
    """The count integers of the last line starting with word; None when there is none."""
    found = _lines(text, word)
    if not found:
        return None
    if len(found[-1]) != count:
        raise ValueError(f"a {word} line has {count} fields: {' '.join(found[-1])}")
    return [int(x) for x in found[-1]]


@dataclass(frozen=True)
class WindowSettings:
    """The window's run as the window sets it up ("settings TIMEOUT_MS PAUSE_MS")."""
    receive_timeout_ms: int
    pause_ms: int

    @classmethod
    def parse(cls, text):
        values = _one(text, "settings", 2)
        if values is None:
            raise ValueError("bench_window printed no settings line")
        return cls(*values)


@dataclass(frozen=True)
class WindowStartup:
    """A start-up of a window: when its first paint was done and when it passed each step of
    start-up ("first-paint NS", "stage NAME NS"; CLOCK_MONOTONIC). first_paint_ns is None when
    the window never painted."""
    first_paint_ns: int | None
    stages: list  # (name, ns) in order

    @classmethod
    def parse(cls, text):
        paint = _one(text, "first-paint", 1)
        stages = []
        for fields in _lines(text, "stage"):
            if len(fields) != 2:
                raise ValueError(f"a stage line has 2 fields: {' '.join(fields)}")
            stages.append((fields[0], int(fields[1])))
        return cls(paint[0] if paint else None, stages)


@dataclass(frozen=True)
class WindowIdle:
    """A window standing idle: its CPU time and the wall time of the idle stretch
    ("idle CPU_US WALL_US")."""
    cpu_us: int
    wall_us: int

    @classmethod
    def parse(cls, text):
        values = _one(text, "idle", 2)
        return cls(*values) if values else None

    @property
    def share_pct(self):
        """The CPU time as a percentage of one core over the idle stretch."""
        return self.cpu_us / self.wall_us * 100


@dataclass(frozen=True)
class FloodReport:
    """What bench_flood sent ("sent COUNT in SECONDS s")."""
    sent: int
    seconds: float

    @classmethod
    def parse(cls, text):
        m = re.search(r"sent (\d+) in ([\d.]+) s", text)
        return cls(int(m.group(1)), float(m.group(2))) if m else None

    @property
    def per_second(self):
        return self.sent / self.seconds if self.seconds else 0


@dataclass(frozen=True)
class HistoryProbe:
    """The history beside a run ("history BYTES PINGS"): its bytes by the store's count and the
    outcomes of the run going on."""
    bytes: int
    pings: int

    @classmethod
    def parse(cls, text):
        values = _one(text, "history", 2)
        return cls(*values) if values else None


@dataclass(frozen=True)
class BenchmarkMedian:
    """The median aggregate of one Google Benchmark benchmark: its wall time in ms and its user
    counters."""
    name: str
    real_ms: float
    counters: dict

    _UNITS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    _FIELDS = {"family_index", "per_family_instance_index", "repetitions", "repetition_index",
               "threads", "iterations", "real_time", "cpu_time"}

    @classmethod
    def all(cls, text):
        """The median aggregates of Google Benchmark's JSON output, in its order."""
        found = []
        for b in json.loads(text)["benchmarks"]:
            if b.get("aggregate_name") != "median":
                continue
            counters = {k: v for k, v in b.items()
                        if isinstance(v, (int, float)) and k not in cls._FIELDS}
            found.append(cls(b["run_name"], b["real_time"] * cls._UNITS[b["time_unit"]],
                             counters))
        return found


@dataclass(frozen=True)
class DecoderRate:
    """The median rate of one of decoder_bench's benchmarks, datagrams a second."""
    name: str
    per_second: float

    @classmethod
    def medians(cls, text):
        """The median aggregates of Google Benchmark's JSON output, in its order."""
        return [cls(b["run_name"], b["items_per_second"])
                for b in json.loads(text)["benchmarks"] if b.get("aggregate_name") == "median"]
