#include "IdIcmpClient.h"

#include <algorithm>

#include "IdRawHeaders.h"
#include "IdSystem.h"

namespace {

constexpr std::uint8_t Id_ICMP_ECHO = 8;
constexpr std::int32_t Id_IPPROTO_ICMP = 1;
constexpr std::int32_t Id_IPPROTO_ICMPV6 = 58;

// The 8-bit text encoding of payload texts: one byte per UTF-16 code unit.
constexpr std::uint8_t ToLatin1(char16_t AUnit) {
  return AUnit <= 0x00FF ? static_cast<std::uint8_t>(AUnit) : std::uint8_t{0x3F};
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
  FBufReceive.resize(length + IPv4HeaderRoom);

  std::uint32_t index = 0;
  {
    TIdICMPHdr header;
    header.set_icmp_type(Id_ICMP_ECHO);
    header.set_icmp_code(0);
    header.set_icmp_sum(0);
    header.icmp_hun().set_echo_id(static_cast<std::uint16_t>(GetCurrentProcessId()));
    header.icmp_hun().set_echo_seq(wSeqNo);
    header.WriteStruct(FBufIcmp, index);
  }

  const std::uint32_t sendTime = GetTickCount();
  for (int i = 0; i < 4; ++i)
    FBufIcmp[SendTimeOffset + i] = static_cast<std::uint8_t>(sendTime >> (8 * i));

  const std::size_t room = length - PayloadOffset;
  const std::size_t n = std::min(ABuffer.size(), room);
  std::transform(ABuffer.begin(), ABuffer.begin() + static_cast<std::ptrdiff_t>(n),
                 FBufIcmp.begin() + PayloadOffset, ToLatin1);
  // The checksum field stays 0 until the request is sent.
}

void TIdCustomIcmpClient::FireReply() {
  if (FOnReply) FOnReply(*this, FReplyStatus);
}
