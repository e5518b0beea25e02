"""The ICMP and ICMPv6 packets on the client's link, read from a capture, and the round trips they
show."""
import os
import socket
import struct
import sys
from dataclasses import dataclass

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "lab"))
import labwire  # noqa: E402

# The echo request's and reply's types, by IP version: ICMP's and ICMPv6's.
ECHO_TYPES = {4: (8, 0), 6: (128, 129)}
ICMPV6 = 58


@dataclass(frozen=True)
class Packet:
    """An ICMP or ICMPv6 packet of a capture: its time stamp (ns), IP version, addresses (as text),
    type, and the identifier and sequence number read in both byte orders (the engine writes them
    little-endian, ping big-endian)."""
    t: int
    version: int
    src: str
    dst: str
    type: int
    id_le: int
    seq_le: int
    id_be: int
    seq_be: int

    @property
    def is_echo_request(self):
        return self.type == ECHO_TYPES[self.version][0]

    @property
    def is_echo_reply(self):
        return self.type == ECHO_TYPES[self.version][1]


def _icmp_of(frame):
    """(IP version, source, destination, ICMP message) of an Ethernet frame that carries ICMP over
    IPv4 or ICMPv6 right after the IPv6 header; None for any other frame."""
    ethertype, ip = frame[12:14], frame[14:]
    if ethertype == b"\x08\x00" and len(ip) >= 20:
        h = labwire.header_length(ip)
        if ip[9] == labwire.ICMP:
            return 4, socket.inet_ntop(socket.AF_INET, ip[12:16]), \
                socket.inet_ntop(socket.AF_INET, ip[16:20]), ip[h:]
    elif ethertype == b"\x86\xdd" and len(ip) >= 40 and ip[6] == ICMPV6:
        return 6, socket.inet_ntop(socket.AF_INET6, ip[8:24]), \
            socket.inet_ntop(socket.AF_INET6, ip[24:40]), ip[40:]
    return None


def read_pcap(data):
    """The ICMP and ICMPv6 packets of a capture file's bytes (Ethernet, micro- or nanosecond time
    stamps)."""
    magic = struct.unpack_from("<I", data, 0)[0]
    scale = 1 if magic == 0xA1B23C4D else 1000
    packets = []
    pos = 24
    while pos + 16 <= len(data):
        sec, frac, incl, _ = struct.unpack_from("<IIII", data, pos)
        frame = data[pos + 16:pos + 16 + incl]
        pos += 16 + incl
        found = _icmp_of(frame)
        if found is None or len(found[3]) < 8:
            continue
        version, src, dst, icmp = found
        packets.append(Packet(
            t=sec * 1_000_000_000 + frac * scale, version=version, src=src, dst=dst,
            type=icmp[0],
            id_le=icmp[4] | icmp[5] << 8, seq_le=icmp[6] | icmp[7] << 8,
            id_be=icmp[4] << 8 | icmp[5], seq_be=icmp[6] << 8 | icmp[7]))
    return packets


@dataclass
class Exchanges:
    """The echo exchanges between the client and a host, by a key of the packet: when each request
    left and each reply came (ns), and the requests' keys in the order they left."""
    requests: dict
    replies: dict
    order: list

    def round_trip_ms(self, key):
        """The wire round trip of the exchange, or None when its request or reply was not seen."""
        if key in self.requests and key in self.replies:
            return (self.replies[key] - self.requests[key]) / 1e6
        return None

    def round_trips_ms(self):
        """Every answered exchange's wire round trip, in the order the requests left."""
        return [(self.replies[k] - self.requests[k]) / 1e6 for k in self.requests
                if k in self.replies]


def exchanges(packets, client, host, key):
    """The echo exchanges with host in a capture, keyed by key(packet); the first of repeated
    requests or replies counts."""
    found = Exchanges({}, {}, [])
    for p in packets:
        if p.is_echo_request and p.src == client and p.dst == host:
            k = key(p)
            if k not in found.requests:
                found.requests[k] = p.t
                found.order.append(k)
        elif p.is_echo_reply and p.src == host and p.dst == client:
            found.replies.setdefault(key(p), p.t)
    return found
