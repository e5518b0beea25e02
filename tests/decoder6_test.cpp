// Decoding ICMPv6 as both sockets hand it over (no IPv6 header): kinds, texts, matching by
// identifier and sequence number, the reply record; and everything else the host sees, which is
// never the answer and never an exception.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Captures.h"
#include "HexBytes.h"
#include "IdReplyDecoder.h"
#include "IdSocketHandle.h"
#include "IdSystem.h"

namespace {

constexpr std::uint16_t kId = 0x1234;
constexpr std::uint16_t kSeq = 3489;
constexpr std::uint32_t kSentAt = 123456;

// Our 44-byte request: type 128, identifier and sequence low byte first, the send time at 20.
TIdBytes Request(std::uint16_t AId = kId, std::uint16_t ASeq = kSeq) {
  TIdBytes r(44, 0);
  r[0] = 128;
  r[4] = static_cast<std::uint8_t>(AId), r[5] = static_cast<std::uint8_t>(AId >> 8);
  r[6] = static_cast<std::uint8_t>(ASeq), r[7] = static_cast<std::uint8_t>(ASeq >> 8);
  r[20] = 0x40, r[21] = 0xE2, r[22] = 0x01;  // 123456
  return r;
}

TIdBytes EchoReply(std::uint16_t AId = kId, std::uint16_t ASeq = kSeq) {
  TIdBytes r = Request(AId, ASeq);
  r[0] = 129;
  return r;
}

// A router's report on the raw socket: its header (the four info bytes in network order), the
// IPv6 header of our request (next header ANext) and our request.
TIdBytes Report(std::uint8_t AType, std::uint8_t ACode, std::uint32_t AInfo = 0,
                const TIdBytes& ARequest = Request(), std::uint8_t ANext = 58) {
  TIdBytes m = {AType,
                ACode,
                0,
                0,
                static_cast<std::uint8_t>(AInfo >> 24),
                static_cast<std::uint8_t>(AInfo >> 16),
                static_cast<std::uint8_t>(AInfo >> 8),
                static_cast<std::uint8_t>(AInfo)};
  TIdBytes header(40, 0);
  header[0] = 0x60;
  header[5] = static_cast<std::uint8_t>(ARequest.size());
  header[6] = ANext;
  header[7] = 1;
  m.insert(m.end(), header.begin(), header.end());
  m.insert(m.end(), ARequest.begin(), ARequest.end());
  return m;
}

class Decoder6 : public testing::Test {
 protected:
  // Decodes AMessage as a receive of a 92-byte buffer would hold it (the raw socket), or as a
  // report from the echo socket's error queue.
  bool Decode(const TIdBytes& AMessage, std::int64_t ALength = -1) {
    TIdBytes held(92, 0);
    std::copy_n(AMessage.begin(), std::min(AMessage.size(), held.size()), held.begin());
    const TIdIcmp6Arrival arrival{
        .Held = held,
        .Length = ALength >= 0 ? ALength : static_cast<std::int64_t>(AMessage.size()),
        .Report = false,
        .Type = 0,
        .Code = 0,
        .Info = 0,
        .From = "fd07::1",
        .To = "fd07::100",
        .HopLimit = 64};
    return DecodeReply6(arrival, kId, kSeq, kSentAt, kSentAt + 7, FRecord, FData);
  }
  bool DecodeErrorQueue(std::uint8_t AType, std::uint8_t ACode, std::uint32_t AInfo,
                        const TIdBytes& ARequest = Request()) {
    TIdBytes held(92, 0);
    std::copy(ARequest.begin(), ARequest.end(), held.begin());
    const TIdIcmp6Arrival arrival{.Held = held,
                                  .Length = static_cast<std::int64_t>(ARequest.size()),
                                  .Report = true,
                                  .Type = AType,
                                  .Code = ACode,
                                  .Info = AInfo,
                                  .From = "fd07::1",
                                  .To = "fd07::100",
                                  .HopLimit = 64};
    return DecodeReply6(arrival, kId, kSeq, kSentAt, kSentAt + 7, FRecord, FData);
  }

  TReplyStatus FRecord;
  std::u16string FData;
};

TEST_F(Decoder6, EchoReplyToOurRequestFillsTheRecord) {
  ASSERT_TRUE(Decode(EchoReply()));
  EXPECT_EQ(FRecord.ReplyStatusType(), rsEcho);
  EXPECT_EQ(FRecord.BytesReceived(), 32);
  EXPECT_EQ(FRecord.FromIpAddress(), "fd07::1");
  EXPECT_EQ(FRecord.ToIpAddress(), "fd07::100");
  EXPECT_EQ(FRecord.TimeToLive(), 64) << "the hop limit";
  EXPECT_EQ(FRecord.MsgType(), 129);
  EXPECT_EQ(FRecord.SequenceId(), kSeq);
  EXPECT_EQ(FRecord.MsRoundTripTime(), 7u) << "from the send time the echo brings back";
  EXPECT_EQ(FRecord.Msg(), "Echo");
  EXPECT_EQ(FData.size(), 24u) << "send time and payload";
}

// Every report kind, on the raw socket and from the echo socket's error queue: the same record.
TEST_F(Decoder6, ReportsByTypeAndCodeOnBothSockets) {
  struct Case {
    std::uint8_t type, code;
    std::uint32_t info;
    TReplyStatusTypes kind;
    const char* msg;
  };
  const Case cases[] = {
      {1, 0, 0, rsErrorUnreachable, "no route to destination;"},
      {1, 1, 0, rsErrorUnreachable, "communication with destination administratively prohibited;"},
      {1, 2, 0, rsErrorUnreachable, "beyond scope of source address;"},
      {1, 3, 0, rsErrorUnreachable, "address unreachable;"},
      {1, 4, 0, rsErrorUnreachable, "port unreachable;"},
      {1, 5, 0, rsErrorUnreachable, "source address failed ingress/egress policy;"},
      {1, 6, 0, rsErrorUnreachable, "reject route to destination;"},
      {1, 7, 0, rsErrorUnreachable, "earlier"},
      {2, 0, 1280, rsErrorPacketTooBig, "Packet too big (MTU 1280)"},
      {3, 0, 0, rsErrorTTLExceeded, "hop limit exceeded in transit"},
      {3, 1, 0, rsErrorTTLExceeded, "fragment reassembly time exceeded."},
      {4, 0, 42, rsErrorParameter, "Parameter Problem (offset 42)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.code));
    for (const bool errorQueue : {false, true}) {
      FRecord.SetMsg("earlier");
      ASSERT_TRUE(errorQueue ? DecodeErrorQueue(c.type, c.code, c.info)
                             : Decode(Report(c.type, c.code, c.info)))
          << (errorQueue ? "error queue" : "raw");
      EXPECT_EQ(FRecord.ReplyStatusType(), c.kind);
      EXPECT_EQ(FRecord.Msg(), c.msg);
      EXPECT_EQ(FRecord.MsgType(), c.type);
      EXPECT_EQ(FRecord.MsgCode(), c.code);
      EXPECT_EQ(FRecord.BytesReceived(), 84) << "the quoted IPv6 header and request";
      EXPECT_EQ(FRecord.TimeToLive(), 64);
      EXPECT_EQ(FRecord.MsRoundTripTime(), 7u);
      EXPECT_EQ(FRecord.NextHopMtu(), c.type == 2 ? 1280u : 0u);
      EXPECT_EQ(FRecord.FromIpAddress(), "fd07::1");
    }
  }
}

// What is not the answer: another program's ping, another request, everything else ICMPv6 that a
// host sees, messages cut short. Never an exception; the record keeps every field but, for the
// table's kinds, its kind.
TEST_F(Decoder6, EverythingElseIsSimplyNotTheAnswer) {
  ASSERT_TRUE(Decode(Report(2, 0, 1400)));
  const TReplyStatus before = FRecord;
  TIdBytes options = Report(1, 0);
  options[8 + 6] = 0;  // the quoted request behind a hop-by-hop header: not read
  struct Case {
    const char* what;
    TIdBytes message;
    std::int64_t length;
  };
  const std::vector<Case> cases = {
      {"another program's echo reply", EchoReply(kId + 1), -1},
      {"identifier bytes swapped", EchoReply(0x3412), -1},
      {"another sequence number", EchoReply(kId, kSeq + 1), -1},
      {"a report on another program's request", Report(1, 3, 0, Request(0x4321)), -1},
      {"a report on another request", Report(3, 0, 0, Request(kId, kSeq - 1)), -1},
      {"a quote behind an extension header", options, -1},
      {"our own request", Request(), -1},
      {"router solicitation", Hex("85 00 00 00 00 00 00 00"), -1},
      {"router advertisement", Hex("86 00 00 00 40 00 07 08 00 00 00 00 00 00 00 00"), -1},
      {"neighbour solicitation",
       Hex("87 00 00 00 00 00 00 00 FD 07 00 00 00 00 00 00 00 00 00 00 00 00 00 01"), -1},
      {"neighbour advertisement",
       Hex("88 00 00 00 60 00 00 00 FD 07 00 00 00 00 00 00 00 00 00 00 00 00 00 01"), -1},
      {"redirect", Hex("89 00 00 00 00 00 00 00"), -1},
      {"listener report",
       Hex("8F 00 00 00 00 00 00 01 04 00 00 00 FF 02 00 00 00 00 00 00 00 00 00 01 FF 00 00 01"),
       -1},
      {"an echo reply cut before its send time", EchoReply(), 20},
      {"a report cut inside the quoted header", Report(1, 0), 30},
      {"seven bytes", Hex("81 00 00 00 34 12 A1"), -1},
      {"nothing", {}, 0},
  };
  for (const Case& c : cases) {
    bool answer = true;
    EXPECT_NO_THROW(answer = Decode(c.message, c.length)) << c.what;
    EXPECT_FALSE(answer) << c.what;
    EXPECT_EQ(FRecord.Msg(), before.Msg()) << c.what;
    EXPECT_EQ(FRecord.FromIpAddress(), before.FromIpAddress()) << c.what;
    EXPECT_EQ(FRecord.NextHopMtu(), before.NextHopMtu()) << c.what;
    EXPECT_EQ(FRecord.SequenceId(), before.SequenceId()) << c.what;
  }
  // From the error queue too: a report on another program's request (the echo socket's kernel
  // would not hand it over, but the decoder does not rely on that).
  EXPECT_FALSE(DecodeErrorQueue(1, 3, 0, Request(0x4321)));
}

// What the lab's kernel delivered (tests/data/icmp6_*.txt), on the raw socket and on the echo
// socket, decoded as the client decodes it: the same record from both, as the window's lines must
// be the same.
TEST(Decoder6Captures, BothSocketsGiveTheSameRecords) {
  struct Case {
    const char* name;
    TReplyStatusTypes kind;
    int code;
    const char* msg;
    const char* from;
    int ttl, bytes;
    std::uint32_t mtu;
  };
  const Case cases[] = {
      {"echo_reply", rsEcho, 0, "Echo", "fd07::1", 64, 32, 0},
      {"no_route", rsErrorUnreachable, 0, "no route to destination;", "fd07::1", 64, 84, 0},
      {"prohibited", rsErrorUnreachable, 1,
       "communication with destination administratively prohibited;", "fd07::1", 64, 84, 0},
      {"reject_route", rsErrorUnreachable, 6, "reject route to destination;", "fd07::1", 64, 84, 0},
      {"address_unreachable", rsErrorUnreachable, 3, "address unreachable;", "fd07::1", 64, 84, 0},
      {"hop_limit_exceeded", rsErrorTTLExceeded, 0, "hop limit exceeded in transit", "fd07:1::2",
       63, 84, 0},
      {"packet_too_big", rsErrorPacketTooBig, 0, "Packet too big (MTU 1280)", "fd07::1", 64, 1232,
       1280},
  };
  for (const Case& c : cases) {
    for (const char* socket : {"raw", "echo_socket"}) {
      SCOPED_TRACE(std::string(socket) + " " + c.name);
      const TCaptured captured =
          LoadCapture(std::string("icmp6_") + socket + "_" + c.name + ".txt");
      const TIdReceiveDetails details = ReadReceiveDetails(captured.control);
      const bool report = details.Origin == TIdReportOrigin::Icmp;
      EXPECT_EQ(report, std::string(socket) == "echo_socket" && c.kind != rsEcho)
          << "reports come from the echo socket's error queue";
      in6_addr sender{};
      std::memcpy(&sender, captured.address.data(), sizeof sender);
      // The client's receive buffer for the 44-byte request holds 92 bytes.
      TIdBytes held(92, 0);
      std::copy_n(captured.data.begin(), std::min<std::size_t>(held.size(), captured.data.size()),
                  held.begin());
      const TIdIcmp6Arrival arrival{
          .Held = held,
          .Length = static_cast<std::int64_t>(captured.data.size()),
          .Report = report,
          .Type = details.Type,
          .Code = details.Code,
          .Info = details.Info,
          .From = (report ? details.OffenderAddress : TIdSocketAddress::IPv6(sender)).Text(),
          .To = details.LocalAddress.Text(),
          .HopLimit = details.TTL};
      // On the echo socket the system wrote the socket's port as the identifier.
      const std::uint16_t id = std::string(socket) == "raw" ? kId : GetWordLE(&captured.data[4]);
      TReplyStatus record;
      std::u16string data;
      ASSERT_TRUE(DecodeReply6(arrival, id, kSeq, kSentAt, kSentAt + 3, record, data));
      EXPECT_EQ(record.ReplyStatusType(), c.kind);
      EXPECT_EQ(record.MsgCode(), c.code);
      EXPECT_EQ(record.Msg(), c.msg);
      EXPECT_EQ(record.FromIpAddress(), c.from);
      EXPECT_EQ(record.ToIpAddress(), "fd07::100");
      EXPECT_EQ(record.TimeToLive(), c.ttl);
      EXPECT_EQ(record.BytesReceived(), c.bytes);
      EXPECT_EQ(record.NextHopMtu(), c.mtu);
      EXPECT_EQ(record.MsRoundTripTime(), 3u);
      // Another program's identifier: not the answer.
      EXPECT_FALSE(DecodeReply6(arrival, static_cast<std::uint16_t>(id ^ 0x0101), kSeq, kSentAt,
                                kSentAt + 3, record, data));
    }
  }
}

}  // namespace
