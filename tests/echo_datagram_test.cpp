// What the ICMP echo socket hands over, rebuilt as the datagrams a raw socket receives: from real
// captures (tests/data/echo_socket_*.txt) to the reply record, side by side with the raw socket's
// captures of the same outcomes.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "Captures.h"
#include "ClientProbe.h"
#include "HexBytes.h"
#include "HexFixtures.h"
#include "IdEchoDatagram.h"
#include "IdSocketHandle.h"
#include "IdStack.h"
#include "IdSystemOverride.h"

namespace {

constexpr std::uint16_t kSeq = 3489;

// The identifier an echo socket's capture carries: the port of the socket that the system put in
// our request (and that the answer brings back), as the client learns it from the socket.
std::uint16_t EchoSocketIdentifier(const TCaptured& ACaptured) {
  return GetWordLE(&ACaptured.data[4]);
}

// The client that sent the captured request (identifier 0x1234 on the raw socket, sequence 3489,
// send time 123456), 7 ms later.
class EchoDatagram : public testing::Test {
 protected:
  EchoDatagram() {
    FClient.SetPacketSize(32);
    FClient.BuildEchoRequest(u"");
    FTicks.Advance(7);
  }
  const TReplyStatus& Decode(const TIdBytes& ADatagram, std::int64_t ALength,
                             std::uint16_t AIdentifier = 0x1234) {
    FClient.SetReplyIdentifier(AIdentifier);
    FClient.StartWait();
    EXPECT_TRUE(FClient.Arrive(ADatagram, ALength));
    return FClient.ReplyStatus();
  }

  TIdTickCountOverride FTicks{123456};
  TIdProcessIdOverride FPid{0x11234};
  ClientProbe FClient;
};

std::string Dotted(const TIdBytes& ABytes, std::size_t AAt) {
  return std::to_string(ABytes[AAt]) + "." + std::to_string(ABytes[AAt + 1]) + "." +
         std::to_string(ABytes[AAt + 2]) + "." + std::to_string(ABytes[AAt + 3]);
}

bool ChecksumHolds(const TIdBytes& ABytes, std::size_t AFrom, std::size_t ATo) {
  return TIdStack::CalcCheckSum(std::span(ABytes.data() + AFrom, ATo - AFrom)) == 0;
}

TEST(ReceiveDetails, ControlMessagesOfARealReport) {
  const TCaptured c = LoadCapture("echo_socket_ttl_exceeded.txt");
  const TIdReceiveDetails d = ReadReceiveDetails(c.control);
  EXPECT_EQ(d.Origin, TIdReportOrigin::Icmp);
  EXPECT_EQ(d.Type, 11);
  EXPECT_EQ(d.Code, 0);
  EXPECT_EQ(d.Info, 0u);
  EXPECT_EQ(d.Errno, 113) << "EHOSTUNREACH";
  EXPECT_EQ(d.OffenderAddress.IPv4Bytes(), (std::array<std::uint8_t, 4>{10, 7, 1, 2}));
  EXPECT_EQ(d.LocalAddress.IPv4Bytes(), (std::array<std::uint8_t, 4>{192, 168, 7, 100}));
  EXPECT_EQ(d.TTL, 63);
  EXPECT_EQ(d.Arrival, 0) << "no time stamp was asked for";

  const TIdReceiveDetails answer =
      ReadReceiveDetails(LoadCapture("echo_socket_answer.txt").control);
  EXPECT_EQ(answer.Origin, TIdReportOrigin::None);
  EXPECT_EQ(answer.TTL, 64);

  EXPECT_EQ(ReadReceiveDetails({}).TTL, -1) << "nothing given";
}

TEST_F(EchoDatagram, AnswerGetsTheIPv4HeaderARawSocketSees) {
  const TCaptured c = LoadCapture("echo_socket_answer.txt");
  ASSERT_EQ(c.data.size(), 44u);
  TIdBytes datagram(64, 0xEE);
  ASSERT_EQ(RawDatagramOfAnswer(c.data, 44, c.name, ReadReceiveDetails(c.control), datagram), 64);
  EXPECT_EQ(TIdBytes(datagram.begin(), datagram.begin() + 4), Hex("45 00 00 40"));
  EXPECT_EQ(datagram[8], 64) << "TTL";
  EXPECT_EQ(datagram[9], 1) << "ICMP";
  EXPECT_EQ(Dotted(datagram, 12), "192.168.7.1");
  EXPECT_EQ(Dotted(datagram, 16), "192.168.7.100");
  EXPECT_TRUE(ChecksumHolds(datagram, 0, 20));
  EXPECT_EQ(TIdBytes(datagram.begin() + 20, datagram.end()), c.data);

  const TReplyStatus& r = Decode(datagram, 64, EchoSocketIdentifier(c));
  EXPECT_EQ(r.ReplyStatusType(), rsEcho);
  EXPECT_EQ(r.BytesReceived(), 32);
  EXPECT_EQ(r.TimeToLive(), 64);
  EXPECT_EQ(r.FromIpAddress(), "192.168.7.1");
  EXPECT_EQ(r.ToIpAddress(), "192.168.7.100");
  EXPECT_EQ(r.SequenceId(), kSeq);
  EXPECT_EQ(r.MsRoundTripTime(), 7u);
}

// Each report rebuilt from the error queue decodes to the record that the raw socket's capture of
// the same outcome gives, but for the lab's addresses.
TEST_F(EchoDatagram, ReportsDecodeAsTheRawSocketsCaptures) {
  struct Case {
    const char* echo;
    const char* raw;
    const char* from;
    const char* target;
  };
  const Case cases[] = {
      {"echo_socket_host_unreachable.txt", "host_unreachable.hex", "192.168.7.1", "10.10.0.5"},
      {"echo_socket_prohibited.txt", "admin_prohibited.hex", "192.168.7.1", "10.11.0.5"},
      {"echo_socket_ttl_exceeded.txt", "ttl_exceeded.hex", "10.7.1.2", "10.66.0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.echo);
    const TCaptured captured = LoadCapture(c.echo);
    TIdBytes datagram(92, 0xEE);
    ASSERT_EQ(RawDatagramOfReport(captured.data, 44, captured.name, 128,
                                  ReadReceiveDetails(captured.control), datagram),
              92);
    const TIdBytes raw = LoadHexFixture(c.raw);
    ASSERT_EQ(raw.size(), 92u);

    // Outer header, report header, our request's header and our request, where the raw socket's
    // capture has them.
    EXPECT_EQ(datagram[0], 0x45);
    EXPECT_EQ(TIdBytes(datagram.begin() + 2, datagram.begin() + 4), Hex("00 5C"));
    EXPECT_EQ(datagram[8], raw[8]) << "the report's TTL";
    EXPECT_EQ(Dotted(datagram, 12), c.from);
    EXPECT_EQ(Dotted(datagram, 16), "192.168.7.100");
    EXPECT_EQ(TIdBytes(datagram.begin() + 20, datagram.begin() + 22),
              TIdBytes(raw.begin() + 20, raw.begin() + 22))
        << "type and code";
    EXPECT_EQ(TIdBytes(datagram.begin() + 24, datagram.begin() + 28), Hex("00 00 00 00"));
    EXPECT_EQ(TIdBytes(datagram.begin() + 28, datagram.begin() + 30), Hex("45 00"));
    EXPECT_EQ(TIdBytes(datagram.begin() + 30, datagram.begin() + 32), Hex("00 40"));
    EXPECT_EQ(datagram[36], 128) << "our request's TTL as sent";
    EXPECT_EQ(datagram[37], 1);
    EXPECT_EQ(Dotted(datagram, 40), "192.168.7.100");
    EXPECT_EQ(Dotted(datagram, 44), c.target);
    EXPECT_EQ(TIdBytes(datagram.begin() + 48, datagram.end()), captured.data);
    EXPECT_TRUE(ChecksumHolds(datagram, 0, 20));
    EXPECT_TRUE(ChecksumHolds(datagram, 20, 92)) << "the report's own checksum";
    EXPECT_TRUE(ChecksumHolds(datagram, 28, 48));

    const TReplyStatus echo = Decode(datagram, 92, EchoSocketIdentifier(captured));
    const TReplyStatus& r = Decode(raw, 92);
    EXPECT_EQ(echo.ReplyStatusType(), r.ReplyStatusType());
    EXPECT_EQ(echo.MsgType(), r.MsgType());
    EXPECT_EQ(echo.MsgCode(), r.MsgCode());
    EXPECT_EQ(echo.Msg(), r.Msg());
    EXPECT_EQ(echo.TimeToLive(), r.TimeToLive());
    EXPECT_EQ(echo.BytesReceived(), 64);
    EXPECT_EQ(echo.BytesReceived(), r.BytesReceived());
    EXPECT_EQ(echo.SequenceId(), kSeq);
    EXPECT_EQ(echo.MsRoundTripTime(), r.MsRoundTripTime());
    EXPECT_EQ(echo.FromIpAddress(), c.from);
  }
}

// The four bytes behind a report's checksum come back from the number the system gave: the
// parameter problem's pointer is what the decoder names.
TEST_F(EchoDatagram, ParameterPointerAndNextHopMtuComeBack) {
  const TCaptured captured = LoadCapture("echo_socket_host_unreachable.txt");
  TIdReceiveDetails d = ReadReceiveDetails(captured.control);
  d.Type = 12;
  d.Code = 0;
  d.Info = 20u << 24;
  TIdBytes datagram(92);
  RawDatagramOfReport(captured.data, 44, captured.name, 128, d, datagram);
  EXPECT_EQ(Decode(datagram, 92, EchoSocketIdentifier(captured)).Msg(),
            "Parameter Problem (offset 20)");

  d.Type = 3;
  d.Code = 4;
  d.Info = 1400;
  RawDatagramOfReport(captured.data, 44, captured.name, 128, d, datagram);
  EXPECT_EQ(TIdBytes(datagram.begin() + 24, datagram.begin() + 28), Hex("00 00 05 78"));
}

// A buffer too short for the whole datagram keeps what fits and learns the real length, as with a
// raw socket; a request the system kept only in part is carried as far as it was kept.
TEST_F(EchoDatagram, ShortBuffersAndCutRequests) {
  const TCaptured captured = LoadCapture("echo_socket_host_unreachable.txt");
  const TIdReceiveDetails d = ReadReceiveDetails(captured.control);
  TIdBytes small(64, 0xEE);
  EXPECT_EQ(RawDatagramOfReport(captured.data, 44, captured.name, 128, d, small), 92);
  EXPECT_EQ(TIdBytes(small.begin() + 48, small.end()),
            TIdBytes(captured.data.begin(), captured.data.begin() + 16));
  EXPECT_EQ(Decode(small, 92, EchoSocketIdentifier(captured)).ReplyStatusType(),
            rsErrorUnreachable);

  // A router that quotes only the 8 bytes that RFC 792 asks for: 56 bytes, as on a raw socket.
  const TIdBytes eight(captured.data.begin(), captured.data.begin() + 8);
  TIdBytes datagram(64, 0);
  EXPECT_EQ(RawDatagramOfReport(eight, 8, captured.name, 128, d, datagram), 56);
  EXPECT_EQ(Decode(datagram, 56, EchoSocketIdentifier(captured)).BytesReceived(), 28);

  const TIdBytes answer = LoadCapture("echo_socket_answer.txt").data;
  TIdBytes tiny(30, 0);
  EXPECT_EQ(RawDatagramOfAnswer(std::span(answer.data(), 10), 44, captured.name, d, tiny), 64);
}

}  // namespace
