#!/usr/bin/env python3
"""Writes the decoder fuzzers' seed corpora (fuzz/corpus/decoder, fuzz/corpus/decoder6): valid
answers, edge cases and malformed datagrams, each behind its harness's preamble (see
decoder_fuzzer.cpp and decoder6_fuzzer.cpp)."""
import pathlib
import struct
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "lab"))
import labwire  # noqa: E402
OUT = HERE / "corpus" / "decoder"
OUT6 = HERE / "corpus" / "decoder6"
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

def preamble6(ident=ID, seq=SEQ, length_mode=0, report=None):
    """report: (type, code, info) of an error-queue note, or None for a message as received."""
    rtype, code, info = report or (0, 0, 0)
    return struct.pack("<HHBBBBI", ident, seq, length_mode, 1 if report else 0, rtype, code, info)


def request6(ident=ID, seq=SEQ):
    r = bytearray(request(seq))
    r[0] = 128
    r[4:6] = struct.pack("<H", ident)
    return bytes(r)


def echo_reply6(ident=ID, seq=SEQ):
    return bytes([129]) + request6(ident, seq)[1:]


def report6(icmp_type, code, info=0, quoted=None, next_header=58):
    quoted = quoted if quoted is not None else request6()
    ipv6 = bytes([0x60, 0, 0, 0]) + struct.pack(">H", len(quoted)) + bytes([next_header, 1]) + bytes(32)
    return bytes([icmp_type, code, 0, 0]) + struct.pack(">I", info) + ipv6 + quoted


SEEDS6 = {
    "echo_reply": preamble6() + echo_reply6(),
    "foreign_echo_reply": preamble6() + echo_reply6(ident=ID + 1),
    "other_sequence": preamble6() + echo_reply6(seq=SEQ + 1),
    "echo_reply_cut": preamble6(length_mode=1) + echo_reply6()[:22],
    "no_route": preamble6() + report6(1, 0),
    "address_unreachable": preamble6() + report6(1, 3),
    "packet_too_big": preamble6() + report6(2, 0, 1280),
    "hop_limit_exceeded": preamble6() + report6(3, 0),
    "parameter_problem": preamble6() + report6(4, 0, 40),
    "quote_behind_extension_header": preamble6() + report6(1, 0, next_header=0),
    "report_cut_in_header": preamble6(length_mode=3) + report6(1, 0)[:30],
    "error_queue_packet_too_big": preamble6(report=(2, 0, 1280)) + request6(),
    "error_queue_prohibited": preamble6(report=(1, 1, 0)) + request6(),
    "error_queue_foreign": preamble6(report=(3, 0, 0)) + request6(ident=0x4321),
    "own_request": preamble6() + request6(),
    "router_advertisement": preamble6() + bytes([134, 0, 0, 0, 64, 0, 7, 8]) + bytes(8),
    "neighbour_solicitation": preamble6() + bytes([135, 0, 0, 0]) + bytes(20),
    "listener_report": preamble6() + bytes([143, 0, 0, 0, 0, 0, 0, 1, 4, 0, 0, 0]) + bytes(16),
    "nothing": preamble6(length_mode=255),
}

if __name__ == "__main__":
    for out, seeds in ((OUT, SEEDS), (OUT6, SEEDS6)):
        out.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (out / name).write_bytes(data)
        print(f"wrote {len(seeds)} seeds to {out}")
