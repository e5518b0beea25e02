#!/usr/bin/env python3
"""Capture real ICMP datagrams for the parser fixtures in this directory.

Sends one echo request to each target over a raw IPv4 ICMP socket and writes
the datagram that answers it -- exactly as the raw socket hands it over, IPv4
header first -- to a .hex fixture file.

Run it as root inside a throw-away network namespace lab, e.g.

    lab/run python3 tests/data/capture.py [OUTDIR]

OUTDIR defaults to the directory holding this script.
"""

import os
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "lab"))
import labwire  # noqa: E402

IDENT = 0x1234
SEQUENCE = 3489
SEND_TIME = 123456
REQUEST_SIZE = 44
TTL = 128
TIMEOUT = 2.0

TARGETS = [
    ("192.168.1.1", "echo_reply.hex", "echo reply (type 0 code 0)"),
    ("10.10.0.5", "host_unreachable.hex",
     "destination unreachable, host unreachable (type 3 code 1)"),
    ("10.11.0.5", "admin_prohibited.hex",
     "destination unreachable, administratively prohibited (type 3 code 13)"),
    ("10.66.0.5", "ttl_exceeded.hex",
     "time exceeded, time to live exceeded in transit (type 11 code 0)"),
]


def build_request():
    # The tool writes its id, sequence and send time low byte first; only the
    # checksum sits in network order, as the wire format demands.
    packet = bytearray(REQUEST_SIZE)
    packet[0] = 8  # echo request
    packet[1] = 0
    struct.pack_into("<H", packet, 4, IDENT)
    struct.pack_into("<H", packet, 6, SEQUENCE)
    struct.pack_into("<I", packet, 20, SEND_TIME)
    labwire.put_checksum(packet, 2)
    return bytes(packet)


def answers_request(datagram, source, target, marker):
    """True when the datagram answers our request to target."""
    if len(datagram) < 20:
        return False
    ihl = labwire.header_length(datagram)
    icmp = datagram[ihl:]
    if len(icmp) < 8:
        return False
    kind = icmp[0]
    if kind == 0:
        return source == target and icmp[4:8] == marker
    if kind in (3, 11):
        inner = icmp[8:]
        if len(inner) < 20:
            return False
        inner_ihl = labwire.header_length(inner)
        quoted = inner[inner_ihl:]
        return (socket.inet_ntoa(inner[16:20]) == target
                and len(quoted) >= 8 and quoted[0] == 8
                and quoted[4:8] == marker)
    return False


def capture(sock, request, target):
    marker = request[4:8]
    sock.sendto(request, (target, 0))
    deadline = time.monotonic() + TIMEOUT
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError("no answer from %s" % target)
        sock.settimeout(left)
        datagram, (source, _) = sock.recvfrom(4096)
        if answers_request(datagram, source, target, marker):
            return datagram, source


def hex_lines(data):
    return [" ".join("%02X" % b for b in data[i:i + 16])
            for i in range(0, len(data), 16)]


def write_fixture(path, datagram, source, target, description):
    lines = [
        "# %s from %s, as a raw IPv4 ICMP socket receives it (IPv4 header first)."
        % (description, source),
        "# Captured from a Linux kernel router in a test network namespace by"
        " tests/data/capture.py.",
        "# Length: %d bytes." % len(datagram),
        "# Provoked by a %d-byte echo request to %s, TTL %d: id bytes 34 12,"
        " sequence bytes A1 0D, send time bytes 40 E2 01 00 at offset 20, rest zero."
        % (REQUEST_SIZE, target, TTL),
    ]
    lines += hex_lines(datagram)
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


def main():
    outdir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    request = build_request()
    sock = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_TTL, struct.pack("i", TTL))
    for target, name, description in TARGETS:
        datagram, source = capture(sock, request, target)
        path = os.path.join(outdir, name)
        write_fixture(path, datagram, source, target, description)
        ihl = labwire.header_length(datagram)
        print("%s: %d bytes from %s, type %d code %d"
              % (name, len(datagram), source, datagram[ihl], datagram[ihl + 1]))
    sock.close()


if __name__ == "__main__":
    main()
