#!/usr/bin/env python3
"""Capture what the kernel's ICMP echo socket hands over, for the translation fixtures here.

The echo socket (AF_INET, SOCK_DGRAM, IPPROTO_ICMP) gives an answer as the ICMP message alone and
a router's report about our request on the socket's error queue. For each target this sends the
same 44-byte echo request as capture.py (sequence 3489, send time 123456 at offset 20, TTL 128)
over an echo socket with IP_RECVERR, IP_RECVTTL and IP_PKTINFO switched on, and writes what one
recvmsg returned -- the sender or target address, the bytes and every control message -- to an
echo_socket_*.txt file:

    name C0A80701            the address recvmsg gave (msg_name)
    data 0000FD6D...         the bytes received
    cmsg LEVEL TYPE HEX      one control message: level, type and data as the kernel gave them

Run it inside the project's namespace lab, as a user whose group the lab's ping_group_range
admits and without CAP_NET_RAW (from the repository root, as root):

    lab/run sh -c 'sysctl -qw net.ipv4.ping_group_range="0 2147483647" &&
        setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
                --bounding-set=-all python3 tests/data/capture_echo_socket.py OUTDIR'

OUTDIR defaults to the directory holding this script.
"""

import os
import select
import socket
import struct
import sys

IP_RECVERR = 11
IP_RECVTTL = 12
IP_PKTINFO = 8
MSG_ERRQUEUE = 0x2000

TARGETS = [
    ("192.168.7.1", "echo_socket_answer.txt", "echo reply from the lab's router"),
    ("10.10.0.5", "echo_socket_host_unreachable.txt",
     "host unreachable (type 3 code 1) from the lab's router, on the error queue"),
    ("10.11.0.5", "echo_socket_prohibited.txt",
     "administratively prohibited (type 3 code 13) from the lab's router, on the error queue"),
    ("10.66.0.5", "echo_socket_ttl_exceeded.txt",
     "time to live exceeded (type 11 code 0) from a router one hop further, on the error queue"),
]


def request():
    data = bytearray(44)
    data[0] = 8
    data[4:6] = b"\x34\x12"
    data[6:8] = struct.pack("<H", 3489)
    data[20:24] = struct.pack("<I", 123456)
    return bytes(data)


def capture(target):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_ICMP)
    s.setsockopt(socket.IPPROTO_IP, socket.IP_TTL, 128)
    for option in (IP_RECVERR, IP_RECVTTL, IP_PKTINFO):
        s.setsockopt(socket.IPPROTO_IP, option, 1)
    s.sendto(request(), (target, 0))
    ready, _, _ = select.select([s], [], [], 2.0)
    if not ready:
        raise SystemExit(f"nothing came back from {target}")
    for flags in (MSG_ERRQUEUE | socket.MSG_DONTWAIT, socket.MSG_DONTWAIT):
        try:
            return s.recvmsg(512, 512, flags)
        except BlockingIOError:
            continue
    raise SystemExit(f"no message for {target}")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for target, name, what in TARGETS:
        data, ancillary, _, address = capture(target)
        lines = [
            f"# {what}, as an ICMP echo socket hands it over.",
            "# Captured in the lab (lab/run) by tests/data/capture_echo_socket.py: a 44-byte echo",
            f"# request to {target}, sequence bytes A1 0D, send time bytes 40 E2 01 00, TTL 128.",
            "name " + socket.inet_aton(address[0]).hex().upper(),
            "data " + data.hex().upper(),
        ]
        for level, kind, payload in ancillary:
            lines.append(f"cmsg {level} {kind} {payload.hex().upper()}")
        with open(os.path.join(out, name), "w") as f:
            f.write("\n".join(lines) + "\n")
        print(f"{name}: {len(data)} bytes, {len(ancillary)} control messages")


if __name__ == "__main__":
    main()
