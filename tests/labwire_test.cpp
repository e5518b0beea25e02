// The lab tools' wire helpers: checksum, IPv4 header and header length.
#include <gtest/gtest.h>

#include "HexBytes.h"
#include "HexFixtures.h"
#include "LabWire.h"

namespace {

TEST(LabWire, ChecksumGivesTheKnownSums) {
  struct Case {
    const char* name;
    TIdBytes data;
    std::uint16_t expected;  // the value, written high byte first
  };
  const Case cases[] = {
      // RFC 1071, section 3: the sum of these words is DDF2, the checksum 220D.
      {"RFC 1071 example", Hex("00 01 F2 03 F4 F5 F6 F7"), 0x220D},
      // The odd last byte is the high half of a word padded with zero.
      {"odd length", Hex("01 02 03"), 0xFBFD},
      {"empty", {}, 0xFFFF},
      // Carries out of the low 16 bits are folded back in, twice here.
      {"end-around carry", Hex("FF FF FF FF 01 00"), 0xFEFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(labwire::Checksum(c.data), c.expected) << c.name << ": " << ToHex(c.data);
}

TEST(LabWire, PutChecksumReplacesAStaleFieldHighByteFirst) {
  TIdBytes echo = Hex("08 00 55 55 34 12 A1 0D");
  labwire::PutChecksum(echo, 2);
  EXPECT_EQ(ToHex(echo), ToHex(Hex("08 00 22 E0 34 12 A1 0D")));
  EXPECT_EQ(labwire::Checksum(echo), 0) << "a message with its checksum in place sums to zero";
}

// The header a kernel sent (tests/data/echo_reply.hex), built again from its fields.
TEST(LabWire, BuildsTheHeaderAKernelSent) {
  const TIdBytes captured = LoadHexFixture("echo_reply.hex");
  ASSERT_GE(captured.size(), 20u);
  const TIdBytes kernel(captured.begin(), captured.begin() + 20);
  EXPECT_EQ(labwire::Checksum(kernel), 0);
  EXPECT_EQ(labwire::HeaderLength(captured.data()), 20u);

  const TIdBytes built = labwire::Ipv4Header({.source = {192, 168, 1, 1},
                                              .destination = {192, 168, 1, 100},
                                              .ttl = 64,
                                              .protocol = 1,
                                              .identification = 0xF16D},
                                             captured.size());
  EXPECT_EQ(ToHex(built), ToHex(kernel));
}

TEST(LabWire, HeaderWithOptionsReadsBack) {
  labwire::Ipv4 fields{.source = {10, 0, 0, 1},
                       .destination = {10, 0, 0, 2},
                       .ttl = 1,
                       .protocol = 17,
                       .identification = 0x1234,
                       .headerLength = 24};
  const TIdBytes sealed = labwire::Ipv4Header(fields, 300);
  EXPECT_EQ(ToHex(sealed), ToHex(Hex("46 00 01 2C 12 34 00 00 01 11 "
                                     "8F 89 0A 00 00 01 0A 00 00 02 01 01 01 01")));
  EXPECT_EQ(labwire::HeaderLength(sealed.data()), 24u);
  EXPECT_EQ(labwire::Checksum(sealed), 0);

  fields.checksum = false;
  const TIdBytes open = labwire::Ipv4Header(fields, 300);
  EXPECT_EQ(open[10], 0);
  EXPECT_EQ(open[11], 0);
  EXPECT_EQ(TIdBytes(open.begin() + 12, open.end()), TIdBytes(sealed.begin() + 12, sealed.end()));
}

TEST(LabWire, HeaderLengthIsTheLowNibbleInWords) {
  struct Case {
    std::uint8_t first;
    std::size_t bytes;
  };
  for (const Case& c :
       {Case{0x45, 20}, Case{0x46, 24}, Case{0x4F, 60}, Case{0x40, 0}, Case{0xF5, 20}}) {
    EXPECT_EQ(labwire::HeaderLength(&c.first), c.bytes) << int{c.first};
  }
}

}  // namespace
