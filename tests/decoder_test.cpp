// Decoding received datagrams: kinds, messages, matching by sequence number, the reply record.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "ClientProbe.h"
#include "Datagrams.h"
#include "HexFixtures.h"
#include "IdException.h"
#include "IdIcmpClient.h"
#include "IdReplyDecoder.h"
#include "IdStack.h"
#include "IdSystem.h"
#include "IdSystemOverride.h"

namespace {

constexpr std::uint16_t kSeq = 3489;
constexpr std::uint32_t kSentAt = 123456;
constexpr std::uint32_t kRoundTrip = 7;

// A client that sent the 44-byte request with sequence 3489 at tick 123456, waiting since then;
// the clock now stands 7 ms later.
class Decoder : public testing::Test {
 protected:
  Decoder() {
    FClient.SetPacketSize(32);
    FClient.BuildEchoRequest(u"");
    FClient.StartWait();
    FTicks.Advance(kRoundTrip);
    FClient.Record().SetMsg("earlier");
    FClient.Record().SetRedirectTo("earlier");
  }

  // The request as it went out, checksum in place.
  TIdBytes Sent() const {
    TIdBytes request = FClient.Request();
    GStack->WriteChecksum(Id_INVALID_SOCKET, request, 2, "", 0, Id_IPv4);
    return request;
  }
  // The target's echo reply: the request's bytes back, with type 0.
  TIdBytes EchoReply(std::uint16_t ASeq = kSeq, std::uint16_t AId = 0x1234) const {
    const TIdBytes request = Sent();
    return DatagramBuilder()
        .Type(0)
        .EchoIdSeq(AId, ASeq)
        .Data(TIdBytes(request.begin() + 8, request.end()))
        .Build();
  }
  // A router's report on our request, carrying its IPv4 header and first ACarried bytes.
  TIdBytes Report(std::uint8_t AType, std::uint8_t ACode, std::size_t ACarried = 8) const {
    return DatagramBuilder().Type(AType, ACode).Carrying(Sent(), ACarried).Build();
  }

  const TReplyStatus& R() { return FClient.ReplyStatus(); }

  TIdTickCountOverride FTicks{kSentAt};
  TIdProcessIdOverride FPid{0x11234};
  ClientProbe FClient;
};

std::string ExceptionText(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const EIdIcmpException& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

TEST_F(Decoder, EchoReplyToOurRequestFillsTheRecord) {
  ASSERT_TRUE(FClient.Arrive(EchoReply()));
  EXPECT_EQ(R().ReplyStatusType(), rsEcho);
  EXPECT_EQ(R().BytesReceived(), 32);
  EXPECT_EQ(R().FromIpAddress(), "192.168.1.1");
  EXPECT_EQ(R().ToIpAddress(), "192.168.1.100");
  EXPECT_EQ(R().MsgType(), 0);
  EXPECT_EQ(R().MsgCode(), 0);
  EXPECT_EQ(R().SequenceId(), kSeq);
  EXPECT_EQ(R().MsRoundTripTime(), kRoundTrip);
  EXPECT_EQ(R().TimeToLive(), 64);
  EXPECT_EQ(R().Msg(), "Echo");
  EXPECT_EQ(R().RedirectTo(), "earlier");
  EXPECT_EQ(R().PacketNumber(), 0);
  EXPECT_EQ(R().HostName(), "");
  // The echoed send time and the twenty payload bytes, a character per byte.
  EXPECT_EQ(FClient.ReplyData(), std::u16string(u"\x40\xE2\x01\x00", 4) + std::u16string(20, 0));
}

// One row per kind of message that the decoder knows. Each carries the awaited sequence number
// where that kind keeps it: echo and timestamp messages in their own header, the rest in the copy
// of our request that they carry.
TEST_F(Decoder, EveryKnownTypeIsClassifiedAndMatched) {
  struct Case {
    std::uint8_t type;
    TReplyStatusTypes kind;
    const char* msg;  // for code 0
  };
  const Case cases[] = {
      {0, rsEcho, "Echo"},
      {8, rsEcho, "Echo"},  // our own request, seen when pinging one of our addresses
      {3, rsErrorUnreachable, "net unreachable;"},
      {4, rsSourceQuench, "Source Quench Message"},
      {5, rsRedirect, "Redirect datagrams for the Network."},
      {11, rsErrorTTLExceeded, "time to live exceeded in transit"},
      {12, rsErrorParameter, "Parameter Problem (offset 0)"},
      {13, rsTimeStamp, "Timestamp"},
      {14, rsTimeStamp, "Timestamp"},
      {15, rsInfoRequest, "Timestamp"},
      {16, rsInfoRequest, "Timestamp"},
      {17, rsAddressMaskRequest, "Address Mask Request"},
      {18, rsAddressMaskRequest, "Address Mask Request"},
      {30, rsTraceRoute, "Outbound Packet successfully forwarded"},
      {31, rsErrorDatagramConversion, "Outbound Packet successfully forwarded"},
      {32, rsMobileHostRedir, "Mobile Host Redirect"},
      {33, rsIPv6WhereAreYou, "IPv6 Where-Are-You"},
      {34, rsIPv6IAmHere, "IPv6 I-Am-Here"},
      {35, rsMobileHostReg, "IPv6 I-Am-Here"},
      {36, rsMobileHostReg, "IPv6 I-Am-Here"},
      {39, rsSKIP, "SKIP"},
      {40, rsErrorSecurityFailure, "Bad SPI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    TIdBytes datagram;
    std::int32_t bytes = 28;  // 56-byte report carrying 8 bytes of the request
    if (c.type == 0 || c.type == 8) {
      datagram = EchoReply();
      datagram[20] = c.type;
      bytes = 32;
    } else if (c.type == 13 || c.type == 14) {
      datagram =
          DatagramBuilder().Type(c.type).EchoIdSeq(0x1234, kSeq).Data(TIdBytes(12, 0)).Build();
      bytes = 12;
    } else {
      datagram = Report(c.type, 0);
    }
    FClient.StartWait();
    FClient.Record().SetMsgCode(99);
    ASSERT_TRUE(FClient.Arrive(datagram));
    EXPECT_EQ(R().ReplyStatusType(), c.kind);
    EXPECT_EQ(R().Msg(), c.msg);
    EXPECT_EQ(R().MsgType(), c.type);
    EXPECT_EQ(R().MsgCode(), 0);
    EXPECT_EQ(R().SequenceId(), kSeq);
    EXPECT_EQ(R().BytesReceived(), bytes);
    EXPECT_EQ(R().MsRoundTripTime(), kRoundTrip);
    EXPECT_EQ(R().FromIpAddress(), "192.168.1.1");
    EXPECT_EQ(R().TimeToLive(), 64);
  }
}

TEST_F(Decoder, TypesOutsideTheTableCannotBeDecoded) {
  for (const int type : {1, 2, 6, 7, 9, 10, 19, 29, 37, 38, 41, 255}) {
    const TIdBytes datagram = Report(static_cast<std::uint8_t>(type), 0);
    EXPECT_EQ(ExceptionText([&] { FClient.Arrive(datagram); }), "Non-echo type response received")
        << "type " << type;
    EXPECT_EQ(R().ReplyStatusType(), rsError);
    EXPECT_EQ(R().Msg(), "earlier") << "nothing else written";
  }
}

// The text of each type and code; nullopt where there is none and Msg keeps its earlier text.
TEST_F(Decoder, MessageTextsByTypeAndCode) {
  struct Case {
    std::uint8_t type, code;
    std::optional<std::string> msg;
  };
  const std::nullopt_t kept = std::nullopt;
  const Case cases[] = {
      {0, 7, "Echo"},
      {3, 0, "net unreachable;"},
      {3, 1, "host unreachable;"},
      {3, 2, "protocol unreachable;"},
      {3, 3, kept},
      {3, 4, "Fragmentation Needed and Don't Fragment was Set"},
      {3, 5, "Source Route Failed"},
      {3, 6, "Destination Network Unknown"},
      {3, 7, "Destination Host Unknown"},
      {3, 8, "Source Host Isolated"},
      {3, 9, "Communication with Destination Network is Administratively Prohibited"},
      {3, 10, "Communication with Destination Host is Administratively Prohibited"},
      {3, 11, "Destination Network Unreachable for Type of Service"},
      {3, 12, "Destination Host Unreachable for Type of Service"},
      {3, 13, "Communication Administratively Prohibited"},
      {3, 14, "Host Precedence Violation"},
      {3, 15, "Precedence cutoff in effect"},
      {3, 16, kept},
      {3, 255, kept},
      {4, 200, "Source Quench Message"},
      {5, 0, "Redirect datagrams for the Network."},
      {5, 1, "Redirect datagrams for the Host."},
      {5, 2, "Redirect datagrams for the Type of Service and Network."},
      {5, 3, "Redirect datagrams for the Type of Service and Host."},
      {5, 4, kept},
      {11, 0, "time to live exceeded in transit"},
      {11, 1, "fragment reassembly time exceeded."},
      {11, 2, kept},
      {15, 1, "Timestamp"},
      {17, 1, "Address Mask Request"},
      {30, 1, "No route for Outbound Packet; packet discarded"},
      {30, 2, kept},
      {31, 1, "No route for Outbound Packet; packet discarded"},
      {31, 2, "Unknown mandatory option present"},
      {31, 3, "Known unsupported option present"},
      {31, 4, "Unsupported transport protocol"},
      {31, 5, "Overall length exceeded"},
      {31, 6, "IP header length exceeded"},
      {31, 7, "Transport protocol > 255"},
      {31, 8, "Port conversion out of range"},
      {31, 9, "Transport header length exceeded"},
      {31, 10, "32 Bit Rollover missing and ACK set"},
      {31, 11, "Unknown mandatory transport option present"},
      {31, 12, kept},
      {32, 5, "Mobile Host Redirect"},
      {33, 5, "IPv6 Where-Are-You"},
      {34, 5, "IPv6 I-Am-Here"},
      {39, 5, "SKIP"},
      {40, 1, "Authentication Failed"},
      {40, 2, "Decompression Failed"},
      {40, 3, "Decryption Failed"},
      {40, 4, "Need Authentication"},
      {40, 5, "Need Authorization"},
      {40, 6, kept},
  };
  for (const Case& c : cases) {
    TIdBytes datagram = c.type == 0 ? EchoReply() : Report(c.type, c.code);
    datagram[21] = c.code;
    FClient.Record().SetMsg("earlier");
    ASSERT_TRUE(FClient.Arrive(datagram)) << int{c.type} << "/" << int{c.code};
    EXPECT_EQ(R().Msg(), c.msg.value_or("earlier")) << int{c.type} << "/" << int{c.code};
    EXPECT_EQ(R().MsgCode(), c.code);
  }
}

TEST_F(Decoder, ParameterProblemNamesItsPointer) {
  TIdBytes datagram = Report(12, 0);
  datagram[24] = 9;  // the pointer octet
  ASSERT_TRUE(FClient.Arrive(datagram));
  EXPECT_EQ(R().Msg(), "Parameter Problem (offset 9)");
  datagram[24] = 255;
  ASSERT_TRUE(FClient.Arrive(datagram));
  EXPECT_EQ(R().Msg(), "Parameter Problem (offset 255)");
}

TEST_F(Decoder, RedirectNamesItsGatewayWhateverTheCode) {
  for (const std::uint8_t code : {1, 9}) {
    TIdBytes datagram = Report(5, code);
    datagram[24] = 0xC0, datagram[25] = 0xA8, datagram[26] = 0x01, datagram[27] = 0xFE;
    FClient.Record().SetRedirectTo("earlier");
    ASSERT_TRUE(FClient.Arrive(datagram));
    EXPECT_EQ(R().RedirectTo(), "192.168.1.254");
  }
  EXPECT_EQ(R().Msg(), "Redirect datagrams for the Host.") << "code 9 has no text of its own";
}

// Every field of the record but its kind, as text.
std::string AllButKind(const TReplyStatus& AR) {
  return std::to_string(AR.BytesReceived()) + "|" + AR.FromIpAddress() + "|" + AR.ToIpAddress() +
         "|" + std::to_string(AR.MsgType()) + "|" + std::to_string(AR.MsgCode()) + "|" +
         std::to_string(AR.SequenceId()) + "|" + std::to_string(AR.MsRoundTripTime()) + "|" +
         std::to_string(AR.TimeToLive()) + "|" + std::to_string(AR.PacketNumber()) + "|" +
         AR.HostName() + "|" + AR.Msg() + "|" + AR.RedirectTo();
}

TEST_F(Decoder, AnotherSequenceNumberIsNotTheAnswerAndChangesOnlyKindAndReplyData) {
  ASSERT_TRUE(FClient.Arrive(Report(5, 1)));  // a redirect answered: every field set
  const std::string before = AllButKind(R());

  // Another program's echo reply, different in every field.
  const TIdBytes foreign = DatagramBuilder()
                               .From({10, 1, 2, 3})
                               .To({10, 4, 5, 6})
                               .Ttl(1)
                               .Type(0, 3)
                               .EchoIdSeq(0x4321, kSeq + 1)
                               .Data(TIdBytes(30, 'x'))
                               .Build();
  EXPECT_FALSE(FClient.Arrive(foreign));
  EXPECT_EQ(R().ReplyStatusType(), rsEcho);
  EXPECT_EQ(AllButKind(R()), before);
  EXPECT_EQ(FClient.ReplyData(), std::u16string(18, u'x') + std::u16string(6, 0))
      << "the buffer's bytes from position 40 to its end";

  // Reports on another request are skipped the same way.
  FClient.SetSequence(kSeq + 5);
  EXPECT_FALSE(FClient.Arrive(Report(11, 0)));
  EXPECT_EQ(R().ReplyStatusType(), rsErrorTTLExceeded);
  EXPECT_EQ(AllButKind(R()), before);
}

TEST_F(Decoder, AddressesAreNotCompared) {
  TIdBytes reply = EchoReply();
  reply[12] = 172, reply[16] = 10;  // from 172.168.1.1 to 10.168.1.100
  ASSERT_TRUE(FClient.Arrive(reply));
  EXPECT_EQ(R().FromIpAddress(), "172.168.1.1");
  EXPECT_EQ(R().ToIpAddress(), "10.168.1.100");
}

// Another program's ping with our sequence number (every program counts its own): its echo reply,
// and every report about its request, carry its identifier, not ours (0x1234, from the process id
// 0x11234). None is the answer, and only the record's kind changes.
TEST_F(Decoder, AnotherProgramsIdentifierIsNeverTheAnswer) {
  ASSERT_TRUE(FClient.Arrive(Report(5, 1)));
  const std::string before = AllButKind(R());
  TIdBytes foreignRequest = Sent();
  foreignRequest[4] = 0x35;  // identifier 0x1235: one bit apart
  struct Case {
    const char* what;
    TIdBytes datagram;
  };
  const Case cases[] = {
      {"echo reply", EchoReply(kSeq, 0x1235)},
      {"echo reply, identifier bytes swapped", EchoReply(kSeq, 0x3412)},
      {"timestamp reply",
       DatagramBuilder().Type(14).EchoIdSeq(0x9234, kSeq).Data(TIdBytes(12, 0)).Build()},
      {"unreachable", DatagramBuilder().Type(3, 1).Carrying(foreignRequest, 44).Build()},
      {"time exceeded", DatagramBuilder().Type(11).Carrying(foreignRequest, 8).Build()},
      {"parameter problem", DatagramBuilder().Type(12).Carrying(foreignRequest, 8).Build()},
      {"source quench", DatagramBuilder().Type(4).Carrying(foreignRequest, 8).Build()},
      {"redirect", DatagramBuilder().Type(5, 1).Carrying(foreignRequest, 8).Build()},
      {"conversion error", DatagramBuilder().Type(31).Carrying(foreignRequest, 8).Build()},
      {"security failure", DatagramBuilder().Type(40).Carrying(foreignRequest, 8).Build()},
  };
  for (const Case& c : cases) {
    FClient.StartWait();
    EXPECT_FALSE(FClient.Arrive(c.datagram)) << c.what;
    EXPECT_EQ(AllButKind(R()), before) << c.what;
  }
  // The same reports about our own request are answers.
  EXPECT_TRUE(FClient.Arrive(DatagramBuilder().Type(3, 1).Carrying(Sent(), 44).Build()));
}

TEST_F(Decoder, DatagramsTooShortForTheirHeaders) {
  // 27 bytes with a 20-byte header lack the ICMP header's first 8 bytes.
  TIdBytes echo = EchoReply();
  echo.resize(27);
  EXPECT_EQ(ExceptionText([&] { FClient.Arrive(echo); }), "Not enough bytes received");
  EXPECT_EQ(R().ReplyStatusType(), rsError);

  // Header length 0: 8 bytes suffice, the ICMP header is read from position 0, type 0x40.
  TIdBytes zeroLength = EchoReply();
  zeroLength[0] = 0x40;
  zeroLength.resize(8);
  EXPECT_EQ(ExceptionText([&] { FClient.Arrive(zeroLength); }), "Non-echo type response received");
  zeroLength.resize(7);
  EXPECT_EQ(ExceptionText([&] { FClient.Arrive(zeroLength); }), "Not enough bytes received");
}

TEST_F(Decoder, TwentyEightByteEchoTakesItsSendTimeFromWhatTheBufferHolds) {
  TIdBytes echo = EchoReply();
  echo.resize(28);
  ASSERT_TRUE(FClient.Arrive(echo));
  EXPECT_EQ(R().BytesReceived(), -4);
  EXPECT_EQ(R().MsRoundTripTime(), kSentAt + kRoundTrip) << "bytes 40..43 are zero";
  EXPECT_EQ(FClient.ReplyData().size(), 24u) << "to the end of the buffer, not of the datagram";
}

TEST_F(Decoder, ReportsMatchOnlyThroughACompleteCarriedHeader) {
  struct Case {
    std::size_t length;
    bool answer;
  };
  // 28: ends where the copy begins. 50: the copy ends before its ICMP message's first 8 bytes.
  // Each follows the whole report within one wait, so the buffer still holds the awaited sequence
  // number behind the cut datagram.
  for (const Case& c : {Case{28, false}, Case{50, false}, Case{55, false}, Case{56, true}}) {
    TIdBytes report = Report(11, 0);
    FClient.StartWait();
    ASSERT_TRUE(FClient.Arrive(report));
    report.resize(c.length);
    EXPECT_EQ(FClient.Arrive(report), c.answer) << c.length << " bytes";
  }
  EXPECT_EQ(R().BytesReceived(), 28);
}

// A raw socket keeps what fits of a longer datagram and reports its real length: router reports
// quote up to 576 bytes, so the answer to our 44-byte request is often longer than the buffer.
TEST_F(Decoder, DatagramsLongerThanTheBuffer) {
  ASSERT_EQ(FClient.ReceiveBuffer().size(), 64u);

  const TIdBytes report = Report(3, 1, 44);  // 92 bytes
  ASSERT_TRUE(FClient.Arrive(report));
  EXPECT_EQ(R().BytesReceived(), 64);
  EXPECT_EQ(R().ReplyStatusType(), rsErrorUnreachable);

  // An echo reply with header options: 68 bytes, its data cut at the buffer's end.
  TIdBytes request = Sent();
  const TIdBytes withOptions = DatagramBuilder()
                                   .HeaderLength(24)
                                   .Type(0)
                                   .EchoIdSeq(0x1234, kSeq)
                                   .Data(TIdBytes(request.begin() + 8, request.end()))
                                   .Build();
  FClient.StartWait();
  ASSERT_TRUE(FClient.Arrive(withOptions));
  EXPECT_EQ(R().BytesReceived(), 36);
  EXPECT_EQ(R().MsRoundTripTime(), kRoundTrip);
  EXPECT_EQ(FClient.ReplyData().size(), 20u);

  // Another program's long ping is simply not the answer.
  TIdBytes foreign = DatagramBuilder().Type(0).EchoIdSeq(1, 1).Data(TIdBytes(1472, 0xAB)).Build();
  EXPECT_FALSE(FClient.Arrive(foreign));
}

// Header lengths that push what the decoder needs past the 64-byte buffer: not the answer, and
// nothing read beyond the buffer (the sanitizer lane checks every access).
TEST_F(Decoder, HeadersReachingPastTheBufferAreNotTheAnswer) {
  const TIdBytes request = Sent();
  struct Case {
    std::size_t headerLen;
    std::uint8_t type;
    const char* why;
  };
  const Case cases[] = {
      {44, 0, "the echo's send time lies at 64..67"},
      {48, 0, "the ICMP header record ends at 68"},
      {60, 0, "the ICMP header record ends at 80"},
      {36, 11, "the carried copy's sequence number lies at 70..71"},
      {56, 11, "the carried header starts at 64"},
  };
  for (const Case& c : cases) {
    DatagramBuilder builder;
    builder.HeaderLength(c.headerLen).Type(c.type);
    if (c.type == 0) {
      builder.EchoIdSeq(0x1234, kSeq).Data(TIdBytes(request.begin() + 8, request.end()));
    } else {
      builder.Carrying(request, 44);
    }
    FClient.StartWait();
    EXPECT_FALSE(FClient.Arrive(builder.Build())) << c.why;
  }
  // A carried header that claims 60 bytes: its sequence number would lie at 94..95.
  TIdBytes deep = Report(11, 0, 44);
  deep[28] = 0x4F;
  EXPECT_FALSE(FClient.Arrive(deep));

  // Where the type itself lies within the buffer, the datagram is still classified.
  const TIdBytes unknown = DatagramBuilder().HeaderLength(48).Type(9).Data(TIdBytes(8, 0)).Build();
  EXPECT_EQ(ExceptionText([&] { FClient.Arrive(unknown); }), "Non-echo type response received");
  const TIdBytes echo = DatagramBuilder().HeaderLength(48).Type(0).EchoIdSeq(1, kSeq).Build();
  EXPECT_FALSE(FClient.Arrive(echo));
  EXPECT_EQ(R().ReplyStatusType(), rsEcho);
  EXPECT_TRUE(FClient.ReplyData().empty());

  // A 24-byte request's 44-byte buffer ends before a 44-byte header: the type is cut off too.
  FClient.SetPacketSize(0);
  FClient.BuildEchoRequest(u"");
  ASSERT_EQ(FClient.ReceiveBuffer().size(), 44u);
  const TIdBytes cut = DatagramBuilder().HeaderLength(44).Type(9).Data(TIdBytes(8, 0)).Build();
  EXPECT_FALSE(FClient.Arrive(cut));
  EXPECT_EQ(R().ReplyStatusType(), rsError);
}

TEST_F(Decoder, RoundTripsCountAcrossTheTickCounterWrap) {
  FTicks.Set(0xFFFFFFF0u);
  FClient.BuildEchoRequest(u"");
  FClient.StartWait();
  FTicks.Set(0x10);
  ASSERT_TRUE(FClient.Arrive(EchoReply()));
  EXPECT_EQ(R().MsRoundTripTime(), 32u);
  ASSERT_TRUE(FClient.Arrive(Report(11, 0)));
  EXPECT_EQ(R().MsRoundTripTime(), 32u);
}

// With the system's receive time stamp, the round trip ends at the stamp's tick: here on the real
// clock, an answer stamped 250 ms ago to a request sent 300 ms ago. A stamp that a step of the
// real-time clock puts before the request counts as now, so the round trip cannot wrap.
TEST(DecoderStamps, RoundTripEndsAtTheStampAndNeverWraps) {
  TIdProcessIdOverride pid(0x11234);
  ClientProbe client;
  client.SetPacketSize(32);
  client.BuildEchoRequest(u"");
  client.StartWait();
  TIdBytes request = client.Request();
  GStack->WriteChecksum(Id_INVALID_SOCKET, request, 2, "", 0, Id_IPv4);
  const TIdBytes reply = DatagramBuilder()
                             .Type(0)
                             .EchoIdSeq(0x1234, client.Sequence())
                             .Data(TIdBytes(request.begin() + 8, request.end()))
                             .Build();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  ASSERT_TRUE(client.Arrive(reply, -1, RealTimeNs() - 250'000'000));
  EXPECT_GE(client.ReplyStatus().MsRoundTripTime(), 49u);
  EXPECT_LT(client.ReplyStatus().MsRoundTripTime(), 250u);

  ASSERT_TRUE(client.Arrive(reply, -1, RealTimeNs() - 3'600'000'000'000));
  EXPECT_GE(client.ReplyStatus().MsRoundTripTime(), 299u);
  EXPECT_LT(client.ReplyStatus().MsRoundTripTime(), 60'000u);
}

TEST_F(Decoder, NothingArrivingMakesATimeoutRecord) {
  ASSERT_TRUE(FClient.Arrive(Report(3, 1)));
  FTicks.Advance(1000);
  ASSERT_TRUE(FClient.CheckResponse(0));
  EXPECT_EQ(R().ReplyStatusType(), rsTimeOut);
  EXPECT_EQ(R().MsRoundTripTime(), 1000u + kRoundTrip);
  EXPECT_EQ(R().BytesReceived(), 0);
  EXPECT_EQ(R().FromIpAddress(), "0.0.0.0");
  EXPECT_EQ(R().ToIpAddress(), "0.0.0.0");
  EXPECT_EQ(R().MsgType(), 0);
  EXPECT_EQ(R().TimeToLive(), 0);
  EXPECT_EQ(R().SequenceId(), kSeq);
  EXPECT_EQ(R().Msg(), "Timeout");
  EXPECT_EQ(R().MsgCode(), 1) << "kept from the earlier answer";
  EXPECT_EQ(R().RedirectTo(), "earlier");
}

// Datagrams captured from Linux kernel routers in test namespaces, answering the 44-byte request
// with sequence 3489 sent at tick 123456 (tests/data/README.md).
TEST_F(Decoder, RealDatagramsFromKernelRouters) {
  struct Case {
    const char* file;
    std::size_t length;
    TReplyStatusTypes kind;
    std::uint8_t type, code;
    const char* msg;
    const char* from;
    std::uint8_t ttl;
    std::int32_t bytes;
  };
  const Case cases[] = {
      {"echo_reply.hex", 64, rsEcho, 0, 0, "Echo", "192.168.1.1", 64, 32},
      {"host_unreachable.hex", 92, rsErrorUnreachable, 3, 1, "host unreachable;", "192.168.1.1", 64,
       64},
      {"admin_prohibited.hex", 92, rsErrorUnreachable, 3, 13,
       "Communication Administratively Prohibited", "192.168.1.1", 64, 64},
      {"ttl_exceeded.hex", 92, rsErrorTTLExceeded, 11, 0, "time to live exceeded in transit",
       "10.9.1.2", 63, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const TIdBytes datagram = LoadHexFixture(c.file);
    ASSERT_EQ(datagram.size(), c.length);
    FClient.StartWait();
    ASSERT_TRUE(FClient.Arrive(datagram));
    EXPECT_EQ(R().ReplyStatusType(), c.kind);
    EXPECT_EQ(R().MsgType(), c.type);
    EXPECT_EQ(R().MsgCode(), c.code);
    EXPECT_EQ(R().Msg(), c.msg);
    EXPECT_EQ(R().FromIpAddress(), c.from);
    EXPECT_EQ(R().ToIpAddress(), "192.168.1.100");
    EXPECT_EQ(R().TimeToLive(), c.ttl);
    EXPECT_EQ(R().BytesReceived(), c.bytes);
    EXPECT_EQ(R().SequenceId(), kSeq);
    EXPECT_EQ(R().MsRoundTripTime(), kRoundTrip);

    FClient.SetSequence(kSeq + 1);
    EXPECT_FALSE(FClient.Arrive(datagram)) << "answers another request";
    FClient.SetSequence(kSeq);
  }
}

}  // namespace

namespace {

// The decoding unit on its own, without a client: the request's send tick times a report, an echo
// brings its own send time back, and the arrival tick ends both.
TEST(DecodeReply, RoundTripsFromTheTicksGiven) {
  ClientProbe client;
  client.SetPacketSize(32);
  client.BuildEchoRequest(u"");
  const TIdBytes request = client.Request();
  const std::uint32_t carriedSent = GetLongWordLE(&request[20]);
  const TIdBytes report = DatagramBuilder().Type(11, 0).Carrying(request, 44).Build();
  const TIdBytes echo = DatagramBuilder()
                            .Type(0)
                            .EchoIdSeq(GetWordLE(&request[4]), client.Sequence())
                            .Data(TIdBytes(request.begin() + 8, request.end()))
                            .Build();

  TReplyStatus record;
  std::u16string data;
  const std::uint16_t id = GetWordLE(&request[4]);
  ASSERT_TRUE(DecodeReply(report, 92, id, client.Sequence(), 1000, 1250, record, data));
  EXPECT_EQ(record.MsRoundTripTime(), 250u);
  EXPECT_EQ(record.ReplyStatusType(), rsErrorTTLExceeded);
  EXPECT_TRUE(data.empty());

  ASSERT_TRUE(DecodeReply(echo, 64, id, client.Sequence(), 1000, carriedSent + 3, record, data));
  EXPECT_EQ(record.MsRoundTripTime(), 3u) << "from the send time the echo carries";
  EXPECT_EQ(data.size(), 24u) << "send time and payload";

  EXPECT_FALSE(DecodeReply(echo, 64, id, client.Sequence() + 1, 1000, 1250, record, data));
  EXPECT_EQ(record.MsRoundTripTime(), 3u) << "not the answer: the record keeps its round trip";
}

}  // namespace
