// Wire helpers for the lab tools, the test fixtures and the benchmarks: the Internet checksum, an
// IPv4 header and the header length of a received datagram. Kept apart from the engine's own code
// on purpose, so that what checks the engine does not share its mistakes. labwire.py next to this
// file is the same for the Python tools.
#pragma once

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace labwire {

using Address = std::array<std::uint8_t, 4>;

inline Address ToAddress(in_addr AAddress) {
  Address a{};
  std::memcpy(a.data(), &AAddress, 4);
  return a;
}

// The Internet checksum (RFC 1071) of AData: the ones' complement of the ones' complement sum of
// its 16-bit big-endian words, an odd last byte padded with zero. Written high byte first.
inline std::uint16_t Checksum(std::span<const std::uint8_t> AData) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < AData.size(); i += 2)
    sum += static_cast<std::uint32_t>(AData[i] << 8 | AData[i + 1]);
  if (AData.size() % 2) sum += static_cast<std::uint32_t>(AData.back() << 8);
  while (sum >> 16)
    sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

// Zeroes the two bytes at AField of AMessage, then writes the message's checksum there.
inline void PutChecksum(std::span<std::uint8_t> AMessage, std::size_t AField) {
  AMessage[AField] = AMessage[AField + 1] = 0;
  const std::uint16_t sum = Checksum(AMessage);
  AMessage[AField] = static_cast<std::uint8_t>(sum >> 8);
  AMessage[AField + 1] = static_cast<std::uint8_t>(sum);
}

struct Ipv4 {
  Address source{};
  Address destination{};
  std::uint8_t ttl = 64;
  std::uint8_t protocol = IPPROTO_ICMP;
  std::uint16_t identification = 0;
  std::size_t headerLength = 20;  // a multiple of 4 from 20 to 60; options are filled with NOPs
  bool checksum = true;           // false leaves the header checksum zero
};

// The IPv4 header of a datagram of ATotalLength bytes: version 4, no flags or fragment offset.
inline std::vector<std::uint8_t> Ipv4Header(const Ipv4& AFields, std::size_t ATotalLength) {
  std::vector<std::uint8_t> h(AFields.headerLength, 0x01);
  h[0] = static_cast<std::uint8_t>(0x40 | (AFields.headerLength / 4));
  h[1] = 0;
  h[2] = static_cast<std::uint8_t>(ATotalLength >> 8);
  h[3] = static_cast<std::uint8_t>(ATotalLength);
  h[4] = static_cast<std::uint8_t>(AFields.identification >> 8);
  h[5] = static_cast<std::uint8_t>(AFields.identification);
  h[6] = h[7] = 0;
  h[8] = AFields.ttl;
  h[9] = AFields.protocol;
  h[10] = h[11] = 0;
  std::memcpy(&h[12], AFields.source.data(), 4);
  std::memcpy(&h[16], AFields.destination.data(), 4);
  if (AFields.checksum) PutChecksum(h, 10);
  return h;
}

// The length in bytes of the IPv4 header that ADatagram starts with, from its IHL field.
inline std::size_t HeaderLength(const std::uint8_t* ADatagram) {
  return static_cast<std::size_t>(ADatagram[0] & 0x0F) * 4;
}

}  // namespace labwire
