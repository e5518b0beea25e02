/*
 * Builds socket addresses in a zeroed sockaddr_storage, setting the family and the length that
 * matches it, and reads them back as bytes or text. FromSockaddr copies through memcpy, so a
 * system buffer of any alignment is accepted, and checks the length before each family's copy.
 */
#include "IdSocketAddress.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <cstring>

TIdSocketAddress TIdSocketAddress::IPv4(const std::array<std::uint8_t, 4>& ABytes) {
  TIdSocketAddress address;
  auto& v4 = reinterpret_cast<sockaddr_in&>(address.FStorage);
  v4.sin_family = AF_INET;
  std::memcpy(&v4.sin_addr, ABytes.data(), 4);
  address.FLength = sizeof(sockaddr_in);
  return address;
}

TIdSocketAddress TIdSocketAddress::IPv6(const in6_addr& AAddress, std::uint32_t AZone) {
  TIdSocketAddress address;
  auto& v6 = reinterpret_cast<sockaddr_in6&>(address.FStorage);
  v6.sin6_family = AF_INET6;
  v6.sin6_addr = AAddress;
  v6.sin6_scope_id = AZone;
  address.FLength = sizeof(sockaddr_in6);
  return address;
}

TIdSocketAddress TIdSocketAddress::FromSockaddr(const sockaddr* AAddress, socklen_t ALength) {
  sa_family_t family = AF_UNSPEC;
  // The family is read only when at least its bytes are present; a null or too-short address stays
  // AF_UNSPEC and yields an empty address.
  if (AAddress != nullptr && ALength >= sizeof family) {
    std::memcpy(&family, &AAddress->sa_family, sizeof family);
  }
  if (family == AF_INET && ALength >= sizeof(sockaddr_in)) {
    sockaddr_in v4;
    std::memcpy(&v4, AAddress, sizeof v4);
    std::array<std::uint8_t, 4> bytes;
    std::memcpy(bytes.data(), &v4.sin_addr, 4);
    return IPv4(bytes);
  }
  if (family == AF_INET6 && ALength >= sizeof(sockaddr_in6)) {
    sockaddr_in6 v6;
    std::memcpy(&v6, AAddress, sizeof v6);
    return IPv6(v6.sin6_addr, v6.sin6_scope_id);
  }
  return {};
}

// An empty address comes back unchanged, still without a port.
TIdSocketAddress TIdSocketAddress::WithPort(std::uint16_t APort) const {
  TIdSocketAddress address = *this;
  if (Family() == AF_INET) {
    reinterpret_cast<sockaddr_in&>(address.FStorage).sin_port = htons(APort);
  } else if (Family() == AF_INET6) {
    reinterpret_cast<sockaddr_in6&>(address.FStorage).sin6_port = htons(APort);
  }
  return address;
}

std::array<std::uint8_t, 4> TIdSocketAddress::IPv4Bytes() const {
  std::array<std::uint8_t, 4> bytes{};
  if (Family() == AF_INET) std::memcpy(bytes.data(), &AsIPv4().sin_addr, 4);
  return bytes;
}

std::string TIdSocketAddress::Text() const {
  // Room for the longest IPv6 text with its null, a '%' and an interface name.
  char text[INET6_ADDRSTRLEN + 1 + IF_NAMESIZE] = "";
  if (FStorage.ss_family == AF_INET) {
    inet_ntop(AF_INET, &AsIPv4().sin_addr, text, sizeof text);
    return text;
  }
  // Any other family, an empty address included, gives empty text.
  if (FStorage.ss_family != AF_INET6) return {};
  // glibc writes RFC 5952's form: lower-case hex, no leading zeros, the longest run of two or
  // more zero groups (the first of equal runs) as "::".
  inet_ntop(AF_INET6, &AsIPv6().sin6_addr, text, sizeof text);
  std::string result = text;
  if (const std::uint32_t zone = AsIPv6().sin6_scope_id; zone != 0) {
    char name[IF_NAMESIZE];
    result += '%';
    // if_indextoname fails for an index with no interface; the zone then shows as its number, as
    // in fe80::1%3.
    result += if_indextoname(zone, name) != nullptr ? std::string(name) : std::to_string(zone);
  }
  return result;
}
