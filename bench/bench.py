#!/usr/bin/env python3
"""The benchmark suite, run by bench/run inside the lab (lab/run --topology bench, as root).

    bench.py BUILD_DIR OUT_DIR [--quick] [--only PART,...]

Measures the echo engine and the window side by side with their references (iputils ping, the
packets on the wire, a bare Qt window, the same run without a flood) and prints one table. Raw data
(captures, program output) and the table land in OUT_DIR. --quick runs every part with fewer
samples and shorter runs (for trying the suite out; its figures are not the suite's). --only runs
some of the parts: decoder, accuracy, flood, cpu (CPU, idle window and its memory), cadence,
startup.
"""
import datetime
import json
import math
import os
import platform
import re
import signal
import statistics
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lab"))
import labwire  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
OUT = os.path.abspath(sys.argv[2])
QUICK = "--quick" in sys.argv[3:]
PARTS = ["decoder", "accuracy", "flood", "cpu", "cadence", "startup"]
ONLY = sys.argv[sys.argv.index("--only") + 1].split(",") if "--only" in sys.argv else PARTS
FAR = os.environ["PINGTOOL_LAB_FAR"]

CLIENT = "10.77.0.1"
DELAYED = {0: "10.77.0.10", 5: "10.77.0.11", 50: "10.77.0.12", 200: "10.77.0.13"}
# A host whose wire round trip ends just short of a whole millisecond (the three above end a little
# after one): the figures there show what a late time stamp does to a tick counter's worst error.
SHORT_OF_TICK = (4.8, "10.77.0.14")
SILENT = "10.77.0.20"
FLOOD_SOURCE = "10.77.0.30"

ACCURACY_PINGS = 20 if QUICK else 100
CADENCE_CYCLES = 6 if QUICK else 60
CPU_PINGS = 10 if QUICK else 60
FLOOD_PINGS = 10 if QUICK else 30
FLOOD_SILENT_PINGS = 2 if QUICK else 3
FLOOD_RATES = [1000, 10000, 50000]
STARTUP_LAUNCHES = 4 if QUICK else 20
TIMEOUT_MS = 1000  # the window's receive timeout
PAUSE_MS = 1000  # the window's pause between pings

ENV = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=os.path.join(OUT, "xdg"))

# The two ways to ping. "raw": as root, the lab's echo sockets closed (ping_group_range "1 0"), so
# that the engine and iputils ping both take the raw socket. "echo": as an ordinary user without
# any capability, the range open to every group, so that both take the kernel's ICMP echo socket.
# no_new_privs keeps iputils ping's file capability from being granted (leaving it out of the
# bounding set would make its exec fail instead).
UNPRIVILEGED = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all",
                "--no-new-privs"]
PATHS = {"raw": [], "echo": UNPRIVILEGED}


def take_path(name):
    """Opens or closes the lab's echo sockets for the path; the command prefix that runs it."""
    with open("/proc/sys/net/ipv4/ping_group_range", "w") as f:
        f.write("0 2147483647" if name == "echo" else "1 0")
    return PATHS[name]


def path_label(name):
    return " (echo socket)" if name == "echo" else ""


def log(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", file=sys.stderr, flush=True)


def tool(name):
    return os.path.join(BUILD, "bench", name)


def at_far(argv):
    return ["nsenter", f"--net={FAR}"] + argv


# Processes, with their CPU time and peak memory (wait4).


class Spawned:
    def __init__(self, argv, name, env=None):
        self.name = name
        self.out_path = os.path.join(OUT, name + ".out")
        out = os.open(self.out_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        err = os.open(os.path.join(OUT, name + ".err"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC,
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


def run(argv, name, env=None):
    return Spawned(argv, name, env).wait()


# Packet capture on the client's link (tcpdump, nanosecond time stamps).


class Capture:
    def __init__(self, name, bpf):
        self.path = os.path.join(OUT, name + ".pcap")
        self.bpf = bpf

    def __enter__(self):
        self.proc = subprocess.Popen(
            ["tcpdump", "-i", "cli0", "-n", "-Z", "root", "-B", "16384", "-U",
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
        self.packets = read_pcap(self.path)
        return False


def read_pcap(path):
    """ICMP packets of a capture: dicts with t (ns), src, dst, type, id/seq both byte orders."""
    with open(path, "rb") as f:
        data = f.read()
    magic = struct.unpack_from("<I", data, 0)[0]
    scale = 1 if magic == 0xA1B23C4D else 1000
    packets = []
    pos = 24
    while pos + 16 <= len(data):
        sec, frac, incl, _ = struct.unpack_from("<IIII", data, pos)
        frame = data[pos + 16:pos + 16 + incl]
        pos += 16 + incl
        if len(frame) < 14 + 28 or frame[12:14] != b"\x08\x00":
            continue
        ip = frame[14:]
        h = labwire.header_length(ip)
        if ip[9] != 1 or len(ip) < h + 8:
            continue
        icmp = ip[h:]
        packets.append({
            "t": sec * 1_000_000_000 + frac * scale,
            "src": ".".join(map(str, ip[12:16])),
            "dst": ".".join(map(str, ip[16:20])),
            "type": icmp[0],
            "id_le": icmp[4] | icmp[5] << 8, "seq_le": icmp[6] | icmp[7] << 8,
            "id_be": icmp[4] << 8 | icmp[5], "seq_be": icmp[6] << 8 | icmp[7],
        })
    return packets


def wire_round_trips(packets, host, key):
    """Wire round trips (ms) of echo exchanges with host, by key(packet); requests in order."""
    requests, replies = {}, {}
    order = []
    for p in packets:
        if p["type"] == 8 and p["src"] == CLIENT and p["dst"] == host:
            k = key(p)
            if k not in requests:
                requests[k] = p["t"]
                order.append(k)
        elif p["type"] == 0 and p["src"] == host and p["dst"] == CLIENT:
            replies.setdefault(key(p), p["t"])
    return requests, replies, order


# The engine and iputils ping.


def engine_pings(output):
    """(seq, kind, rtt_ms, bytes, wait_us, called_ns, returned_ns) of every ping; failure texts."""
    pings, failures = [], []
    for line in output.splitlines():
        parts = line.split()
        if parts and parts[0] == "ping":
            pings.append(tuple(int(x) for x in parts[1:8]))
        elif parts and parts[0] == "failure":
            failures.append(line[len("failure "):])
    return pings, failures


def engine_errors(spawned, packets, host, path="raw"):
    """Engine round trip minus wire round trip (ms) for every answered ping."""
    # Over the raw socket the engine's requests carry its process id; over echo sockets the kernel
    # gives each socket (each ping) an identifier of its own, and the sequence number alone is ours.
    if path == "echo":
        ident = None
        requests, replies, _ = wire_round_trips(packets, host, lambda p: (None, p["seq_le"]))
    else:
        ident = spawned.pid & 0xFFFF
        requests, replies, _ = wire_round_trips(packets, host,
                                                lambda p: (p["id_le"], p["seq_le"]))
    pings, failures = engine_pings(spawned.output)
    errors, timeouts, unmatched = [], 0, 0
    before_send, after_reply = [], []  # ms from the call to the request on the wire, and so on
    for seq, kind, rtt, _, _, called, returned in pings:
        if kind == 2:
            timeouts += 1
            continue
        k = (ident, seq)
        if k in requests and k in replies:
            errors.append(rtt - (replies[k] - requests[k]) / 1e6)
            before_send.append((requests[k] - called) / 1e6)
            after_reply.append((returned - replies[k]) / 1e6)
        else:
            unmatched += 1
    return {"errors": errors, "timeouts": timeouts, "unmatched": unmatched,
            "failures": failures, "pings": len(pings), "before_send_ms": before_send,
            "after_reply_ms": after_reply}


def iputils_errors(output, packets, host):
    requests, replies, _ = wire_round_trips(packets, host, lambda p: p["seq_be"])
    errors, unmatched = [], 0
    for m in re.finditer(r"icmp_seq=(\d+) ttl=\d+ time=([\d.]+) ms", output):
        seq, rtt = int(m.group(1)), float(m.group(2))
        if seq in requests and seq in replies:
            errors.append(rtt - (replies[seq] - requests[seq]) / 1e6)
        else:
            unmatched += 1
    return {"errors": errors, "unmatched": unmatched}


def cpu_ns(pid):
    """CPU time of all threads of a running process, in ns (the scheduler's own count)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/schedstat") as f:
            total += int(f.read().split()[0])
    return total


def icmp_in_messages():
    with open("/proc/net/snmp") as f:
        lines = [line.split() for line in f if line.startswith("Icmp:")]
    return int(lines[1][lines[0].index("InMsgs")])


# The table.

ROWS = []
RESULTS = {}


def row(metric, ours, reference, compare, goal, met):
    """A line of the table; met None for a line that only informs."""
    ROWS.append((metric, ours, reference, compare, goal,
                 "-" if met is None else "yes" if met else "NO"))


def ms(value, digits=2, sign=False):
    return f"{value:+.{digits}f} ms" if sign else f"{value:.{digits}f} ms"


def print_table(out, markdown=False):
    """The table, aligned; for a Markdown file, with the bars inside cells escaped."""
    head = ("metric", "ours", "reference", "ratio or difference", "goal", "met?")
    rows = [tuple(c.replace("|", "\\|") for c in r) for r in ROWS] if markdown else ROWS
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(6)]

    def line(cells):
        return "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"

    text = [line(head), "|" + "|".join("-" * (w + 2) for w in widths) + "|"]
    text += [line(r) for r in rows]
    print("\n".join(text), file=out, flush=True)


# The parts.


def machine_facts():
    with open("/proc/cpuinfo") as f:
        models = [line.split(":", 1)[1].strip() for line in f if line.startswith("model name")]
    qt = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libqt6widgets6"],
                        capture_output=True, text=True).stdout
    ping = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "iputils-ping"],
                          capture_output=True, text=True).stdout
    gxx = subprocess.run(["g++", "--version"], capture_output=True, text=True).stdout.split("\n")[0]
    return {
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "cpu": f"{models[0] if models else '?'} ({len(models)} logical CPUs)",
        "kernel": platform.release(),
        "load": " ".join(open("/proc/loadavg").read().split()[:3]),
        "qt": qt, "iputils": ping, "compiler": gxx,
    }


def decoder():
    log("decoder throughput (Google Benchmark)")
    reps = 2 if QUICK else 5
    result = run([tool("decoder_bench"), "--benchmark_format=json",
                  f"--benchmark_repetitions={reps}", "--benchmark_report_aggregates_only=true"],
                 "decoder")
    data = json.loads(result.output)
    names = {"BM_DecodeOurEchoReply": "decoder: the answer to our request",
             "BM_DecodeForeignEchoReply": "decoder: another program's echo reply",
             "BM_DecodeTimeExceeded92": "decoder: 92-byte time-exceeded report"}
    RESULTS["decoder"] = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") != "median" or b["run_name"] not in names:
            continue
        rate = b["items_per_second"] / 1e6
        RESULTS["decoder"][b["run_name"]] = rate
        row(names[b["run_name"]] + " (median)", f"{rate:.1f} M/s", "goal 5.0 M/s",
            f"{rate / 5:.1f}x the goal", ">= 5 M datagrams/s", rate >= 5)


def accuracy():
    RESULTS["accuracy"] = {}
    hosts = list(DELAYED.items()) + [SHORT_OF_TICK]
    for path in PATHS:
        for delay, host in hosts:
            accuracy_of(path, delay, host)


def accuracy_of(path, delay, host):
    judged = delay in DELAYED
    prefix = take_path(path)
    name = f"accuracy-{delay}{'-echo' if path == 'echo' else ''}"
    log(f"round-trip accuracy, +{delay} ms{path_label(path)}: {ACCURACY_PINGS} pings each, "
        "ours then iputils")
    with Capture(f"{name}-ours", f"icmp and host {host}") as cap:
        ours = run(prefix + [tool("bench_engine"), "series", host, str(ACCURACY_PINGS),
                             str(TIMEOUT_MS), "5", "25"], f"{name}-ours")
    e = engine_errors(ours, cap.packets, host, path)
    with Capture(f"{name}-ping", f"icmp and host {host}") as cap:
        peer = run(prefix + ["ping", "-n", "-c", str(ACCURACY_PINGS), "-i", "0.05", "-s", "36",
                             "-W", "2", host], f"{name}-ping")
    p = iputils_errors(peer.output, cap.packets, host)
    requests, replies, _ = wire_round_trips(cap.packets, host, lambda q: q["seq_be"])
    wire = [(replies[k] - requests[k]) / 1e6 for k in requests if k in replies]
    RESULTS["accuracy"][f"{delay}{'-echo' if path == 'echo' else ''}"] = {
        "ours": e, "iputils": p, "wire_ms": wire}
    oe, pe = e["errors"], p["errors"]
    if judged:
        label = f"round trip +{delay} ms{path_label(path)}"
    else:
        label = f"  (round trip +{delay} ms{path_label(path)}, wire " \
                f"{statistics.median(wire) if wire else float('nan'):.2f} ms)"
    if not oe or not pe:
        row(label, "no answers", "", "", "", False)
        return
    worst = max(oe, key=abs)
    pworst = max(pe, key=abs)
    lost = e["timeouts"] + e["unmatched"] + len(e["failures"])
    note = f" ({lost} of {e['pings']} unanswered)" if lost else ""
    row(f"{label}: worst error vs wire, n={len(oe)}{note}",
        ms(worst, sign=True), ms(pworst, sign=True) + " (iputils)",
        ms(abs(worst) - abs(pworst), sign=True) + " in |error|",
        "|error| < 1 ms" if judged else "information",
        abs(worst) < 1 and not lost if judged else None)
    om, pm = statistics.fmean(oe), statistics.fmean(pe)
    row(f"{label}: mean error vs wire", ms(om, 3, True),
        ms(pm, 3, True) + " (iputils)", ms(om - pm, 3, True),
        "within +-0.5 ms" if judged else "information", abs(om) <= 0.5 if judged else None)


def flood():
    RESULTS["flood"] = {}
    host = DELAYED[50]
    baseline = None
    for rate in [0] + FLOOD_RATES:
        log(f"flood of {rate}/s: {FLOOD_PINGS} pings of the +50 ms host, "
            f"{FLOOD_SILENT_PINGS} of the silent one")
        flooder = None
        received_before = icmp_in_messages()
        t0 = time.monotonic()
        if rate:
            flooder = Spawned(at_far([tool("bench_flood"), FLOOD_SOURCE, CLIENT, str(rate), "600"]),
                              f"flood-{rate}-flooder")
            time.sleep(0.5)
        with Capture(f"flood-{rate}", f"icmp and host {host}") as cap:
            answered = run([tool("bench_engine"), "series", host, str(FLOOD_PINGS),
                            str(TIMEOUT_MS), "5", "25"], f"flood-{rate}-answering")
        silent = run([tool("bench_engine"), "series", SILENT, str(FLOOD_SILENT_PINGS),
                      str(TIMEOUT_MS), "0", "1"], f"flood-{rate}-silent")
        reached = None
        if flooder:
            flooder.stop()
            m = re.search(r"sent (\d+) in ([\d.]+) s", flooder.output)
            received = icmp_in_messages() - received_before
            took = time.monotonic() - t0
            reached = {"sent_per_s": int(m.group(1)) / float(m.group(2)) if m else 0,
                       "received_per_s": received / took}
        e = engine_errors(answered, cap.packets, host)
        spings, sfail = engine_pings(silent.output)
        waits = [p[4] / 1000 for p in spings if p[1] == 2]
        rtts = [p[2] for p in spings if p[1] == 2]
        busy = answered.cpu_s / ((answered.end_ns - answered.start_ns) / 1e9) * 100
        result = {"errors": e, "engine_cpu_pct": busy, "silent_waits_ms": waits,
                  "silent_rtts": rtts,
                  "silent_failures": sfail, "silent_others": len(spings) - len(waits),
                  "reached": reached}
        RESULTS["flood"][rate] = result
        if rate == 0:
            baseline = result
            continue
        b = baseline
        label = (f"flood {rate // 1000}k/s (sent {reached['sent_per_s']:.0f}/s, "
                 f"arrived {reached['received_per_s']:.0f}/s)")
        false_timeouts = e["timeouts"] + len(e["failures"])
        base_false = b["errors"]["timeouts"] + len(b["errors"]["failures"])
        row(f"{label}: false timeouts, +50 ms host", f"{false_timeouts} of {e['pings']}",
            f"{base_false} of {b['errors']['pings']} (no flood)",
            f"{false_timeouts - base_false:+d}", "0", false_timeouts == 0 and e["pings"] > 0)
        if e["errors"] and b["errors"]["errors"]:
            om, bm = statistics.fmean(e["errors"]), statistics.fmean(b["errors"]["errors"])
            row(f"flood {rate // 1000}k/s: mean round trip minus wire", ms(om, 3, True),
                ms(bm, 3, True) + " (no flood)", ms(om - bm, 3, True) + " added", "< 1 ms added",
                om - bm < 1)
        if waits and b["silent_waits_ms"]:
            worst, bworst = max(waits), max(b["silent_waits_ms"])
            row(f"flood {rate // 1000}k/s: silent host, longest wait (timeout {TIMEOUT_MS} ms)",
                ms(worst), ms(bworst) + " (no flood)", ms(worst - bworst, sign=True),
                f"<= {TIMEOUT_MS + 5} ms",
                worst <= TIMEOUT_MS + 5 and not sfail and len(waits) == len(spings))
        else:
            row(f"flood {rate // 1000}k/s: silent host", "no timeouts recorded", "", "", "", False)


def cpu_and_idle():
    host = DELAYED[5]
    log(f"CPU per ping ({CPU_PINGS} s: the engine and iputils ping -i 1, side by side, half a "
        "second apart) and the idle windows")
    idle_s = CPU_PINGS
    window = Spawned([tool("bench_window"), "idle", str(idle_s)], "idle-window", ENV)
    bare = Spawned([tool("bench_bare_window"), "idle", str(idle_s)], "idle-bare", ENV)
    # The two ping half a second apart, so that neither has its socket open when the other's answer
    # comes (the engine would otherwise wake for ping's answers too: a raw socket takes in every
    # ICMP datagram while it waits). CPU time is read from the cycles between the first and the
    # last ping, without start-up and exit: at 0.5 s and CPU_PINGS - 0.5 s after each one's start.
    # The idle windows run beside the first path.
    RESULTS["cpu"] = {}
    for path in PATHS:
        prefix = take_path(path)
        tag = "-echo" if path == "echo" else ""
        ours = Spawned(prefix + [tool("bench_engine"), "paced", host, str(CPU_PINGS), "1000"],
                       f"cpu{tag}-ours")
        time.sleep(0.5)
        peer = Spawned(prefix + ["ping", "-n", "-q", "-i", "1", "-c", str(CPU_PINGS), "-s", "36",
                                 host], f"cpu{tag}-ping")
        ours_first = cpu_ns(ours.pid)
        time.sleep(0.5)
        peer_first = cpu_ns(peer.pid)
        time.sleep(CPU_PINGS - 1.5)
        ours_last = cpu_ns(ours.pid)
        time.sleep(0.5)
        peer_last = cpu_ns(peer.pid)
        for p in (ours, peer):
            p.wait()
        cycles = CPU_PINGS - 1
        o_us = (ours_last - ours_first) / cycles / 1000
        p_us = (peer_last - peer_first) / cycles / 1000
        answered = sum(1 for p in engine_pings(ours.output)[0] if p[1] == 0)
        m = re.search(r"(\d+) received", peer.output)
        peer_answered = int(m.group(1)) if m else 0
        RESULTS["cpu"][path] = {"ours_us_per_cycle": o_us, "ping_us_per_cycle": p_us,
                                "cycles": cycles, "ours_total_s": ours.cpu_s,
                                "ping_total_s": peer.cpu_s, "answered": answered,
                                "ping_answered": peer_answered}
        row(f"CPU per ping cycle{path_label(path)}, {cycles} cycles at 1/s "
            f"({answered}/{peer_answered} answered)",
            f"{o_us:.0f} us", f"{p_us:.0f} us (ping -i 1{', as a user' if path == 'echo' else ''})",
            f"{o_us / p_us:.2f}x" if p_us else "-", "<= 1.5x ping's",
            o_us <= 1.5 * p_us and answered == CPU_PINGS and peer.status == 0)
    take_path("raw")
    for p in (window, bare):
        p.wait()

    def idle_share(p):
        m = re.search(r"idle (\d+) (\d+)", p.output)
        return int(m.group(1)) / int(m.group(2)) * 100 if m else float("nan")

    w, b = idle_share(window), idle_share(bare)
    RESULTS["idle"] = {"window_pct": w, "bare_pct": b, "window_rss_kb": window.maxrss_kb,
                       "bare_rss_kb": bare.maxrss_kb}
    row(f"CPU of the idle window, {idle_s} s", f"{w:.3f} % of a core", f"{b:.3f} % (bare window)",
        f"{w - b:+.3f} points", "< 0.5 % of a core", w < 0.5)
    return window.maxrss_kb, bare.maxrss_kb


def cadence(bare_rss_kb):
    RESULTS["cadence"] = {}
    rss = None
    for kind, host, delay in (("answering", DELAYED[50], 50), ("silent", SILENT, None)):
        expected_period = PAUSE_MS + (delay if delay is not None else TIMEOUT_MS)
        seconds = (CADENCE_CYCLES + 1) * expected_period / 1000 + 1
        log(f"cadence of the window's run, {kind} host: {CADENCE_CYCLES} cycles, {seconds:.0f} s")
        with Capture(f"cadence-{kind}", f"icmp and host {host}") as cap:
            window = run([tool("bench_window"), "run", host, f"{seconds:.0f}"], f"cadence-{kind}",
                         ENV)
        requests, replies, order = wire_round_trips(cap.packets, host,
                                                    lambda p: (p["id_le"], p["seq_le"]))
        order = order[:CADENCE_CYCLES + 1]
        if len(order) < CADENCE_CYCLES + 1:
            row(f"cadence, {kind} host", f"only {len(order)} requests", "", "", "", False)
            continue
        periods, expected = [], []
        for a, b in zip(order, order[1:]):
            periods.append((requests[b] - requests[a]) / 1e6)
            if delay is None:
                expected.append(float(TIMEOUT_MS + PAUSE_MS))
            elif a in replies:
                expected.append(PAUSE_MS + (replies[a] - requests[a]) / 1e6)
            else:
                expected.append(float("nan"))
        deviations = [p - e for p, e in zip(periods, expected)]
        n = len(periods)
        # A cycle whose answer was not seen on the wire has no expected period: left out.
        known = [i for i in range(n) if not math.isnan(deviations[i])]
        label = "answering host (+50 ms)" if delay is not None else "silent host"
        ref = "1000 ms + its round trip" if delay is not None else "2000 ms"
        if len(known) < 2:
            row(f"cadence, {label}", f"only {len(known)} cycles answered", "", "", "", False)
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
        RESULTS["cadence"][kind] = {"periods": periods, "expected": expected, "behind": behind,
                                    "drift": drift, "window": window.output.strip()}
        row(f"cadence, {label}: worst of {len(known)} cycles{left_out}", ms(periods[worst]),
            ms(expected[worst]) + f" ({ref})", ms(deviations[worst], sign=True),
            "+-5 ms per cycle", abs(deviations[worst]) <= 5)
        row(f"cadence, {label}: drift of the period, first to last cycle",
            ms(statistics.median(periods[i] for i in known)) + " (median)",
            ms(statistics.median(expected[i] for i in known)),
            ms(drift, sign=True) + " drift", "no drift: within +-1 ms", abs(drift) <= 1)
        row(f"  ({label}: {len(known)} cycles in all, mean "
            f"{statistics.fmean(deviations[i] for i in known):+.2f} ms a cycle)",
            ms(sum(periods[i] for i in known), 1), ms(sum(expected[i] for i in known), 1),
            ms(behind, 1, True), "information", None)
        if delay is not None:
            rss = window.maxrss_kb
    if rss is not None and bare_rss_kb is not None:
        row(f"peak RSS of the window, {CADENCE_CYCLES}-cycle run", f"{rss / 1024:.1f} MB",
            f"{bare_rss_kb / 1024:.1f} MB (bare window, idle)",
            f"{(rss - bare_rss_kb) / 1024:+.1f} MB", "<= +10 MB", rss - bare_rss_kb <= 10 * 1024)


def startup(idle_rss):
    log(f"start-up to first paint: {STARTUP_LAUNCHES} launches of each window, taken in turn")
    kinds = {"window": [tool("bench_window"), "startup", "0"],
             "bare": [tool("bench_bare_window"), "startup", "0"],
             "label": [tool("bench_bare_window"), "startup", "0", "label"]}
    times = {k: [] for k in kinds}
    rss = {k: [] for k in kinds}
    stages = {k: {} for k in kinds}
    for i in range(STARTUP_LAUNCHES + 1):
        order = list(kinds) if i % 2 == 0 else list(reversed(kinds))
        for which in order:
            p = run(kinds[which], f"startup-{which}-{i}", ENV)
            m = re.search(r"first-paint (\d+)", p.output)
            if i == 0 or not m:  # the first launch of each only warms the caches
                continue
            times[which].append((int(m.group(1)) - p.start_ns) / 1e6)
            rss[which].append(p.maxrss_kb)
            for name, ns in re.findall(r"stage (\w+) (\d+)", p.output):
                stages[which].setdefault(name, []).append((int(ns) - p.start_ns) / 1e6)
    w, b, lab = (statistics.median(times[k]) for k in ("window", "bare", "label"))
    RESULTS["startup"] = {"times_ms": times, "rss_kb": rss,
                          "stages_median_ms": {k: {n: statistics.median(v) for n, v in st.items()}
                                               for k, st in stages.items()}}
    row(f"start-up to first paint, median of {len(times['window'])}", ms(w, 1),
        ms(b, 1) + " (bare window)", f"{w / b:.2f}x", "<= 1.25x", w <= 1.25 * b)
    # What showing any text costs: the font database is filled, and the first font is opened.
    row("  (bare window with one text label)", ms(lab, 1), ms(b, 1) + " (bare window)",
        f"{lab / b:.2f}x", "information", None)
    row("  (start-up against the bare window with one text label)", ms(w, 1),
        ms(lab, 1) + " (with a label)", f"{w / lab:.2f}x", "information", None)
    wr, br = max(rss["window"]), max(rss["bare"])
    row("peak RSS at first paint", f"{wr / 1024:.1f} MB", f"{br / 1024:.1f} MB (bare window)",
        f"{(wr - br) / 1024:+.1f} MB", "<= +10 MB", wr - br <= 10 * 1024)
    if not idle_rss:
        return
    wi, bi = idle_rss
    row(f"peak RSS after {CPU_PINGS} s idle", f"{wi / 1024:.1f} MB",
        f"{bi / 1024:.1f} MB (bare window)", f"{(wi - bi) / 1024:+.1f} MB", "<= +10 MB",
        wi - bi <= 10 * 1024)


def main():
    os.makedirs(os.path.join(OUT, "xdg"), mode=0o700, exist_ok=True)
    facts = machine_facts()
    started = time.monotonic()
    log(f"benchmark suite{' (quick)' if QUICK else ''}: {facts['cpu']}, kernel {facts['kernel']}, "
        f"load {facts['load']}")
    responder = Spawned(at_far([tool("bench_responder")] +
                               [f"{h}={d}" for d, h in DELAYED.items()] +
                               [f"{SHORT_OF_TICK[1]}={SHORT_OF_TICK[0]}"]), "responder")
    time.sleep(0.3)
    take_path("raw")
    # One exchange with every host first, so that nothing is cold when measuring starts.
    for host in list(DELAYED.values()) + [SHORT_OF_TICK[1]]:
        run(["ping", "-n", "-c", "1", "-W", "1", host], "warm-up")

    idle_rss = None
    if "decoder" in ONLY:
        decoder()
    if "accuracy" in ONLY:
        accuracy()
    if "flood" in ONLY:
        flood()
    if "cpu" in ONLY:
        idle_rss = cpu_and_idle()
    if "cadence" in ONLY:
        cadence(idle_rss[1] if idle_rss else None)
    if "startup" in ONLY:
        startup(idle_rss)
    responder.stop()
    take_path("raw")

    facts["load_after"] = " ".join(open("/proc/loadavg").read().split()[:3])
    facts["minutes"] = round((time.monotonic() - started) / 60, 1)
    RESULTS["facts"] = facts
    with open(os.path.join(OUT, "results.json"), "w") as f:
        json.dump(RESULTS, f, indent=1, default=str)
    with open(os.path.join(OUT, "table.md"), "w") as f:
        print_table(f, markdown=True)
    print(f"\nBenchmarks, {facts['date']}: {facts['cpu']}, kernel {facts['kernel']}, load "
          f"{facts['load']} before and {facts['load_after']} after, {facts['minutes']} min"
          f"{' (QUICK: fewer samples, not the suite figures)' if QUICK else ''}\n")
    print_table(sys.stdout)
    met = sum(1 for r in ROWS if r[5] == "yes")
    missed = sum(1 for r in ROWS if r[5] == "NO")
    print(f"\n{met} goals met, {missed} missed. Raw data: {OUT}")


if __name__ == "__main__":
    main()
