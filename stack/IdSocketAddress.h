// A host's address as it travels from the lookup down to the socket: IPv4, or IPv6 with its zone
// (the interface of a link-local address). Text is made of it only to be shown.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <string>

#include "IdGlobal.h"

class TIdSocketAddress {
 public:
  TIdSocketAddress() = default;
  static TIdSocketAddress IPv4(const std::array<std::uint8_t, 4>& ABytes);
  // AZone: the interface index of a link-local address, 0 for none.
  static TIdSocketAddress IPv6(const in6_addr& AAddress, std::uint32_t AZone = 0);
  // An address the system gave (getaddrinfo, recvmsg, the error queue): IPv4 or IPv6, any other
  // family makes an empty address.
  static TIdSocketAddress FromSockaddr(const sockaddr* AAddress, socklen_t ALength);

  // The same address with a port (network services; ICMP has none).
  TIdSocketAddress WithPort(std::uint16_t APort) const;

  bool Empty() const { return FStorage.ss_family == AF_UNSPEC; }
  TIdIPVersion Version() const { return FStorage.ss_family == AF_INET6 ? Id_IPv6 : Id_IPv4; }
  int Family() const { return FStorage.ss_family; }
  const sockaddr* Data() const { return reinterpret_cast<const sockaddr*>(&FStorage); }
  socklen_t Length() const { return FLength; }
  const sockaddr_in& AsIPv4() const { return reinterpret_cast<const sockaddr_in&>(FStorage); }
  const sockaddr_in6& AsIPv6() const { return reinterpret_cast<const sockaddr_in6&>(FStorage); }

  // An IPv4 address's four bytes in wire order; 0.0.0.0 for any other.
  std::array<std::uint8_t, 4> IPv4Bytes() const;

  // The address as the window shows it: dotted for IPv4; for IPv6 the canonical text of RFC 5952
  // (lower case, the longest run of zero groups compressed) with "%" and the interface's name (or
  // number, when it has none) behind a zone.
  std::string Text() const;

 private:
  sockaddr_storage FStorage{};
  socklen_t FLength = 0;
};

// IPv6's unspecified address, as a timeout shows it.
inline constexpr const char* IPv6Unspecified = "::";
