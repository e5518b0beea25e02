// The IPv4 and ICMP header records.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "HexBytes.h"
#include "IdException.h"
#include "IdRawHeaders.h"
#include "Records.h"

namespace {

// An IPv4 header without options: 60 bytes total, id 0x1A2B, TTL 128, ICMP,
// 192.168.1.10 -> 192.168.1.2.
constexpr const char* kHeader = "45 00 00 3C 1A 2B 00 00 80 01 9D 39 C0 A8 01 0A C0 A8 01 02";

TIdBytes Bytes(std::string_view AHex, std::size_t APadTo = 0) {
  TIdBytes bytes = Hex(AHex);
  if (bytes.size() < APadTo) bytes.resize(APadTo);
  return bytes;
}

// Multi-byte fields come back as the buffer's bytes taken low byte first, not converted from
// network order. So the wire length 00 3C reads as 0x3C00, the id 1A 2B as 0x2B1A and the checksum
// 9D 39 as 0x399D. The index stops at 20 because the low nibble of 0x45 is 5, and 5 x 4 = 20.
TEST(IPHdr, ReadsEveryFieldInHostOrder) {
  TIdIPHdr header;
  std::uint32_t index = 0;
  header.ReadStruct(Bytes(kHeader), index);
  EXPECT_EQ(index, 20u);
  EXPECT_EQ(header.ip_verlen(), 0x45);
  EXPECT_EQ(header.ip_tos(), 0);
  EXPECT_EQ(header.ip_len(), 0x3C00);  // the wire's 60, read low byte first
  EXPECT_EQ(header.ip_id(), 0x2B1A);
  EXPECT_EQ(header.ip_off(), 0);
  EXPECT_EQ(header.ip_ttl(), 128);
  EXPECT_EQ(header.ip_p(), 1);
  EXPECT_EQ(header.ip_sum(), 0x399D);
  EXPECT_EQ(header.ip_src().s_b1(), 192);
  EXPECT_EQ(header.ip_src().s_b2(), 168);
  EXPECT_EQ(header.ip_src().s_b3(), 1);
  EXPECT_EQ(header.ip_src().s_b4(), 10);
  // The address keeps the wire's byte order, so ntohl is needed before s_l can be compared with
  // the dotted value 192.168.1.2.
  EXPECT_EQ(ntohl(header.ip_dst().s_l()), 0xC0A80102u);
  EXPECT_EQ(header.ip_options(), 0u);
}

// The header length in ip_verlen decides where the index ends and whether the first options word
// is read; a length below 20 still reads the fixed 20 bytes.
TEST(IPHdr, HeaderLengthRulesTheIndexAndTheOptionsWord) {
  // Each case gives the version/length byte, the index expected after the read and the ip_options
  // value expected after it.
  struct Case {
    std::uint8_t verlen;
    std::uint32_t index_after;
    std::uint32_t options_after;  // the record held 0xFEEDFACE before the read
  };
  // The index ends at the low nibble of verlen times four: 5 gives 20, 6 gives 24, 15 gives 60, 3
  // gives 12 and 0 gives 0. ip_options changes only when the nibble is above 5.
  const Case cases[] = {
      {0x45, 20, 0xFEEDFACE},  // no options: ip_options keeps its value
      {0x46, 24, 0x04030201},  // bytes 20..23, low byte first
      {0x4F, 60, 0x04030201},  // only the first options word is kept, the rest skipped
      {0x43, 12, 0xFEEDFACE},  // nibble below 5: fixed bytes read, index at nibble x 4
      {0x40, 0, 0xFEEDFACE},
  };
  for (const Case& c : cases) {
    // Padding to 64 lets even the 60-byte header of 0x4F fit. Bytes 20..23 are set to 01 02 03 04
    // so that a read options word shows up as 0x04030201.
    TIdBytes datagram = Bytes(kHeader, 64);
    datagram[0] = c.verlen;
    for (std::uint8_t i = 0; i < 4; ++i)
      datagram[20 + i] = i + 1;
    TIdIPHdr header;
    // This marker shows whether ReadStruct wrote ip_options at all.
    header.set_ip_options(0xFEEDFACE);
    std::uint32_t index = 0;
    header.ReadStruct(datagram, index);
    EXPECT_EQ(index, c.index_after) << std::hex << int{c.verlen};
    EXPECT_EQ(header.ip_options(), c.options_after) << std::hex << int{c.verlen};
    // The TTL sits at byte 8, and it is read for nibbles 3 and 0 too, so the fixed 20 bytes are
    // always taken.
    EXPECT_EQ(header.ip_ttl(), 128);
  }
}

// Each length is one byte short of what the read needs: 20 bytes for 0x45, and 24 for 0x46 (the
// fixed bytes plus the first options word). 0x4F also needs only 24 bytes, not 60, so 22 bytes
// must fail. An empty buffer fails as well.
TEST(IPHdr, ReadsOnlyWithinTheBuffer) {
  struct Case {
    std::uint8_t verlen;
    std::size_t length;
  };
  // 19 bytes lack a fixed field; with options the first options word must be there too.
  for (const Case& c : {Case{0x45, 19}, Case{0x46, 23}, Case{0x4F, 22}, Case{0x45, 0}}) {
    // The buffer is padded to 24 before it is cut, so every shortened length comes from a full
    // header with its options word.
    TIdBytes datagram = Bytes(kHeader, 24);
    datagram[0] = c.verlen;
    datagram.resize(c.length);
    TIdIPHdr header;
    std::uint32_t index = 0;
    EXPECT_THROW(header.ReadStruct(datagram, index), EIdBufferTooShort) << c.length;
  }
}

// A default record writes 24 bytes: the fixed 20 plus one options word, whatever length nibble it
// holds. Neither the version/length byte nor the checksum is filled in.
TEST(IPHdr, WritesTwentyFourBytesAndComputesNothing) {
  TIdIPHdr header;
  TIdBytes buffer;
  std::uint32_t index = 0;
  header.WriteStruct(buffer, index);
  EXPECT_EQ(ToHex(buffer), ToHex(TIdBytes(24, 0)));
  EXPECT_EQ(index, 24u);

  header.set_ip_ttl(128);
  header.set_ip_p(1);
  // With the index reset to 0, the second write overwrites the same buffer from its start instead
  // of appending.
  index = 0;
  header.WriteStruct(buffer, index);
  EXPECT_EQ(buffer[8], 0x80);
  EXPECT_EQ(buffer[9], 0x01);
  EXPECT_EQ(buffer[0], 0x00) << "ip_verlen is not filled in";
}

// Reading and writing both go low byte first, so a 24-byte header with options comes out byte for
// byte as it went in. The checksum 12 34 is carried through, not recomputed.
TEST(IPHdr, ReadThenWriteRoundTripsAHeaderWithOptions) {
  const TIdBytes original =
      Bytes("46 00 00 40 1A 2B 40 00 3F 01 12 34 0A 00 00 01 0A 00 00 02 94 04 00 00");
  TIdIPHdr header;
  std::uint32_t index = 0;
  header.ReadStruct(original, index);
  TIdBytes written;
  index = 0;
  header.WriteStruct(written, index);
  EXPECT_EQ(ToHex(written), ToHex(original));
}

TEST(IPHdr, CopyFromKeepsSeparateAddressObjects) {
  TIdIPHdr source;
  std::uint32_t index = 0;
  source.ReadStruct(
      Bytes("46 10 00 40 1A 2B 40 00 3F 01 12 34 0A 00 00 01 0A 00 00 02 94 04 00 00"), index);
  TIdIPHdr copy;
  copy.CopyFrom(source);
  EXPECT_EQ(Written(copy), Written(source));
  EXPECT_NE(&copy.ip_src(), &source.ip_src());
  copy.ip_src().set_s_b4(99);
  copy.ip_dst().set_s_l(0);
  EXPECT_EQ(source.ip_src().s_b4(), 1);
  EXPECT_EQ(ntohl(source.ip_dst().s_l()), 0x0A000002u);
}

// A new record writes exactly 20 zero bytes and moves the index by 20.
TEST(ICMPHdr, NewRecordWritesTwentyZeroBytes) {
  TIdICMPHdr header;
  TIdBytes buffer;
  std::uint32_t index = 0;
  header.WriteStruct(buffer, index);
  EXPECT_EQ(ToHex(buffer), ToHex(TIdBytes(20, 0)));
  EXPECT_EQ(index, 20u);
}

// echo_id 0x1234 lands at bytes 4..5 as 34 12, and echo_seq 3489 (0x0DA1) lands at bytes 6..7 as
// A1 0D. The checksum stays zero because nothing computes it.
TEST(ICMPHdr, WritesAnEchoHeaderLowByteFirst) {
  TIdICMPHdr header;
  header.set_icmp_type(8);
  header.icmp_hun().set_echo_id(0x1234);
  header.icmp_hun().set_echo_seq(3489);
  TIdBytes buffer;
  std::uint32_t index = 0;
  header.WriteStruct(buffer, index);
  EXPECT_EQ(ToHex(buffer), "08 00 00 00 34 12 A1 0D 00 00 00 00 00 00 00 00 00 00 00 00");
}

// Writing 20 bytes at index 10 into a 12-byte buffer grows it to exactly 10 + 20 = 30. The ten
// bytes before the index keep their 0xAA, and the type 0x0B lands at byte 10.
TEST(ICMPHdr, WriteInsideALongerBufferLengthensItOnlyAsNeeded) {
  TIdICMPHdr header;
  header.set_icmp_type(0x0B);
  TIdBytes buffer(12, 0xAA);
  std::uint32_t index = 10;
  header.WriteStruct(buffer, index);
  EXPECT_EQ(buffer.size(), 30u);
  EXPECT_EQ(index, 30u);
  EXPECT_EQ(ToHex(TIdBytes(buffer.begin(), buffer.begin() + 11)),
            "AA AA AA AA AA AA AA AA AA AA 0B");
}

// The read takes 20 of the 21 bytes and leaves the trailing FF. F1 2C reads as 0x2CF1 and 5A 01 as
// 0x015A. ts_otime covers bytes 8..11 and ts_ttime covers bytes 16..19. Writing the record back
// reproduces the first 20 bytes.
TEST(ICMPHdr, ReadsAnEchoReply) {
  const TIdBytes bytes = Bytes("00 00 F1 2C 5A 01 07 00 01 02 03 04 05 06 07 08 09 0A 0B 0C FF");
  TIdICMPHdr header;
  std::uint32_t index = 0;
  header.ReadStruct(bytes, index);
  EXPECT_EQ(index, 20u);
  EXPECT_EQ(header.icmp_type(), 0);
  EXPECT_EQ(header.icmp_code(), 0);
  EXPECT_EQ(header.icmp_sum(), 0x2CF1);
  EXPECT_EQ(header.icmp_hun().echo_id(), 0x015A);
  EXPECT_EQ(header.icmp_hun().echo_seq(), 7);
  EXPECT_EQ(header.icmp_dun().ts_otime(), 0x04030201u);
  EXPECT_EQ(header.icmp_dun().ts_ttime(), 0x0C0B0A09u);

  TIdBytes written;
  index = 0;
  header.WriteStruct(written, index);
  EXPECT_EQ(ToHex(written), ToHex(TIdBytes(bytes.begin(), bytes.begin() + 20)));
}

// The gateway view reads bytes 4..7 as an address. Its byte accessors follow wire order, while s_l
// needs ntohl.
TEST(ICMPHdr, ReadsARedirectGateway) {
  const TIdBytes bytes = Bytes("05 01 00 00 C0 A8 01 01", 20);
  TIdICMPHdr header;
  std::uint32_t index = 0;
  header.ReadStruct(bytes, index);
  const TIdicmp_hun& hun = header.icmp_hun();
  EXPECT_EQ(hun.gateway_s_b1(), 192);
  EXPECT_EQ(hun.gateway_s_b2(), 168);
  EXPECT_EQ(hun.gateway_s_b3(), 1);
  EXPECT_EQ(hun.gateway_s_b4(), 1);
  EXPECT_EQ(ntohl(hun.gateway_s_l()), 0xC0A80101u);  // 192.168.1.1
}

// The read needs 20 bytes from the index, so starting at 4 it needs 24 bytes. With 23 it throws
// and leaves the index at 4.
TEST(ICMPHdr, ReadsOnlyWithinTheBuffer) {
  TIdICMPHdr header;
  std::uint32_t index = 4;
  EXPECT_THROW(header.ReadStruct(TIdBytes(23, 0), index), EIdBufferTooShort);
  EXPECT_EQ(index, 4u);
  index = 4;
  EXPECT_NO_THROW(header.ReadStruct(TIdBytes(24, 0), index));
}

// Views of one union are windows onto the same bytes: a setter changes its own bytes only.
TEST(ICMPUnions, ViewsShareBytes) {
  // echo_id, frag_pad and gateway_s_w1 share the first two bytes, and echo_seq, frag_mtu and
  // gateway_s_w2 share the last two. gateway_s_b3 is 0xA1, the low byte of 0x0DA1.
  TIdicmp_hun hun;
  hun.set_echo_seq(0x0DA1);
  hun.set_echo_id(0x1234);
  EXPECT_EQ(hun.echo_seq(), 0x0DA1);
  EXPECT_EQ(hun.echo_id(), 0x1234);
  EXPECT_EQ(hun.frag_pad(), 0x1234);
  EXPECT_EQ(hun.gateway_s_w1(), 0x1234);
  EXPECT_EQ(hun.frag_mtu(), 0x0DA1);
  EXPECT_EQ(hun.gateway_s_w2(), 0x0DA1);
  EXPECT_EQ(hun.gateway_s_b3(), 0xA1);
  hun.set_frag_mtu(1500);
  EXPECT_EQ(hun.echo_seq(), 1500);
  EXPECT_EQ(hun.echo_id(), 0x1234);
  // Setting the whole four bytes replaces both words: the low half 0x01FE shows as echo_id and the
  // high half 0xC0A8 as echo_seq.
  hun.set_gateway_s_l(0xC0A801FEu);
  EXPECT_EQ(hun.echo_id(), 0x01FE);
  EXPECT_EQ(hun.echo_seq(), 0xC0A8);

  // mask and ts_otime share the first four bytes, and data is their lowest byte. ts_rtime and
  // ts_ttime lie outside that window and survive writes to it.
  TIdicmp_dun dun;
  dun.set_ts_rtime(0x11111111);
  dun.set_ts_ttime(0x22222222);
  dun.set_mask(0xFFFFFF00u);
  EXPECT_EQ(dun.ts_otime(), 0xFFFFFF00u);
  EXPECT_EQ(dun.data(), 0x00);
  dun.set_ts_otime(0x0A0B0C0D);
  EXPECT_EQ(dun.mask(), 0x0A0B0C0Du);
  EXPECT_EQ(dun.data(), 0x0D);
  dun.set_data(0x7F);
  EXPECT_EQ(dun.ts_otime(), 0x0A0B0C7Fu);
  EXPECT_EQ(dun.ts_rtime(), 0x11111111u);
  EXPECT_EQ(dun.ts_ttime(), 0x22222222u);
}

// The three times are read as four-byte values, low byte first, starting at the index and moving
// it by 12. Here 28 filler bytes come before them.
TEST(ICMPTs, ReadsAndWritesThreeTimesInOrder) {
  TIdBytes bytes(28, 0xAA);
  const TIdBytes times = Hex("01 00 00 00 02 00 00 00 03 00 00 00");
  bytes.insert(bytes.end(), times.begin(), times.end());
  TIdICMPTs ts;
  std::uint32_t index = 28;
  ts.ReadStruct(bytes, index);
  EXPECT_EQ(index, 40u);
  EXPECT_EQ(ts.otime(), 1u);
  EXPECT_EQ(ts.rtime(), 2u);
  EXPECT_EQ(ts.ttime(), 3u);

  // 0xDDCCBBAA is written as AA BB CC DD, which confirms low-byte-first output.
  ts.set_ttime(0xDDCCBBAA);
  TIdBytes written;
  index = 0;
  ts.WriteStruct(written, index);
  EXPECT_EQ(ToHex(written), "01 00 00 00 02 00 00 00 AA BB CC DD");

  // From index 29 only 11 of the 40 bytes remain, one short of the 12 needed.
  index = 29;
  EXPECT_THROW(ts.ReadStruct(bytes, index), EIdBufferTooShort);
}

TEST(IPv4_ICMP, ReadsADatagramsHeaders) {
  // A 20-byte IPv4 header followed by an echo reply with sequence number 7.
  const TIdBytes datagram = Bytes(
      std::string(kHeader) + " 00 00 F1 2C 5A 01 07 00 01 02 03 04 05 06 07 08 09 0A 0B 0C", 64);
  TIdIPv4_ICMP record;
  // BytesLen counts the 24-byte IP part plus 20 ICMP bytes. A read with a 20-byte IP header still
  // ends at 40, because the ICMP header starts where the IP length nibble says.
  EXPECT_EQ(record.BytesLen(), 44u);
  std::uint32_t index = 0;
  record.ReadStruct(datagram, index);
  EXPECT_EQ(index, 40u);
  EXPECT_EQ(record.ip_hdr().ip_ttl(), 128);
  EXPECT_EQ(record.icmp_hdr().icmp_type(), 0);
  EXPECT_EQ(record.icmp_hdr().icmp_hun().echo_seq(), 7);

  // With a 24-byte header the ICMP header starts at 24 and must end within the buffer.
  TIdBytes withOptions = datagram;
  // With nibble 6 the ICMP header covers bytes 24..43. So 43 bytes throw, while 44 bytes end the
  // index at 44.
  withOptions[0] = 0x46;
  withOptions.resize(43);
  index = 0;
  EXPECT_THROW(record.ReadStruct(withOptions, index), EIdBufferTooShort);
  withOptions.resize(44);
  index = 0;
  record.ReadStruct(withOptions, index);
  EXPECT_EQ(index, 44u);
}

// The write always emits the 24-byte IP part, even though verlen says 20 bytes. The ICMP type
// therefore lands at byte 24.
TEST(IPv4_ICMP, WritesBothHeadersIntoFortyFourBytes) {
  TIdIPv4_ICMP record;
  record.ip_hdr().set_ip_verlen(0x45);
  record.icmp_hdr().set_icmp_type(8);
  TIdBytes buffer;
  std::uint32_t index = 0;
  record.WriteStruct(buffer, index);
  EXPECT_EQ(buffer.size(), 44u);
  EXPECT_EQ(index, 44u);
  EXPECT_EQ(buffer[0], 0x45);
  EXPECT_EQ(buffer[24], 8);
}

}  // namespace
