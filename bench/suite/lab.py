"""The lab as the suite sees it: its addresses, the two ways to ping, and the programs it runs there
(with their CPU time and peak memory) and the packets it captures on the client's link."""
import enum
import ipaddress
import os
import re
import signal
import subprocess
import sys
import time
from dataclasses import dataclass
from typing import NamedTuple

from . import wire


class DelayedHost(NamedTuple):
    delay_ms: float
    address: str


@dataclass(frozen=True)
class Family:
    """One address family of the lab: its addresses (lab/topologies/bench.sh makes them), what
    captures its echo exchanges, how iputils ping is told to use it, and what the table's lines,
    file names and result keys add for it."""
    client: str
    delayed: dict  # delay (ms) -> the address answered that late; the goals judge these hosts
    # A host whose wire round trip ends just short of a whole millisecond (the delayed ones end a
    # little after one): the figures there show what a late time stamp does to a tick counter's
    # worst error.
    short_of_tick: DelayedHost
    silent: str
    capture_protocol: str  # tcpdump's word for the family's ICMP
    ping_options: tuple  # what iputils ping is given besides the host
    label: str
    tag: str

    def capture_filter(self, host):
        """The packet filter for the echo exchanges with host."""
        return f"{self.capture_protocol} and host {host}"

    @property
    def answering(self):
        """Every address that bench_responder answers, with its delay (ms)."""
        return list(self.delayed.items()) + [tuple(self.short_of_tick)]


IPV4 = Family(client="10.77.0.1",
              delayed={0: "10.77.0.10", 5: "10.77.0.11", 50: "10.77.0.12", 200: "10.77.0.13"},
              short_of_tick=DelayedHost(4.8, "10.77.0.14"), silent="10.77.0.20",
              capture_protocol="icmp", ping_options=(), label="", tag="")
IPV6 = Family(client="fd77::1",
              delayed={0: "fd77::10", 5: "fd77::11", 50: "fd77::12", 200: "fd77::13"},
              short_of_tick=DelayedHost(4.8, "fd77::14"), silent="fd77::20",
              capture_protocol="icmp6", ping_options=("-6",), label="IPv6 ", tag="-ipv6")
FAMILIES = (IPV4, IPV6)
FLOOD_SOURCE = "10.77.0.30"  # IPv4 only


def family_of(address):
    """The family of one of the lab's addresses (an address text)."""
    return IPV6 if ipaddress.ip_address(address).version == 6 else IPV4


CLIENT_LINK = "cli0"


def log(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", file=sys.stderr, flush=True)


# The two ways to ping. RAW: as root, the lab's echo sockets closed (ping_group_range "1 0"), so
# that the engine and iputils ping both take the raw socket. ECHO: as an ordinary user without any
# capability, the range open to every group, so that both take the kernel's ICMP echo socket.
# no_new_privs keeps iputils ping's file capability from being granted (leaving it out of the
# bounding set would make its exec fail instead).
UNPRIVILEGED = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all",
                "--no-new-privs")


ECHO_SOCKETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "lab",
                            "echo-sockets")


class SocketPath(enum.Enum):
    RAW = "raw"
    ECHO = "echo"

    def take(self):
        """Opens or closes the lab's echo sockets for this path; the command prefix that runs it."""
        subprocess.run(["bash", ECHO_SOCKETS, "open" if self is SocketPath.ECHO else "close"],
                       check=True)
        return list(UNPRIVILEGED) if self is SocketPath.ECHO else []

    @property
    def label(self):
        """What the table adds to a line measured on this path."""
        return " (echo socket)" if self is SocketPath.ECHO else ""

    @property
    def tag(self):
        """What file names and result keys add for this path."""
        return "-echo" if self is SocketPath.ECHO else ""


class Spawned:
    """A program started with its output in OUT_DIR/NAME.out and .err; wait() gives its exit code,
    CPU time and peak memory (wait4)."""

    def __init__(self, argv, out_dir, name, env=None):
        self.name = name
        self.out_path = os.path.join(out_dir, name + ".out")
        out = os.open(self.out_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        err = os.open(os.path.join(out_dir, name + ".err"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC,
                      0o644)
        self.start_ns = time.monotonic_ns()
        self.pid = os.posix_spawnp(argv[0], argv, env or os.environ,
                                   file_actions=[(os.POSIX_SPAWN_DUP2, out, 1),
                                                 (os.POSIX_SPAWN_DUP2, err, 2)])
        os.close(out)
        os.close(err)
        self.status = None

    def wait(self, stopping=False):
        _, status, usage = os.wait4(self.pid, 0)
        self.end_ns = time.monotonic_ns()
        self.status = os.waitstatus_to_exitcode(status)
        self.cpu_s = usage.ru_utime + usage.ru_stime
        self.maxrss_kb = usage.ru_maxrss
        with open(self.out_path, encoding="utf-8", errors="replace") as f:
            self.output = f.read()
        if self.status != 0 and not stopping:
            log(f"{self.name} exited with {self.status}; see {self.out_path[:-4]}.err")
        return self

    def stop(self):
        os.kill(self.pid, signal.SIGTERM)
        return self.wait(stopping=True)


class Capture:
    """tcpdump on the client's link while the block runs (nanosecond time stamps); afterwards
    .packets holds the ICMP packets captured (wire.Packet) and .dropped what the kernel dropped."""

    def __init__(self, path, bpf):
        self.path = path
        self.bpf = bpf

    def __enter__(self):
        self.proc = subprocess.Popen(
            ["tcpdump", "-i", CLIENT_LINK, "-n", "-Z", "root", "-B", "16384", "-U",
             "--time-stamp-precision=nano", "-w", self.path, self.bpf],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        line = self.proc.stderr.readline()
        if "listening" not in line:
            raise RuntimeError(f"tcpdump did not start: {line}")
        return self

    def __exit__(self, *exc):
        # tcpdump hands packets over a block at a time (so that it does not wake up for every packet
        # while the measured programs run); a block is handed over at the latest after 1 s.
        time.sleep(1.5)
        self.proc.send_signal(signal.SIGINT)
        rest = self.proc.communicate()[1]
        dropped = re.search(r"(\d+) packets dropped by kernel", rest)
        self.dropped = int(dropped.group(1)) if dropped else 0
        with open(self.path, "rb") as f:
            self.packets = wire.read_pcap(f.read())
        return False


def cpu_ns(pid):
    """CPU time of all threads of a running process and of its children (the socket helper), in ns
    (the scheduler's own count)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/schedstat") as f:
            total += int(f.read().split()[0])
        with open(f"/proc/{pid}/task/{task}/children") as f:
            total += sum(cpu_ns(int(child)) for child in f.read().split())
    return total


def icmp_in_messages():
    """The ICMP messages that the client's kernel has taken in (Icmp InMsgs)."""
    with open("/proc/net/snmp") as f:
        lines = [line.split() for line in f if line.startswith("Icmp:")]
    return int(lines[1][lines[0].index("InMsgs")])


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


@dataclass(frozen=True)
class Far:
    """The hosts' side of the lab: its network namespace (PINGTOOL_LAB_FAR from lab/run)."""
    netns: str

    @classmethod
    def from_environment(cls):
        netns = os.environ.get("PINGTOOL_LAB_FAR")
        if not netns:
            raise SystemExit("suite: PINGTOOL_LAB_FAR is not set; bench/run runs the suite in its lab")
        return cls(netns)

    def command(self, argv):
        """argv run in the hosts' network namespace."""
        return ["nsenter", f"--net={self.netns}"] + argv
