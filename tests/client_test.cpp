// The echo client's and the reply record's starting state, and the reply event.
#include <gtest/gtest.h>

#include "ClientProbe.h"
#include "IdIcmpClient.h"

namespace {

TEST(IcmpClient, ConstructionDefaults) {
  ClientProbe client;
  EXPECT_EQ(client.Sequence(), 3489);
  EXPECT_EQ(client.ReceiveTimeout(), 5000);
  EXPECT_EQ(client.PacketSize(), 1024);
  // 1 and 58 are the IP protocol numbers of ICMP and ICMPv6.
  EXPECT_EQ(client.Protocol(), 1);
  EXPECT_EQ(client.ProtocolIPv6(), 58);
  EXPECT_EQ(client.Port(), 0);
  EXPECT_EQ(client.Host(), "");
  EXPECT_FALSE(client.OnReply());
  EXPECT_TRUE(client.ReplyData().empty());
}

// The raw endpoint on its own: protocol 255 and no receive timeout, where the echo client built on
// it sets 1 and 5000.
TEST(IcmpClient, RawEndpointDefaults) {
  TIdRawClient endpoint;
  EXPECT_EQ(endpoint.Protocol(), 255);
  EXPECT_EQ(endpoint.ReceiveTimeout(), 0);
  EXPECT_EQ(endpoint.Port(), 0);
}

TEST(ReplyStatus, NewRecordIsZeroEmptyAndEcho) {
  ClientProbe client;
  const TReplyStatus& r = client.ReplyStatus();
  EXPECT_EQ(&r, &client.Record()) << "one record, lent by reference";
  EXPECT_EQ(r.BytesReceived(), 0);
  EXPECT_EQ(r.FromIpAddress(), "");
  EXPECT_EQ(r.ToIpAddress(), "");
  EXPECT_EQ(r.MsgType(), 0);
  EXPECT_EQ(r.MsgCode(), 0);
  EXPECT_EQ(r.SequenceId(), 0);
  EXPECT_EQ(r.MsRoundTripTime(), 0u);
  EXPECT_EQ(r.TimeToLive(), 0);
  // A fresh record's kind is rsEcho, although nothing has arrived yet.
  EXPECT_EQ(r.ReplyStatusType(), rsEcho);
  EXPECT_EQ(r.PacketNumber(), 0);
  EXPECT_EQ(r.HostName(), "");
  EXPECT_EQ(r.Msg(), "");
  EXPECT_EQ(r.RedirectTo(), "");
}

TEST(IcmpClient, FireReplyLendsTheRecordToTheHandler) {
  ClientProbe client;
  client.FireReply();  // no handler: nothing happens

  int calls = 0;
  // The handler checks that the sender is the client itself and that the record is the same object
  // ReplyStatus lends, not a copy.
  client.SetOnReply([&](TComponent& ASender, const TReplyStatus& AReply) {
    ++calls;
    EXPECT_EQ(&ASender, &client);
    EXPECT_EQ(&AReply, &client.ReplyStatus());
    EXPECT_EQ(AReply.Msg(), "Echo");
  });
  // Set before firing, so the handler sees the record's text as it stands at the call.
  client.Record().SetMsg("Echo");
  client.FireReply();
  EXPECT_EQ(calls, 1);
}

}  // namespace
