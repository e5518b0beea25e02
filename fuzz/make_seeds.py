#!/usr/bin/env python3
"""Writes the decoder fuzzer's seed corpus (fuzz/corpus/decoder): valid answers, edge cases and
malformed datagrams, each behind the harness's 7-byte preamble (see decoder_fuzzer.cpp)."""
import pathlib
import struct
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "lab"))
import labwire  # noqa: E402
OUT = HERE / "corpus" / "decoder"
DATA = HERE.parent / "tests" / "data"
SEQ = 3489
ID = 0x1234


def preamble(packet_size=32, seq=SEQ, length_mode=0, ident=ID):
    return struct.pack("<hHBH", packet_size, seq, length_mode, ident)


def fixture_identifier(data):
    """The identifier a captured datagram carries: an echo's own, or the quoted request's."""
    header = (data[0] & 0x0F) * 4
    if data[header] in (0, 8):
        return struct.unpack_from("<H", data, header + 4)[0]
    quoted = header + 8
    return struct.unpack_from("<H", data, quoted + (data[quoted] & 0x0F) * 4 + 4)[0]


def fixture_seed(name):
    data = fixture(name)
    return preamble(ident=fixture_identifier(data)) + data


def ipv4(src, dst, ttl, payload_len, header_len=20):
    # The header checksum stays zero: the decoder does not check it.
    return labwire.ipv4_header(src, dst, header_len + payload_len, ttl=ttl, ident=0x1234,
                               header_len=header_len, with_checksum=False)


def request(seq=SEQ, size=32):
    r = bytearray(size + 12)
    r[0] = 8
    r[4:8] = struct.pack("<HH", ID, seq)
    r[20:24] = struct.pack("<I", 0xFFFFFFF8)
    return bytes(r)


def datagram(icmp, header_len=20, src=(192, 168, 1, 1), ttl=64):
    return ipv4(src, (192, 168, 1, 100), ttl, len(icmp), header_len) + icmp


def echo_reply(seq=SEQ, header_len=20):
    r = bytearray(request(seq))
    r[0] = 0
    return datagram(bytes(r), header_len)


def report(icmp_type, code, carried=8, word=b"\x00\x00\x00\x00", inner_verlen=0x45):
    inner = bytearray(ipv4((192, 168, 1, 100), (10, 66, 0, 5), 1, 44))
    inner[0] = inner_verlen
    return datagram(bytes([icmp_type, code, 0, 0]) + word + bytes(inner) + request()[:carried])


def fixture(name):
    lines = (DATA / name).read_text().splitlines()
    return bytes.fromhex(" ".join(l for l in lines if l and not l.startswith("#")))


SEEDS = {
    "echo_reply": preamble() + echo_reply(),
    "foreign_echo_reply": preamble() + echo_reply(seq=SEQ + 1),
    "foreign_identifier_echo_reply": preamble(ident=ID + 1) + echo_reply(),
    "foreign_identifier_report": preamble(ident=ID ^ 0x8000) + report(3, 1, carried=44),
    "echo_reply_options": preamble() + echo_reply(header_len=24),
    "echo_reply_header_60": preamble() + echo_reply(header_len=60),
    "echo_28_bytes": preamble() + echo_reply()[:28],
    "short_27_bytes": preamble() + echo_reply()[:27],
    "header_length_0": preamble() + b"\x40" + bytes(11),
    "router_advertisement": preamble() + report(9, 0),
    "ttl_exceeded_56": preamble() + report(11, 0),
    "ttl_exceeded_cut_50": preamble() + report(11, 0)[:50],
    "unreachable_92": preamble() + report(3, 1, carried=44),
    "unreachable_cut_to_buffer": preamble(length_mode=2) + report(3, 1, carried=44)[:64],
    "carried_header_60": preamble() + report(11, 0, carried=44, inner_verlen=0x4F),
    "redirect": preamble() + report(5, 1, word=b"\xc0\xa8\x01\xfe"),
    "parameter_problem": preamble() + report(12, 0, word=b"\x09\x00\x00\x00"),
    "timestamp_reply": preamble() + datagram(bytes([14, 0, 0, 0]) + struct.pack("<HH", ID, SEQ) + bytes(12)),
    "nothing_arrived": preamble(length_mode=255),
    "tiny_packet_size": preamble(packet_size=-5) + echo_reply(),
    "fixture_echo_reply": fixture_seed("echo_reply.hex"),
    "fixture_host_unreachable": fixture_seed("host_unreachable.hex"),
    "fixture_admin_prohibited": fixture_seed("admin_prohibited.hex"),
    "fixture_ttl_exceeded": fixture_seed("ttl_exceeded.hex"),
}

if __name__ == "__main__":
    OUT.mkdir(parents=True, exist_ok=True)
    for name, data in SEEDS.items():
        (OUT / name).write_bytes(data)
    print(f"wrote {len(SEEDS)} seeds to {OUT}")
