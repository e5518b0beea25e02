// The echo request as it goes on the wire, and the client's starting state.
#include <gtest/gtest.h>

#include <string>

#include "ClientProbe.h"
#include "HexBytes.h"
#include "IdIcmpClient.h"
#include "IdStack.h"
#include "IdSystemOverride.h"

namespace {

// Fixture that builds 32-byte-payload requests with the tick count pinned at 123456 and the
// process id at 70196, so every built field is predictable.
class EchoRequest : public testing::Test {
 protected:
  EchoRequest() { FClient.SetPacketSize(32); }
  // The request as it is sent: checksum in place.
  TIdBytes Finished() {
    TIdBytes request = FClient.Request();
    // The checksum goes into a local copy at offset 2, so the client's own Request() keeps its
    // zero checksum field for later checks.
    GStack->WriteChecksum(Id_INVALID_SOCKET, request, 2, "127.0.0.1", 0, Id_IPv4);
    return request;
  }
  std::string Slice(std::size_t AFrom, std::size_t ATo) const {
    const TIdBytes& r = FClient.Request();
    return ToHex(TIdBytes(r.begin() + static_cast<std::ptrdiff_t>(AFrom),
                          r.begin() + static_cast<std::ptrdiff_t>(ATo)));
  }

  // 123456 is 0x0001E240, which shows up low byte first as 40 E2 01 00 at bytes 20..23.
  TIdTickCountOverride FTicks{123456};
  // 70196 is 0x11234; only its low 16 bits, 0x1234, become the identifier 34 12.
  TIdProcessIdOverride FPid{70196};
  ClientProbe FClient;
};

TEST_F(EchoRequest, WorkedExampleByteForByte) {
  FClient.BuildEchoRequest(u"");
  // Type 8, code 0, a zero checksum, identifier 34 12, sequence 3489 (0x0DA1) as A1 0D, and the
  // send time at byte 20. That makes 44 bytes, PacketSize 32 plus 12.
  EXPECT_EQ(ToHex(FClient.Request()),
            "08 00 00 00 34 12 A1 0D "
            "00 00 00 00 00 00 00 00 00 00 00 00 "
            "40 E2 01 00 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  // The receive buffer is the request plus 20 bytes, room for the IPv4 header a raw socket
  // delivers.
  EXPECT_EQ(FClient.ReceiveBuffer().size(), 64u);
  EXPECT_EQ(TIdStack::CalcCheckSum(FClient.Request()), 0xFDE0);

  const TIdBytes sent = Finished();
  // The sum 0xFDE0 is stored low byte first, E0 then FD.
  EXPECT_EQ(sent[2], 0xE0);
  EXPECT_EQ(sent[3], 0xFD);
  EXPECT_EQ(TIdStack::CalcCheckSum(sent), 0) << "a finished request sums to 0";
}

TEST_F(EchoRequest, CarriesTheLowPidBitsTheSequenceAndTheSendTimeLowByteFirst) {
  struct Case {
    std::uint32_t pid;
    std::uint16_t sequence;
    std::uint32_t ticks;
    const char* bytes4to7;
    const char* bytes20to23;
  };
  // 74565 is 0x12345, so the identifier is 0x2345. A pid of 0x10000 keeps no low bits and gives 00
  // 00.
  const Case cases[] = {
      {74565, 3489, 123456, "45 23 A1 0D", "40 E2 01 00"},
      {70196, 1, 0, "34 12 01 00", "00 00 00 00"},
      {0xFFFF, 65535, 0xFFFFFFFFu, "FF FF FF FF", "FF FF FF FF"},
      {0x10000, 0, 0x01020304, "00 00 00 00", "04 03 02 01"},
  };
  for (const Case& c : cases) {
    TIdProcessIdOverride pid(c.pid);
    FTicks.Set(c.ticks);
    FClient.SetSequence(c.sequence);
    FClient.BuildEchoRequest(u"");
    EXPECT_EQ(Slice(4, 8), c.bytes4to7) << "pid " << c.pid;
    EXPECT_EQ(Slice(20, 24), c.bytes20to23) << "ticks " << c.ticks;
    EXPECT_EQ(TIdStack::CalcCheckSum(Finished()), 0);
  }
}

TEST_F(EchoRequest, PayloadTextStartsThePayloadAreaOneBytePerCodeUnit) {
  struct Case {
    const char* name;
    std::u16string text;
    std::string payload;  // bytes 24..43 of a 44-byte request
  };
  const std::string zeros20 = ToHex(TIdBytes(20, 0));
  // Each UTF-16 code unit becomes one byte. Units above 0xFF become 3F, so a surrogate pair gives
  // two. A NUL is kept, and text past 20 bytes is cut.
  const Case cases[] = {
      {"empty", u"", zeros20},
      {"abc", u"abc", "61 62 63 " + ToHex(TIdBytes(17, 0))},
      {"latin1", u"\u00E9\u00FF\u0100", "E9 FF 3F " + ToHex(TIdBytes(17, 0))},
      {"euro", u"\u20AC!", "3F 21 " + ToHex(TIdBytes(18, 0))},
      {"surrogates", u"\U0001F600", "3F 3F " + ToHex(TIdBytes(18, 0))},
      {"nul", std::u16string(u"a\0b", 3), "61 00 62 " + ToHex(TIdBytes(17, 0))},
      {"cut", std::u16string(40, u'x'), ToHex(TIdBytes(20, 'x'))},
  };
  for (const Case& c : cases) {
    FClient.BuildEchoRequest(c.text);
    EXPECT_EQ(FClient.Request().size(), 44u) << c.name;
    EXPECT_EQ(Slice(24, 44), c.payload) << c.name;
    EXPECT_EQ(Slice(0, 8), "08 00 00 00 34 12 A1 0D") << c.name;
  }
}

// Requests are PacketSize + 12 bytes, but never shorter than 24: the send time always fits.
TEST_F(EchoRequest, PacketSizeSetsBothBufferLengths) {
  struct Case {
    std::int32_t packetSize;
    std::size_t request, receive;
  };
  // The request is PacketSize + 12 with a floor of 24. For example 11 + 12 = 23 is raised to 24.
  // The receive buffer is always 20 more.
  const Case cases[] = {{32, 44, 64}, {1024, 1036, 1056}, {13, 25, 45},
                        {12, 24, 44}, {11, 24, 44},       {8, 24, 44},
                        {0, 24, 44},  {-5, 24, 44},       {-2147483647 - 1, 24, 44}};
  for (const Case& c : cases) {
    FClient.SetPacketSize(c.packetSize);
    FClient.BuildEchoRequest(u"payload that never fits in a short request");
    ASSERT_EQ(FClient.Request().size(), c.request) << "PacketSize " << c.packetSize;
    EXPECT_EQ(FClient.ReceiveBuffer().size(), c.receive) << "PacketSize " << c.packetSize;
    EXPECT_EQ(Slice(20, 24), "40 E2 01 00") << "PacketSize " << c.packetSize;
    EXPECT_EQ(TIdStack::CalcCheckSum(Finished()), 0);
  }
}

TEST_F(EchoRequest, EachBuildStartsFromScratch) {
  FClient.BuildEchoRequest(u"");
  const TIdBytes example = FClient.Request();

  FClient.SetPacketSize(100);
  FClient.BuildEchoRequest(std::u16string(88, u'z'));
  // A stale checksum byte that a rebuild must overwrite.
  FClient.Request()[2] = 0x55;  // a checksum left from sending
  FClient.SetPacketSize(32);
  FClient.BuildEchoRequest(u"");
  EXPECT_EQ(ToHex(FClient.Request()), ToHex(example));
  // The sequence doesn't move between builds, so an unchanged clock gives identical bytes.
  FClient.BuildEchoRequest(u"");
  EXPECT_EQ(ToHex(FClient.Request()), ToHex(example)) << "same sequence, same millisecond";
}

}  // namespace
