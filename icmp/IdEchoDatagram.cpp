#include "IdEchoDatagram.h"

#include <algorithm>

#include "IdStack.h"

namespace {

constexpr std::uint8_t IPv4NoOptions = 0x45;  // version 4, five 32-bit words
constexpr std::uint8_t ProtocolIcmp = 1;

// A raw socket hands the datagram over as it came: lengths in network byte order.
void PutNetworkWord(std::uint8_t* AAt, std::uint16_t AValue) {
  AAt[0] = static_cast<std::uint8_t>(AValue >> 8);
  AAt[1] = static_cast<std::uint8_t>(AValue);
}

void PutChecksum(std::uint8_t* AAt, std::span<const std::uint8_t> ACovered) {
  const std::uint16_t sum = TIdStack::CalcCheckSum(ACovered);
  SetWordLE(AAt, sum);  // summed low byte first: stored so, it is the RFC 1071 checksum
}

void PutIPv4Header(std::uint8_t* AAt, std::int64_t ATotal, std::uint8_t ATTL,
                   const std::array<std::uint8_t, 4>& ASource,
                   const std::array<std::uint8_t, 4>& ADestination) {
  std::fill_n(AAt, EchoIPv4HeaderLength, 0);
  AAt[0] = IPv4NoOptions;
  PutNetworkWord(AAt + 2, static_cast<std::uint16_t>(std::min<std::int64_t>(ATotal, 0xFFFF)));
  AAt[8] = ATTL;
  AAt[9] = ProtocolIcmp;
  std::copy(ASource.begin(), ASource.end(), AAt + 12);
  std::copy(ADestination.begin(), ADestination.end(), AAt + 16);
  PutChecksum(AAt + 10, std::span<const std::uint8_t>(AAt, EchoIPv4HeaderLength));
}

// The time-to-live the system reported; 0 where it gave none.
std::uint8_t ReceivedTTL(const TIdReceiveDetails& ADetails) {
  return static_cast<std::uint8_t>(std::clamp(ADetails.TTL, 0, 255));
}

// Copies the bytes of ADatagram that fit into VBuffer; the result is the real length.
std::int32_t Deliver(const TIdBytes& ADatagram, std::int64_t ALength, TIdBytes& VBuffer) {
  std::copy_n(ADatagram.begin(), std::min(ADatagram.size(), VBuffer.size()), VBuffer.begin());
  return static_cast<std::int32_t>(std::min<std::int64_t>(ALength, INT32_MAX));
}

}  // namespace

std::int32_t RawDatagramOfAnswer(std::span<const std::uint8_t> AMessage, std::int64_t ALength,
                                 const std::array<std::uint8_t, 4>& AFrom,
                                 const TIdReceiveDetails& ADetails, TIdBytes& VBuffer) {
  const std::int64_t total = EchoIPv4HeaderLength + ALength;
  TIdBytes datagram(EchoIPv4HeaderLength + AMessage.size());
  PutIPv4Header(datagram.data(), total, ReceivedTTL(ADetails), AFrom,
                ADetails.LocalAddress.IPv4Bytes());
  std::copy(AMessage.begin(), AMessage.end(), datagram.begin() + EchoIPv4HeaderLength);
  return Deliver(datagram, total, VBuffer);
}

std::int32_t RawDatagramOfReport(std::span<const std::uint8_t> ARequest, std::int64_t ALength,
                                 const std::array<std::uint8_t, 4>& ATarget, std::uint8_t ASentTTL,
                                 const TIdReceiveDetails& ADetails, TIdBytes& VBuffer) {
  constexpr std::size_t carried = EchoIPv4HeaderLength + EchoReportHeaderLength;
  const std::int64_t total = carried + EchoIPv4HeaderLength + ALength;
  TIdBytes datagram(carried + EchoIPv4HeaderLength + ARequest.size());
  std::uint8_t* report = datagram.data() + EchoIPv4HeaderLength;
  std::uint8_t* request = datagram.data() + carried;

  PutIPv4Header(request, EchoIPv4HeaderLength + ALength, ASentTTL,
                ADetails.LocalAddress.IPv4Bytes(), ATarget);
  std::copy(ARequest.begin(), ARequest.end(), request + EchoIPv4HeaderLength);

  report[0] = ADetails.Type;
  report[1] = ADetails.Code;
  // The four bytes behind the checksum, as the report carried them (network byte order).
  for (int i = 0; i < 4; ++i)
    report[4 + i] = static_cast<std::uint8_t>(ADetails.Info >> (24 - 8 * i));
  PutChecksum(report + 2, std::span<const std::uint8_t>(report, datagram.data() + datagram.size()));

  PutIPv4Header(datagram.data(), total, ReceivedTTL(ADetails), ADetails.OffenderAddress.IPv4Bytes(),
                ADetails.LocalAddress.IPv4Bytes());
  return Deliver(datagram, total, VBuffer);
}
