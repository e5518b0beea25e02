#!/usr/bin/env python3
"""The test lab's slow IPv6 host: answers every ICMPv6 echo request that reaches its network
namespace DELAY milliseconds late, with the request's identifier, sequence number and data.

    slow_responder6.py [DELAY_MS]      (default 300)

Started by the test topology in the host "slow", whose kernel answers no echo request itself
(net.ipv6.icmp.echo_ignore_all=1). Prints "ready" once its socket receives, then runs until the
lab ends. The reply leaves from the address the request was sent to; the kernel writes the
checksum (a raw ICMPv6 socket always does)."""
import heapq
import select
import socket
import struct
import sys
import time

ECHO_REQUEST, ECHO_REPLY = 128, 129
IPV6_RECVPKTINFO, IPV6_PKTINFO = 49, 50
ICMP6_FILTER = 1


def main():
    delay = (int(sys.argv[1]) if len(sys.argv) > 1 else 300) / 1000
    s = socket.socket(socket.AF_INET6, socket.SOCK_RAW, socket.IPPROTO_ICMPV6)
    # Only echo requests: a filter's bit set blocks its type.
    blocked = [0xFFFFFFFF] * 8
    blocked[ECHO_REQUEST >> 5] &= ~(1 << (ECHO_REQUEST & 31))
    s.setsockopt(socket.IPPROTO_ICMPV6, ICMP6_FILTER, struct.pack("8I", *blocked))
    s.setsockopt(socket.IPPROTO_IPV6, IPV6_RECVPKTINFO, 1)
    print("ready", flush=True)
    pending = []  # (due, order, reply, source, destination)
    order = 0
    while True:
        timeout = max(0.0, pending[0][0] - time.monotonic()) if pending else None
        ready, _, _ = select.select([s], [], [], timeout)
        if ready:
            data, ancillary, _, source = s.recvmsg(65536, 256)
            if len(data) < 8 or data[0] != ECHO_REQUEST or data[1] != 0:
                continue
            local = next((d[:16] for level, kind, d in ancillary
                          if level == socket.IPPROTO_IPV6 and kind == IPV6_PKTINFO), None)
            reply = bytes([ECHO_REPLY, 0, 0, 0]) + data[4:]
            heapq.heappush(pending, (time.monotonic() + delay, order, reply, source, local))
            order += 1
        now = time.monotonic()
        while pending and pending[0][0] <= now:
            _, _, reply, source, local = heapq.heappop(pending)
            ancillary = []
            if local is not None:  # answer from the address asked, on any interface
                ancillary = [(socket.IPPROTO_IPV6, IPV6_PKTINFO, local + struct.pack("I", 0))]
            try:
                s.sendmsg([reply], ancillary, 0, source)
            except OSError as error:
                print(f"slow_responder6: no reply to {source[0]}: {error}", file=sys.stderr)


if __name__ == "__main__":
    main()
