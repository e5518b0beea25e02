// The raw socket endpoint with its settings open to its users.
#pragma once

#include <cstdint>

#include "IdRawBase.h"

class TIdRawClient : public TIdRawBase {
 public:
  // Default target port of the sends that take no port (0 for ICMP).
  std::uint16_t Port() const { return FPort; }
  void SetPort(std::uint16_t AValue) { FPort = AValue; }
  // Protocol number of the raw IPv4 socket.
  std::int32_t Protocol() const { return FProtocol; }
  void SetProtocol(std::int32_t AValue) { FProtocol = AValue; }
  // Protocol number kept for IPv6 sockets.
  std::int32_t ProtocolIPv6() const { return FProtocolIPv6; }
  void SetProtocolIPv6(std::int32_t AValue) { FProtocolIPv6 = AValue; }
  // Address family of the socket; this tool uses Id_IPv4.
  TIdIPVersion IPVersion() const { return FBinding->IPVersion(); }
  void SetIPVersion(TIdIPVersion AValue) { FBinding->SetIPVersion(AValue); }
};
