#!/usr/bin/env python3
"""What answers an ICMPv6 echo request, for the lab's own test; run inside the lab (lab/run):

    icmp6_probe.py DESTINATION [COUNT] [SIZE] [WAIT_MS]

sends COUNT echo requests (default 1, back to back, sequence 1...COUNT, identifier 0x4711, hop
limit 128) with SIZE bytes of data (default 32, a pattern) to DESTINATION (an IPv6 address, with
%ZONE where link-local) over a raw ICMPv6 socket, then prints one line for each message that
answers one of them, until each has its answer or WAIT_MS (default 2000) have passed:

    TYPE CODE SOURCE HOP_LIMIT MILLISECONDS [mtu=N]

An echo reply answers only with the request's identifier, sequence number and data; an error report
(types 1 to 4) only when it quotes the request. mtu=N comes with packet too big. Nothing at all
prints "silence"."""
import select
import socket
import struct
import sys
import time

IDENT = 0x4711
HOP_LIMIT = 128
IPV6_RECVHOPLIMIT, IPV6_HOPLIMIT = 51, 52
ICMP6_FILTER = 1


def main():
    destination = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1
    size = int(sys.argv[3]) if len(sys.argv) > 3 else 32
    wait = (int(sys.argv[4]) if len(sys.argv) > 4 else 2000) / 1000
    address = socket.getaddrinfo(destination, None, socket.AF_INET6, socket.SOCK_RAW,
                                 socket.IPPROTO_ICMPV6, socket.AI_NUMERICHOST)[0][4]
    s = socket.socket(socket.AF_INET6, socket.SOCK_RAW, socket.IPPROTO_ICMPV6)
    blocked = [0xFFFFFFFF] * 8  # a set bit blocks its type: let through 1 to 4 and 129
    for kind in (1, 2, 3, 4, 129):
        blocked[kind >> 5] &= ~(1 << (kind & 31))
    s.setsockopt(socket.IPPROTO_ICMPV6, ICMP6_FILTER, struct.pack("8I", *blocked))
    s.setsockopt(socket.IPPROTO_IPV6, IPV6_RECVHOPLIMIT, 1)
    s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_UNICAST_HOPS, HOP_LIMIT)
    data = bytes((i * 7 + 3) & 0xFF for i in range(size))
    sent = {}
    for sequence in range(1, count + 1):
        request = struct.pack("!BBHHH", 128, 0, 0, IDENT, sequence) + data
        sent[sequence] = time.monotonic()
        s.sendto(request, address)
    requests = {seq: struct.pack("!BBHHH", 128, 0, 0, IDENT, seq) for seq in sent}
    deadline = time.monotonic() + wait
    answered = 0
    while answered < count:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([s], [], [], left)[0]:
            break
        message, ancillary, _, source = s.recvmsg(65536, 256)
        arrived = time.monotonic()
        if len(message) < 8:
            continue
        kind, code = message[0], message[1]
        if kind == 129:
            ident, sequence = struct.unpack_from("!HH", message, 4)
            if ident != IDENT or sequence not in sent or message[8:] != data:
                continue
        else:
            quoted = message[48:56]  # after the 4 bytes of the report and the IPv6 header
            if len(message) < 56 or message[14] != 58 or quoted[0] != 128 or quoted[1] != 0 \
                    or struct.unpack_from("!H", quoted, 4)[0] != IDENT:
                continue
            sequence = struct.unpack_from("!H", quoted, 6)[0]
            if sequence not in sent or requests[sequence][4:8] != quoted[4:8]:
                continue
        hops = next((struct.unpack("i", d)[0] for level, t, d in ancillary
                     if level == socket.IPPROTO_IPV6 and t == IPV6_HOPLIMIT), -1)
        line = "%d %d %s %d %d" % (kind, code, source[0], hops, (arrived - sent[sequence]) * 1000)
        if kind == 2:
            line += " mtu=%d" % struct.unpack_from("!I", message, 4)[0]
        print(line, flush=True)
        answered += 1
    if not answered:
        print("silence")


if __name__ == "__main__":
    main()
