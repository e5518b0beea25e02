// The socket stack: the one global object through which the network components reach the system's
// IPv4 stack. It lives while at least one network component (TIdComponent) holds a usage of it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "IdGlobal.h"

class TIdStack {
 public:
  // Usage count of the global stack object GStack: the first usage creates it, the last frees it.
  // Thread-safe.
  static void IncUsage();
  static void DecUsage();

  // The Internet checksum (RFC 1071) over all of AData. Bytes are summed as 16-bit words read low
  // byte first, an odd last byte counting as the low byte of a word whose high byte is 0; the
  // result is the ones' complement of the folded sum. Stored low byte first, it is byte for byte
  // the RFC checksum. Data that carries its correct checksum sums to 0.
  static std::uint16_t CalcCheckSum(std::span<const std::uint8_t> AData);

  // Completes an outgoing ICMP message with its checksum. For IPv4 the two bytes at AOffset are
  // cleared, the checksum is taken over the whole buffer and stored there low byte first, so a
  // buffer sent twice carries the right checksum both times. For IPv6 nothing is written: the
  // kernel computes ICMPv6 checksums on raw sockets itself. The socket, address and port play no
  // part.
  void WriteChecksum(TIdStackSocketHandle ASocket, TIdBytes& VBuffer, std::uint32_t AOffset,
                     const std::string& AIP, std::uint16_t APort, TIdIPVersion AIPVersion);

 private:
  TIdStack() = default;
};

// The global stack object; valid while a network component exists.
extern TIdStack* GStack;
