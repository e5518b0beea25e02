"""Wire helpers for the lab's Python tools: the Internet checksum, an IPv4 header and the header
length of a received datagram. The same as LabWire.h next to this file, and kept apart from the
engine's own code on purpose. Scripts put this folder on sys.path; nothing is installed."""
import struct

ICMP = 1


def checksum(data):
    """RFC 1071: ones' complement of the ones' complement sum of the 16-bit big-endian words,
    an odd last byte padded with zero; returned as an integer, written high byte first."""
    if len(data) % 2:
        data = bytes(data) + b"\0"
    total = 0
    for i in range(0, len(data), 2):
        total += (data[i] << 8) | data[i + 1]
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def put_checksum(message, field):
    """Zeroes the two bytes at field of the bytearray message, then writes its checksum there."""
    message[field:field + 2] = b"\0\0"
    struct.pack_into("!H", message, field, checksum(bytes(message)))


def ipv4_header(src, dst, total_length, ttl=64, protocol=ICMP, ident=0, header_len=20,
                with_checksum=True):
    """The IPv4 header of a datagram of total_length bytes: version 4, no flags or fragment
    offset, options (header_len above 20) filled with NOPs; with_checksum=False leaves the header
    checksum zero. src and dst are four numbers each."""
    h = bytearray([0x01] * header_len)
    h[0] = 0x40 | header_len // 4
    h[1] = 0
    struct.pack_into("!HHH", h, 2, total_length, ident, 0)
    h[8], h[9] = ttl, protocol
    h[10:12] = b"\0\0"
    h[12:16], h[16:20] = bytes(src), bytes(dst)
    if with_checksum:
        put_checksum(h, 10)
    return bytes(h)


def header_length(datagram):
    """The length in bytes of the IPv4 header that datagram starts with, from its IHL field."""
    return (datagram[0] & 0x0F) * 4
