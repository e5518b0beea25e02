#include "IdIcmpClient.h"

#include <algorithm>

#include "IdException.h"
#include "IdRawHeaders.h"
#include "IdReplyDecoder.h"
#include "IdResourceStrings.h"
#include "IdStack.h"
#include "IdSystem.h"

namespace {

constexpr std::int32_t Id_IPPROTO_ICMP = 1;
constexpr std::int32_t Id_IPPROTO_ICMPV6 = 58;

// The port in the order its bytes travel, read low byte first.
constexpr std::uint16_t ByteSwap16(std::uint16_t AValue) {
  return static_cast<std::uint16_t>((AValue >> 8) | (AValue << 8));
}

}  // namespace

TIdCustomIcmpClient::TIdCustomIcmpClient() {
  // The reply record exists from here on (a member, all zero).
  SetProtocol(Id_IPPROTO_ICMP);
  SetProtocolIPv6(Id_IPPROTO_ICMPV6);
  wSeqNo = DefaultSequence;
  SetReceiveTimeout(DefaultReceiveTimeout);
  SetPacketSize(DefaultPacketSize);
}

void TIdCustomIcmpClient::BuildEchoRequest(const std::u16string& ABuffer) {
  const std::int64_t asked = std::int64_t{FPacketSize} + 12;
  const auto length = static_cast<std::size_t>(std::max<std::int64_t>(asked, PayloadOffset));
  FBufIcmp.assign(length, 0);
  FBufReceive.resize(length + FFamily->ReceiveRoom);

  std::uint32_t index = 0;
  {
    TIdICMPHdr header;
    header.set_icmp_type(FFamily->EchoRequest);
    header.set_icmp_code(0);
    header.set_icmp_sum(0);
    header.icmp_hun().set_echo_id(static_cast<std::uint16_t>(GetCurrentProcessId()));
    header.icmp_hun().set_echo_seq(wSeqNo);
    header.WriteStruct(FBufIcmp, index);
  }

  SetLongWordLE(&FBufIcmp[SendTimeOffset], GetTickCount());
  FReplyIdentifier = GetWordLE(&FBufIcmp[IdentifierOffset]);

  if (!ABuffer.empty()) {
    // The payload text in the 8-bit encoding, cut to the room behind the send time.
    const TIdBytes payload = ToBytes(ABuffer, TIdTextEncoding::EightBit);
    const std::size_t n = std::min(payload.size(), length - PayloadOffset);
    std::copy_n(payload.begin(), n, FBufIcmp.begin() + PayloadOffset);
  }
  // The checksum field stays 0 until the request is sent.
}

const TIdCustomIcmpClient::TFamily TIdCustomIcmpClient::FamilyIPv4 = {
    Id_IPv4, Id_ICMP_ECHO, IPv4HeaderRoom, "0.0.0.0", &TIdCustomIcmpClient::ParseIPv4Response};
const TIdCustomIcmpClient::TFamily TIdCustomIcmpClient::FamilyIPv6 = {
    Id_IPv6, Id_ICMP6_ECHO_REQUEST, 8 + 40, IPv6Unspecified,
    &TIdCustomIcmpClient::ParseIPv6Response};

void TIdIcmpClient::Ping(const std::u16string& ABuffer, std::uint16_t SequenceID) {
  PingOnce(GStack->ResolveAddress(FHost, FStopToken), ABuffer, SequenceID);
}

void TIdCustomIcmpClient::PingOnce(const TIdSocketAddress& AAddress, const std::u16string& ABuffer,
                                   std::uint16_t SequenceID) {
  FFamily = AAddress.Version() == Id_IPv6 ? &FamilyIPv6 : &FamilyIPv4;
  UseFamily(FFamily->Version);  // a socket left open by a failed ping may be of the other family
  // The socket first: a raw one comes from the socket helper, another process, which may take a
  // while to be scheduled. The send time written into the request must be as close to the send
  // as it can be, or the round trip grows by that wait.
  Binding();
  if (SequenceID != 0) wSeqNo = SequenceID;
  BuildEchoRequest(ABuffer);
  SendRequest(AAddress);
  AwaitReply();
  FBinding->CloseSocket();
  FireReply();
  ++wSeqNo;  // wraps from 65535 to 0
}

void TIdCustomIcmpClient::SendRequest(const TIdSocketAddress& AAddress) {
  SendTo(AAddress, FBufIcmp);
  // An echo socket puts its own port in the identifier's place (in network byte order); the
  // system hands this socket only the answers that carry it.
  if (EchoSocket()) FReplyIdentifier = ByteSwap16(FBinding->LocalPort());
}

void TIdCustomIcmpClient::AwaitReply() {
  Receive(FReceiveTimeout);
}

void TIdCustomIcmpClient::SendTo(const TIdSocketAddress& AAddress, TIdBytes& VBuffer) {
  GStack->WriteChecksum(FBinding->Handle(), VBuffer, 2, {}, 0, AAddress.Version());
  TIdRawClient::SendTo(AAddress, VBuffer);
}

const TReplyStatus& TIdCustomIcmpClient::Receive(std::int32_t ATimeOut) {
  std::fill(FBufReceive.begin(), FBufReceive.end(), 0);
  FStartTime = GetTickCount();
  std::int64_t timeLeft = ATimeOut;
  for (;;) {
    const std::int32_t n = ReceiveBuffer(FBufReceive, static_cast<std::int32_t>(timeLeft));
    if (n > 0) FArrivalTick = ArrivalTick(FBinding->LastArrival(), RequestSentTick());
    if (CheckResponse(n)) break;
    // Not the answer: wait on for what is left of the time.
    const std::uint32_t elapsed = TicksBetween(FStartTime, GetTickCount());
    timeLeft = std::int64_t{ATimeOut} - elapsed;
    SetTimeoutRecord(elapsed);
    if (timeLeft <= 0) break;
  }
  return FReplyStatus;
}

void TIdCustomIcmpClient::FireReply() {
  if (FOnReply) FOnReply(*this, FReplyStatus);
}

bool TIdCustomIcmpClient::CheckResponse(std::int32_t AByteCount) {
  if (AByteCount <= 0) {
    SetTimeoutRecord(TicksBetween(FStartTime, GetTickCount()));
    return true;
  }
  FReplyStatus.SetReplyStatusType(rsError);
  return (this->*FFamily->Parse)(AByteCount);
}

void TIdCustomIcmpClient::SetTimeoutRecord(std::uint32_t AElapsed) {
  FReplyStatus.SetMsRoundTripTime(AElapsed);
  FReplyStatus.SetBytesReceived(0);
  FReplyStatus.SetFromIpAddress(FFamily->Unspecified);
  FReplyStatus.SetToIpAddress(FFamily->Unspecified);
  FReplyStatus.SetMsgType(0);
  FReplyStatus.SetSequenceId(wSeqNo);
  FReplyStatus.SetTimeToLive(0);
  FReplyStatus.SetReplyStatusType(rsTimeOut);
  FReplyStatus.SetMsg(RSICMPTimeout);
}

bool TIdCustomIcmpClient::ParseIPv4Response(std::int32_t AByteCount) {
  return DecodeReply(FBufReceive, AByteCount, FReplyIdentifier, wSeqNo, RequestSentTick(),
                     FArrivalTick, FReplyStatus, FReplydata);
}

bool TIdCustomIcmpClient::ParseIPv6Response(std::int32_t AByteCount) {
  const TIdReceiveDetails& details = FBinding->LastDetails();
  const bool report = LastWasReport();
  const TIdIcmp6Arrival arrival{
      .Held = FBufReceive,
      .Length = AByteCount,
      .Report = report,
      .Type = report ? details.Type : std::uint8_t{0},
      .Code = report ? details.Code : std::uint8_t{0},
      .Info = report ? details.Info : 0,
      // A report's sender is the router that sent it, as the system noted it.
      .From = (report ? details.OffenderAddress : FBinding->LastFrom()).Text(),
      .To = details.LocalAddress.Text(),
      .HopLimit = details.TTL,
  };
  return DecodeReply6(arrival, FReplyIdentifier, wSeqNo, RequestSentTick(), FArrivalTick,
                      FReplyStatus, FReplydata);
}

std::uint32_t TIdCustomIcmpClient::RequestSentTick() const {
  return FBufIcmp.size() >= SendTimeOffset + 4 ? GetLongWordLE(&FBufIcmp[SendTimeOffset]) : 0;
}
