"""The packets on the client's link, read from a capture, and the round trips they show."""
import os
import struct
import sys
from dataclasses import dataclass

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "lab"))
import labwire  # noqa: E402

ECHO_REPLY = 0
ECHO_REQUEST = 8


@dataclass(frozen=True)
class Packet:
    """An ICMP packet of a capture: its time stamp (ns), addresses, type, and the identifier and
    sequence number read in both byte orders (the engine writes them little-endian, ping
    big-endian)."""
    t: int
    src: str
    dst: str
    type: int
    id_le: int
    seq_le: int
    id_be: int
    seq_be: int


def read_pcap(data):
    """The ICMP packets of a capture file's bytes (Ethernet, micro- or nanosecond time stamps)."""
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
        if ip[9] != labwire.ICMP or len(ip) < h + 8:
            continue
        icmp = ip[h:]
        packets.append(Packet(
            t=sec * 1_000_000_000 + frac * scale,
            src=".".join(map(str, ip[12:16])),
            dst=".".join(map(str, ip[16:20])),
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
        if p.type == ECHO_REQUEST and p.src == client and p.dst == host:
            k = key(p)
            if k not in found.requests:
                found.requests[k] = p.t
                found.order.append(k)
        elif p.type == ECHO_REPLY and p.src == host and p.dst == client:
            found.replies.setdefault(key(p), p.t)
    return found
