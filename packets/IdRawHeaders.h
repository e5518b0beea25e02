// Records of the IPv4 and ICMP headers, and of a received ICMP datagram's headers.
#pragma once

#include <cstdint>

#include "IdStruct.h"

// An IPv4 address as its four wire bytes: s_b1..s_b4 are the bytes in wire order (192, 168, 1, 10
// for 192.168.1.10), s_l is the address as a number in network byte order.
class TIdInAddr : public TIdLongWord {
 public:
  void CopyFrom(const TIdInAddr& ASource) { set_s_l(ASource.s_l()); }
};

// IPv4 header (RFC 791), as it reaches a raw socket in front of every received datagram.
//
//    0                   1                   2                   3
//    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
//   +-------+-------+---------------+-------------------------------+
//   |    ip_verlen  |    ip_tos     |            ip_len             |
//   +---------------+---------------+-------------------------------+
//   |            ip_id              |            ip_off             |
//   +---------------+---------------+-------------------------------+
//   |    ip_ttl     |     ip_p      |            ip_sum             |
//   +---------------+---------------+-------------------------------+
//   |                            ip_src                             |
//   +---------------------------------------------------------------+
//   |                            ip_dst                             |
//   +---------------------------------------------------------------+
//   |                 ip_options (first word, if any)               |
//   +---------------------------------------------------------------+
//
// ip_verlen holds the version in its high nibble and the header length H in 32-bit words in its
// low nibble. The 16-bit fields hold the wire bytes read low byte first, so their values are
// byte-swapped against their network meaning; nothing is checked or converted. Written, the record
// spans 24 bytes (the options word always included). Read, it covers the 20 fixed bytes, the first
// options word when H > 20, and leaves the index at the header's end (start + H).
class TIdIPHdr : public TIdStruct {
 public:
  std::uint32_t BytesLen() const override {
    return Fip_src.BytesLen() + 12 + Fip_dst.BytesLen() + 4;
  }
  void ReadStruct(const TIdBytes& ABytes, std::uint32_t& VIndex) override;
  void WriteStruct(TIdBytes& VBytes, std::uint32_t& VIndex) const override;
  // Copies every field; each record keeps its own address objects.
  void CopyFrom(const TIdIPHdr& ASource);

  std::uint8_t ip_verlen() const { return Fip_verlen; }
  std::uint8_t ip_tos() const { return Fip_tos; }
  std::uint16_t ip_len() const { return Fip_len; }
  std::uint16_t ip_id() const { return Fip_id; }
  std::uint16_t ip_off() const { return Fip_off; }
  std::uint8_t ip_ttl() const { return Fip_ttl; }
  std::uint8_t ip_p() const { return Fip_p; }
  std::uint16_t ip_sum() const { return Fip_sum; }
  TIdInAddr& ip_src() { return Fip_src; }
  const TIdInAddr& ip_src() const { return Fip_src; }
  TIdInAddr& ip_dst() { return Fip_dst; }
  const TIdInAddr& ip_dst() const { return Fip_dst; }
  std::uint32_t ip_options() const { return Fip_options; }

  void set_ip_verlen(std::uint8_t AValue) { Fip_verlen = AValue; }
  void set_ip_tos(std::uint8_t AValue) { Fip_tos = AValue; }
  void set_ip_len(std::uint16_t AValue) { Fip_len = AValue; }
  void set_ip_id(std::uint16_t AValue) { Fip_id = AValue; }
  void set_ip_off(std::uint16_t AValue) { Fip_off = AValue; }
  void set_ip_ttl(std::uint8_t AValue) { Fip_ttl = AValue; }
  void set_ip_p(std::uint8_t AValue) { Fip_p = AValue; }
  void set_ip_sum(std::uint16_t AValue) { Fip_sum = AValue; }
  void set_ip_options(std::uint32_t AValue) { Fip_options = AValue; }

 protected:
  std::uint8_t Fip_verlen = 0;
  std::uint8_t Fip_tos = 0;
  std::uint16_t Fip_len = 0;
  std::uint16_t Fip_id = 0;
  std::uint16_t Fip_off = 0;
  std::uint8_t Fip_ttl = 0;
  std::uint8_t Fip_p = 0;
  std::uint16_t Fip_sum = 0;
  TIdInAddr Fip_src;
  TIdInAddr Fip_dst;
  std::uint32_t Fip_options = 0;
};

// Second word of an ICMP header (bytes 4-7): an echo's identifier and sequence number, a redirect's
// gateway address, or a fragmentation report. Positions are within the union.
//
//   byte:   0              1              2              3
//         +--------------+--------------+--------------+--------------+
//         |           echo_id           |          echo_seq           |
//         |  gateway_s_w1 / frag_pad    | gateway_s_w2 / frag_mtu     |
//         | gateway_s_b1 | gateway_s_b2 | gateway_s_b3 | gateway_s_b4 |
//         |                        gateway_s_l                        |
//         +-----------------------------------------------------------+
class TIdicmp_hun : public TIdUnion {
 public:
  TIdicmp_hun() { SetBytesLen(4); }

  std::uint16_t echo_id() const { return GetWord(0); }
  std::uint16_t echo_seq() const { return GetWord(2); }
  std::uint8_t gateway_s_b1() const { return GetByte(0); }
  std::uint8_t gateway_s_b2() const { return GetByte(1); }
  std::uint8_t gateway_s_b3() const { return GetByte(2); }
  std::uint8_t gateway_s_b4() const { return GetByte(3); }
  std::uint16_t gateway_s_w1() const { return GetWord(0); }
  std::uint16_t gateway_s_w2() const { return GetWord(2); }
  std::uint32_t gateway_s_l() const { return GetLongWord(0); }
  std::uint16_t frag_pad() const { return GetWord(0); }
  std::uint16_t frag_mtu() const { return GetWord(2); }

  void set_echo_id(std::uint16_t AValue) { SetWord(0, AValue); }
  void set_echo_seq(std::uint16_t AValue) { SetWord(2, AValue); }
  void set_gateway_s_b1(std::uint8_t AValue) { SetByte(0, AValue); }
  void set_gateway_s_b2(std::uint8_t AValue) { SetByte(1, AValue); }
  void set_gateway_s_b3(std::uint8_t AValue) { SetByte(2, AValue); }
  void set_gateway_s_b4(std::uint8_t AValue) { SetByte(3, AValue); }
  void set_gateway_s_w1(std::uint16_t AValue) { SetWord(0, AValue); }
  void set_gateway_s_w2(std::uint16_t AValue) { SetWord(2, AValue); }
  void set_gateway_s_l(std::uint32_t AValue) { SetLongWord(0, AValue); }
  void set_frag_pad(std::uint16_t AValue) { SetWord(0, AValue); }
  void set_frag_mtu(std::uint16_t AValue) { SetWord(2, AValue); }
};

// Bytes 8-19 of an ICMP header record: three timestamps, an address mask, or plain data (for an
// echo, the first twelve bytes of its data).
//
//   byte:   0 ... 3          4 ... 7          8 ... 11
//         +----------------+----------------+----------------+
//         | ts_otime/mask  |    ts_rtime    |    ts_ttime    |
//         +----------------+----------------+----------------+
//          data = byte 0
class TIdicmp_dun : public TIdUnion {
 public:
  TIdicmp_dun() { SetBytesLen(12); }

  std::uint32_t ts_otime() const { return GetLongWord(0); }
  std::uint32_t ts_rtime() const { return GetLongWord(4); }
  std::uint32_t ts_ttime() const { return GetLongWord(8); }
  std::uint32_t mask() const { return GetLongWord(0); }
  std::uint8_t data() const { return GetByte(0); }

  void set_ts_otime(std::uint32_t AValue) { SetLongWord(0, AValue); }
  void set_ts_rtime(std::uint32_t AValue) { SetLongWord(4, AValue); }
  void set_ts_ttime(std::uint32_t AValue) { SetLongWord(8, AValue); }
  void set_mask(std::uint32_t AValue) { SetLongWord(0, AValue); }
  void set_data(std::uint8_t AValue) { SetByte(0, AValue); }
};

// The start of an ICMP message; written or read it always spans 20 bytes.
//
//    0                   1                   2                   3
//    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
//   +---------------+---------------+-------------------------------+
//   |   icmp_type   |   icmp_code   |           icmp_sum            |
//   +---------------+---------------+-------------------------------+
//   |                  icmp_hun (echo_id, echo_seq, ...)            |
//   +---------------------------------------------------------------+
//   |                                                               |
//   +                  icmp_dun (12 bytes: timestamps,              +
//   |                  mask, or an echo's first data)               |
//   +                                                               +
//   |                                                               |
//   +---------------------------------------------------------------+
class TIdICMPHdr : public TIdStruct {
 public:
  std::uint32_t BytesLen() const override {
    return Ficmp_hun.BytesLen() + 4 + Ficmp_dun.BytesLen();
  }
  void ReadStruct(const TIdBytes& ABytes, std::uint32_t& VIndex) override;
  void WriteStruct(TIdBytes& VBytes, std::uint32_t& VIndex) const override;

  std::uint8_t icmp_type() const { return Ficmp_type; }
  std::uint8_t icmp_code() const { return Ficmp_code; }
  std::uint16_t icmp_sum() const { return Ficmp_sum; }
  TIdicmp_hun& icmp_hun() { return Ficmp_hun; }
  const TIdicmp_hun& icmp_hun() const { return Ficmp_hun; }
  TIdicmp_dun& icmp_dun() { return Ficmp_dun; }
  const TIdicmp_dun& icmp_dun() const { return Ficmp_dun; }

  void set_icmp_type(std::uint8_t AValue) { Ficmp_type = AValue; }
  void set_icmp_code(std::uint8_t AValue) { Ficmp_code = AValue; }
  void set_icmp_sum(std::uint16_t AValue) { Ficmp_sum = AValue; }

 protected:
  std::uint8_t Ficmp_type = 0;
  std::uint8_t Ficmp_code = 0;
  std::uint16_t Ficmp_sum = 0;
  TIdicmp_hun Ficmp_hun;
  TIdicmp_dun Ficmp_dun;
};

// The three 32-bit times of a timestamp message, in the order originate, receive, transmit.
class TIdICMPTs : public TIdStruct {
 public:
  std::uint32_t BytesLen() const override { return 12; }
  void ReadStruct(const TIdBytes& ABytes, std::uint32_t& VIndex) override;
  void WriteStruct(TIdBytes& VBytes, std::uint32_t& VIndex) const override;

  std::uint32_t otime() const { return Fotime; }
  std::uint32_t rtime() const { return Frtime; }
  std::uint32_t ttime() const { return Fttime; }
  void set_otime(std::uint32_t AValue) { Fotime = AValue; }
  void set_rtime(std::uint32_t AValue) { Frtime = AValue; }
  void set_ttime(std::uint32_t AValue) { Fttime = AValue; }

 protected:
  std::uint32_t Fotime = 0;
  std::uint32_t Frtime = 0;
  std::uint32_t Fttime = 0;
};

// The headers of a received ICMP datagram: the IPv4 header, then the ICMP header record from the
// header's end on. Read from position 0 it leaves the index at H + 20.
class TIdIPv4_ICMP : public TIdStruct {
 public:
  std::uint32_t BytesLen() const override { return Fip_hdr.BytesLen() + Ficmp_hdr.BytesLen(); }
  void ReadStruct(const TIdBytes& ABytes, std::uint32_t& VIndex) override;
  void WriteStruct(TIdBytes& VBytes, std::uint32_t& VIndex) const override;

  TIdIPHdr& ip_hdr() { return Fip_hdr; }
  const TIdIPHdr& ip_hdr() const { return Fip_hdr; }
  TIdICMPHdr& icmp_hdr() { return Ficmp_hdr; }
  const TIdICMPHdr& icmp_hdr() const { return Ficmp_hdr; }

 protected:
  TIdIPHdr Fip_hdr;
  TIdICMPHdr Ficmp_hdr;
};
