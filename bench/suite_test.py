#!/usr/bin/env python3
"""Unit tests of the benchmark suite's reading of its programs' output and of the packets, on small
samples: python3 bench/suite_test.py (no root, no build, no lab)."""
import argparse
import os
import re
import socket
import struct
import sys
import unittest
from types import SimpleNamespace

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lab"))
import labwire  # noqa: E402
from suite import options, records, roundtrips, wire  # noqa: E402
from suite.lab import IPV4, IPV6, SocketPath  # noqa: E402
from suite.records import ReplyKind  # noqa: E402


class EngineOutputTest(unittest.TestCase):
    def test_pings_and_failures_by_kind_name(self):
        out = records.EngineOutput.parse(
            "ping 1 rsEcho 5 40 5123 1000 6000\n"
            "ping 2 rsTimeOut 0 0 1000200 7000 1007000\n"
            "failure Socket Error # 10065\n"
            "ping 3 rsErrorUnreachable 0 56 300 8000 9000\n")
        self.assertEqual([(p.seq, p.kind) for p in out.pings],
                         [(1, ReplyKind.rsEcho), (2, ReplyKind.rsTimeOut),
                          (3, ReplyKind.rsErrorUnreachable)])
        self.assertEqual([(p.answered, p.timed_out) for p in out.pings],
                         [(True, False), (False, True), (False, False)])
        self.assertEqual(out.pings[1], records.EnginePing(2, ReplyKind.rsTimeOut, 0, 0, 1000200,
                                                          7000, 1007000))
        self.assertEqual(out.failures, ["Socket Error # 10065"])

    def test_the_kinds_are_the_engines(self):
        # The enumerators of TReplyStatusTypes in the engine's header, in order.
        header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "icmp",
                              "IdIcmpClient.h")
        with open(header) as f:
            body = f.read().split("enum TReplyStatusTypes", 1)[1].split("};", 1)[0]
        names = re.findall(r"^\s*(rs\w+),", body, re.M)
        self.assertEqual(names, [k.name for k in ReplyKind])

    def test_what_it_refuses(self):
        for text in ("ping 1 2 5 40 5123 1000 6000",  # an ordinal, not a name
                     "ping 1 rsEcho 5 40 5123 1000",  # a field short
                     "ping 1 rsEcho 5 40 5123 1000 6000 7",
                     "pong 1 rsEcho 5 40 5123 1000 6000"):
            with self.subTest(text=text), self.assertRaises(ValueError):
                records.EngineOutput.parse(text)


class WindowLinesTest(unittest.TestCase):
    def test_settings(self):
        self.assertEqual(records.WindowSettings.parse("settings 1000 750\n"),
                         records.WindowSettings(receive_timeout_ms=1000, pause_ms=750))
        for text in ("", "stage main 5\n", "settings 1000\n"):
            with self.subTest(text=text), self.assertRaises(ValueError):
                records.WindowSettings.parse(text)

    def test_startup_stages_in_order(self):
        s = records.WindowStartup.parse("stage main 10\nstage application 25\nstage window 40\n"
                                        "stage shown 41\nfirst-paint 57\n")
        self.assertEqual(s.first_paint_ns, 57)
        self.assertEqual([n for n, _ in s.stages], ["main", "application", "window", "shown"])
        self.assertIsNone(records.WindowStartup.parse("stage main 10\n").first_paint_ns)

    def test_history_beside_a_run(self):
        self.assertEqual(records.HistoryProbe.parse("idle 10 20\nhistory 4195551 62\n"),
                         records.HistoryProbe(bytes=4195551, pings=62))
        self.assertIsNone(records.HistoryProbe.parse("idle 10 20\n"))

    def test_idle_share(self):
        self.assertAlmostEqual(records.WindowIdle.parse("idle 1500 60000000\n").share_pct, 0.0025)
        self.assertIsNone(records.WindowIdle.parse(""))


class BenchmarkMedianTest(unittest.TestCase):
    def test_medians_in_ms_with_their_counters(self):
        text = """{"context": {}, "benchmarks": [
          {"run_name": "BM_HistoryDay", "aggregate_name": "mean", "real_time": 9.0,
           "cpu_time": 9.0, "time_unit": "ms", "heap_bytes": 1.0},
          {"run_name": "BM_HistoryDay", "aggregate_name": "median", "real_time": 6.5,
           "cpu_time": 6.1, "time_unit": "ms", "iterations": 3, "repetitions": 5,
           "threads": 1, "heap_bytes": 4194320.0, "bytes": 4194870.0},
          {"run_name": "BM_GraphRedrawDay/2", "aggregate_name": "median", "real_time": 6770.0,
           "cpu_time": 6650.0, "time_unit": "us", "iterations": 86}]}"""
        day, redraw = records.BenchmarkMedian.all(text)
        self.assertEqual((day.name, day.real_ms), ("BM_HistoryDay", 6.5))
        self.assertEqual(day.counters, {"heap_bytes": 4194320.0, "bytes": 4194870.0})
        self.assertEqual(redraw.name, "BM_GraphRedrawDay/2")
        self.assertAlmostEqual(redraw.real_ms, 6.77)
        self.assertEqual(redraw.counters, {})


class OnlyTest(unittest.TestCase):
    def test_parts_in_the_suites_order(self):
        o = options.parse(["b", "o", "--only", "startup,cadence"])
        self.assertEqual(o.parts, ["cadence", "startup"])
        self.assertEqual(options.parse(["b", "o"]).parts, list(options.PARTS))

    def test_unknown_or_empty_part(self):
        for value in ("nosuch", "cadence,nosuch", ","):
            with self.subTest(value=value), self.assertRaises(argparse.ArgumentTypeError):
                options.part_list(value)


def frame(src, dst, icmp_type, ident, seq, little_endian, next_header=58):
    """An Ethernet frame with an ICMP echo message, over IPv6 (next_header after the IPv6 header)
    when the addresses are IPv6 ones; identifier and sequence in the given order."""
    order = "<" if little_endian else ">"
    icmp = bytes([icmp_type, 0, 0, 0]) + struct.pack(order + "HH", ident, seq) + bytes(36)
    if ":" in src:
        ip = struct.pack("!IHBB", 6 << 28, len(icmp), next_header, 64)
        ip += socket.inet_pton(socket.AF_INET6, src) + socket.inet_pton(socket.AF_INET6, dst)
        return bytes(12) + b"\x86\xdd" + ip + icmp
    ip = labwire.ipv4_header([int(x) for x in src.split(".")], [int(x) for x in dst.split(".")],
                             20 + len(icmp))
    return bytes(12) + b"\x08\x00" + ip + icmp


def pcap(frames):
    """A capture file with nanosecond time stamps of (t_ns, frame) pairs."""
    data = struct.pack("<IHHiIII", 0xA1B23C4D, 2, 4, 0, 0, 65535, 1)
    for t, f in frames:
        data += struct.pack("<IIII", t // 1_000_000_000, t % 1_000_000_000, len(f), len(f)) + f
    return data


# Per family: its echo request and reply types, and the other family's (which are no echo here).
FAMILIES = [(IPV4, 8, 0, (128, 129)), (IPV6, 128, 129, (8, 0))]


class WireTest(unittest.TestCase):
    def test_round_trips_by_key(self):
        for family, request, reply, foreign in FAMILIES:
            client, host, other = family.client, family.delayed[50], family.delayed[200]
            with self.subTest(family=family.capture_protocol):
                packets = wire.read_pcap(pcap([
                    (1_000_000_000, frame(client, host, request, 0x1234, 1, True)),
                    (1_050_250_000, frame(host, client, reply, 0x1234, 1, True)),
                    (2_000_000_000, frame(client, host, request, 0x1234, 2, True)),  # unanswered
                    (2_000_100_000, frame(client, other, request, 0x1234, 3, True)),
                    # the other family's echo types are not echoes in this one
                    (2_000_200_000, frame(client, host, foreign[0], 0x1234, 4, True)),
                    (2_000_300_000, frame(host, client, foreign[1], 0x1234, 2, True)),
                    # an IPv6 packet whose next header is not ICMPv6 (hop-by-hop options)
                    (2_000_400_000, frame(IPV6.client, IPV6.delayed[50], 128, 0x1234, 5, True,
                                          next_header=0)),
                ]))
                self.assertEqual(len(packets), 6)
                self.assertEqual((packets[0].t, packets[0].src, packets[0].dst),
                                 (1_000_000_000, client, host))
                self.assertEqual((packets[0].id_le, packets[0].seq_le), (0x1234, 1))
                self.assertEqual((packets[0].id_be, packets[0].seq_be), (0x3412, 0x0100))
                found = wire.exchanges(packets, client, host, lambda p: (p.id_le, p.seq_le))
                self.assertEqual(found.order, [(0x1234, 1), (0x1234, 2)])
                self.assertAlmostEqual(found.round_trip_ms((0x1234, 1)), 50.25)
                self.assertIsNone(found.round_trip_ms((0x1234, 2)))
                self.assertEqual(found.round_trips_ms(), [found.round_trip_ms((0x1234, 1))])

    def test_engine_errors_match_on_the_path_s_identifier(self):
        # The engine's requests carry its process id over the raw socket; over echo sockets the
        # kernel's identifier, so that only the sequence number can match them. Either family.
        pid = 0x51234
        spawned = SimpleNamespace(pid=pid, output=(
            "ping 1 rsEcho 50 40 0 999900000 1050500000\n"
            "ping 2 rsEcho 51 40 0 1999900000 2050700000\n"
            "ping 3 rsTimeOut 0 0 1000000 3000000000 4000000000\n"))
        for family, request, reply, _ in FAMILIES:
            client, host = family.client, family.delayed[50]
            with self.subTest(family=family.capture_protocol):
                packets = wire.read_pcap(pcap([
                    (1_000_000_000, frame(client, host, request, 0x7777, 1, True)),
                    (1_050_400_000, frame(host, client, reply, 0x7777, 1, True)),
                    (2_000_000_000, frame(client, host, request, pid & 0xFFFF, 2, True)),
                    (2_050_600_000, frame(host, client, reply, pid & 0xFFFF, 2, True)),
                ]))
                raw = roundtrips.engine_errors(spawned, packets, host, SocketPath.RAW)
                self.assertEqual((raw.timeouts, raw.unmatched, raw.pings, raw.lost), (1, 1, 3, 2))
                self.assertEqual([round(e, 3) for e in raw.errors], [0.4])
                echo = roundtrips.engine_errors(spawned, packets, host, SocketPath.ECHO)
                self.assertEqual((echo.timeouts, echo.unmatched), (1, 0))
                self.assertEqual([round(e, 3) for e in echo.errors], [-0.4, 0.4])
                self.assertEqual([round(x, 3) for x in echo.before_send_ms], [0.1, 0.1])

    def test_iputils_errors_by_big_endian_sequence(self):
        # ping writes its sequence number high byte first; its lines as it prints them.
        for family, request, reply, _ in FAMILIES:
            client, host = family.client, family.delayed[5]
            with self.subTest(family=family.capture_protocol):
                packets = wire.read_pcap(pcap([
                    (1_000_000_000, frame(client, host, request, 0x4242, 1, False)),
                    (1_005_300_000, frame(host, client, reply, 0x4242, 1, False)),
                    (2_000_000_000, frame(client, host, request, 0x4242, 258, False)),
                    (2_005_100_000, frame(host, client, reply, 0x4242, 258, False)),
                ]))
                output = (f"PING {host} ({host}) 36 data bytes\n"
                          f"44 bytes from {host}: icmp_seq=1 ttl=64 time=5.36 ms\n"
                          f"44 bytes from {host}: icmp_seq=258 ttl=64 time=5.14 ms\n"
                          f"44 bytes from {host}: icmp_seq=3 ttl=64 time=5.2 ms\n"
                          "3 packets transmitted, 3 received, 0% packet loss, time 2003ms\n")
                found = roundtrips.iputils_errors(output, packets, host)
                self.assertEqual([round(e, 3) for e in found.errors], [0.06, 0.04])
                self.assertEqual((found.pings, found.unmatched), (3, 1))


if __name__ == "__main__":
    unittest.main()
