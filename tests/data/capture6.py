#!/usr/bin/env python3
"""Capture what the kernel hands over for ICMPv6 echo requests, for the decoder's IPv6 fixtures.

For each target this sends the same 44-byte echo request as capture.py, as ICMPv6 (type 128,
code 0; identifier 0x1234 and sequence 3489 written low byte first at offsets 4 and 6, the send
time 123456 low byte first at offset 20, zeros elsewhere; hop limit 128) and writes what one recvmsg
returned to an icmp6_*.txt file, in the format of the echo_socket_*.txt files:

    name FD070000...0001     the address recvmsg gave (msg_name: the 16 bytes of sin6_addr)
    data 8100...             the bytes received
    cmsg LEVEL TYPE HEX      one control message: level, type and data as the kernel gave them

Two sockets, one run each, in a fresh lab (a packet too big leaves the client with the smaller
path MTU, and the next large request would go out in fragments):

  raw (the default): AF_INET6, SOCK_RAW, IPPROTO_ICMPV6 with IPV6_RECVHOPLIMIT, IPV6_RECVPKTINFO
      and an ICMP6_FILTER that lets through only types 1 to 4 and 129; answers and reports arrive
      as the ICMPv6 message, without an IPv6 header. Files icmp6_raw_*.txt. As root:

          lab/run python3 tests/data/capture6.py [OUTDIR]

  --echo-socket: AF_INET6, SOCK_DGRAM, IPPROTO_ICMPV6 with IPV6_RECVERR, IPV6_RECVHOPLIMIT and
      IPV6_RECVPKTINFO; the kernel writes the identifier (the socket's port) and the checksum, an
      answer arrives as the message alone and a report on the error queue. Files
      icmp6_echo_socket_*.txt. As an ordinary user without CAP_NET_RAW, the lab's echo sockets
      open (OUTDIR writable for nobody; the system's python3, root's PATH may hold one nobody
      cannot run):

          lab/run sh -c 'lab/echo-sockets open && setpriv --reuid=65534 --regid=65534 \\
              --clear-groups --inh-caps=-all --bounding-set=-all \\
              /usr/bin/python3 tests/data/capture6.py --echo-socket OUTDIR'

  --unfiltered: the raw socket without the filter; writes nothing, prints every message that
      arrives after each request until a second after its answer (also for the client's own
      addresses, where the request itself arrives).

OUTDIR defaults to the directory holding this script. The targets are the test topology's
(lab/topologies/test.sh).
"""

import os
import select
import socket
import struct
import sys
import time

IPV6_RECVERR = 25
IPV6_RECVPKTINFO = 49
IPV6_RECVHOPLIMIT = 51
ICMP6_FILTER = 1
MSG_ERRQUEUE = 0x2000

REQUEST_SIZE = 44
BIG_PAYLOAD = 1400
HOP_LIMIT = 128
TIMEOUT = 6.0  # address unreachable takes about three seconds of neighbour discovery

# target, request size, file name part, description
TARGETS = [
    ("fd07::1", REQUEST_SIZE, "echo_reply", "echo reply (type 129) from the lab's router"),
    ("fd07:10::5", REQUEST_SIZE, "no_route",
     "destination unreachable, no route (type 1 code 0) from the lab's router"),
    ("fd07:11::5", REQUEST_SIZE, "prohibited",
     "destination unreachable, administratively prohibited (type 1 code 1) from the lab's router"),
    ("fd07:13::5", REQUEST_SIZE, "reject_route",
     "destination unreachable, reject route (type 1 code 6) from the lab's router"),
    ("fd07:66::5", REQUEST_SIZE, "hop_limit_exceeded",
     "time exceeded, hop limit exceeded in transit (type 3 code 0) from a router in a loop"),
    ("fd07:3::2", 8 + BIG_PAYLOAD, "packet_too_big",
     "packet too big (type 2, MTU 1280) from the lab's router"),
    ("fd07:1::99", REQUEST_SIZE, "address_unreachable",
     "destination unreachable, address unreachable (type 1 code 3) from the lab's router"),
]


def request(size):
    data = bytearray(size)
    data[0] = 128  # echo request; the kernel writes the checksum on both sockets
    struct.pack_into("<H", data, 4, 0x1234)
    struct.pack_into("<H", data, 6, 3489)
    struct.pack_into("<I", data, 20, 123456)
    return bytes(data)


def raw_socket(filtered=True):
    s = socket.socket(socket.AF_INET6, socket.SOCK_RAW, socket.IPPROTO_ICMPV6)
    if filtered:
        blocked = [0xFFFFFFFF] * 8  # a set bit blocks its type
        for kind in (1, 2, 3, 4, 129):
            blocked[kind >> 5] &= ~(1 << (kind & 31))
        s.setsockopt(socket.IPPROTO_ICMPV6, ICMP6_FILTER, struct.pack("8I", *blocked))
    for option in (IPV6_RECVHOPLIMIT, IPV6_RECVPKTINFO):
        s.setsockopt(socket.IPPROTO_IPV6, option, 1)
    s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_UNICAST_HOPS, HOP_LIMIT)
    return s


def echo_socket():
    s = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM, socket.IPPROTO_ICMPV6)
    for option in (IPV6_RECVERR, IPV6_RECVHOPLIMIT, IPV6_RECVPKTINFO):
        s.setsockopt(socket.IPPROTO_IPV6, option, 1)
    s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_UNICAST_HOPS, HOP_LIMIT)
    return s


def ours(message, target, source, marker):
    """True when the ICMPv6 message answers our request to target (on the raw socket)."""
    if len(message) < 8:
        return False
    if message[0] == 129:
        return source == target and message[4:8] == marker
    quoted = message[8:]  # the request's IPv6 header, then the request
    return (1 <= message[0] <= 4 and len(quoted) >= 48 and quoted[6] == 58
            and socket.inet_pton(socket.AF_INET6, target) == quoted[24:40]
            and quoted[40] == 128 and quoted[44:48] == marker)


def capture_raw(s, target, size, skipped):
    sent = request(size)
    s.sendto(sent, (target, 0))
    deadline = time.monotonic() + TIMEOUT
    while select.select([s], [], [], max(0.0, deadline - time.monotonic()))[0]:
        got = s.recvmsg(4096, 512)
        if ours(got[0], target, got[3][0], sent[4:8]):
            return got
        skipped.append("type %d from %s" % (got[0][0], got[3][0]))
    raise SystemExit("nothing answered the request to %s" % target)


def capture_echo_socket(target, size):
    s = echo_socket()
    s.sendto(request(size), (target, 0))
    if not select.select([s], [], [], TIMEOUT)[0]:
        raise SystemExit("nothing came back from %s" % target)
    for flags in (MSG_ERRQUEUE | socket.MSG_DONTWAIT, socket.MSG_DONTWAIT):
        try:
            return s.recvmsg(4096, 512, flags)
        except BlockingIOError:
            continue
    raise SystemExit("no message for %s" % target)


def unfiltered():
    s = raw_socket(filtered=False)
    own = [("::1", REQUEST_SIZE, "loopback", ""), ("fd07::100", REQUEST_SIZE, "own address", "")]
    for target, size, name, _ in TARGETS + own:
        s.sendto(request(size), (target, 0))
        deadline = time.monotonic() + TIMEOUT
        print("%s (%s):" % (name, target))
        while select.select([s], [], [], max(0.0, deadline - time.monotonic()))[0]:
            message, _, _, source = s.recvmsg(4096, 512)
            print("  type %d code %d from %s, %d bytes" % (message[0], message[1], source[0],
                                                          len(message)))
            if message[0] in (1, 2, 3, 4, 129):
                deadline = min(deadline, time.monotonic() + 1.0)


def write(path, what, socket_kind, target, size, got):
    data, ancillary, _, address = got
    lines = [
        "# %s, as %s hands it over." % (what, socket_kind),
        "# Captured in the lab (lab/run) by tests/data/capture6.py: a %d-byte ICMPv6 echo request"
        % size,
        "# to %s, id bytes 34 12, sequence bytes A1 0D, send time bytes 40 E2 01 00, hop limit %d."
        % (target, HOP_LIMIT),
        "name " + socket.inet_pton(socket.AF_INET6, address[0]).hex().upper(),
        "data " + data.hex().upper(),
    ]
    lines += ["cmsg %d %d %s" % (level, kind, payload.hex().upper())
              for level, kind, payload in ancillary]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    args = sys.argv[1:]
    if args[:1] == ["--unfiltered"]:
        unfiltered()
        return
    on_echo_socket = args[:1] == ["--echo-socket"]
    if on_echo_socket:
        args = args[1:]
    out = args[0] if args else os.path.dirname(os.path.abspath(__file__))
    raw = None if on_echo_socket else raw_socket()
    for target, size, name, what in TARGETS:
        skipped = []
        if on_echo_socket:
            got = capture_echo_socket(target, size)
            path = os.path.join(out, "icmp6_echo_socket_%s.txt" % name)
            write(path, what, "an ICMPv6 echo socket", target, size, got)
        else:
            got = capture_raw(raw, target, size, skipped)
            path = os.path.join(out, "icmp6_raw_%s.txt" % name)
            write(path, what, "a raw ICMPv6 socket", target, size, got)
        print("%s: %d bytes from %s, %d control messages%s"
              % (os.path.basename(path), len(got[0]), got[3][0], len(got[1]),
                 "; skipped " + ", ".join(skipped) if skipped else ""))


if __name__ == "__main__":
    main()
