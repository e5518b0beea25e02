// Received datagrams for decoder tests: an IPv4 header and an ICMP message, optionally carrying
// the copy of a reported datagram, as a raw IPv4 socket hands them over.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "HexBytes.h"
#include "IdGlobal.h"
#include "LabWire.h"

using TAddress = labwire::Address;

// An IPv4 header of AHeaderLen bytes (options filled with NOPs) for a datagram of ATotalLen bytes;
// the header checksum stays zero, as the decoder does not read it.
inline TIdBytes IPv4Header(TAddress ASrc, TAddress ADst, std::uint8_t ATtl, std::size_t ATotalLen,
                           std::size_t AHeaderLen = 20) {
  return labwire::Ipv4Header({.source = ASrc,
                              .destination = ADst,
                              .ttl = ATtl,
                              .identification = 0x1234,
                              .headerLength = AHeaderLen,
                              .checksum = false},
                             ATotalLen);
}

class DatagramBuilder {
 public:
  DatagramBuilder& Type(std::uint8_t AType, std::uint8_t ACode = 0) {
    FIcmp[0] = AType;
    FIcmp[1] = ACode;
    return *this;
  }
  DatagramBuilder& From(TAddress AAddr) {
    FSrc = AAddr;
    return *this;
  }
  DatagramBuilder& To(TAddress AAddr) {
    FDst = AAddr;
    return *this;
  }
  DatagramBuilder& Ttl(std::uint8_t ATtl) {
    FTtl = ATtl;
    return *this;
  }
  DatagramBuilder& HeaderLength(std::size_t ABytes) {
    FHeaderLen = ABytes;
    return *this;
  }
  // Bytes 4..7 of the ICMP message.
  DatagramBuilder& SecondWord(std::uint8_t A, std::uint8_t B, std::uint8_t C, std::uint8_t D) {
    FIcmp[4] = A;
    FIcmp[5] = B;
    FIcmp[6] = C;
    FIcmp[7] = D;
    return *this;
  }
  DatagramBuilder& EchoIdSeq(std::uint16_t AId, std::uint16_t ASeq) {  // low byte first
    return SecondWord(static_cast<std::uint8_t>(AId), static_cast<std::uint8_t>(AId >> 8),
                      static_cast<std::uint8_t>(ASeq), static_cast<std::uint8_t>(ASeq >> 8));
  }
  // The ICMP message's bytes from offset 8 on.
  DatagramBuilder& Data(const TIdBytes& AData) {
    FIcmp.resize(8);
    FIcmp.insert(FIcmp.end(), AData.begin(), AData.end());
    return *this;
  }
  // The copy of a reported datagram: our request's IPv4 header, then its first ACount bytes.
  DatagramBuilder& Carrying(const TIdBytes& ARequest, std::size_t ACount) {
    TIdBytes copy = IPv4Header({192, 168, 1, 100}, {10, 66, 0, 5}, 1, 20 + ARequest.size());
    copy.insert(copy.end(), ARequest.begin(),
                ARequest.begin() + static_cast<std::ptrdiff_t>(std::min(ACount, ARequest.size())));
    return Data(copy);
  }

  TIdBytes Build() const {
    TIdBytes d = IPv4Header(FSrc, FDst, FTtl, FHeaderLen + FIcmp.size(), FHeaderLen);
    d.insert(d.end(), FIcmp.begin(), FIcmp.end());
    return d;
  }

 private:
  TAddress FSrc{192, 168, 1, 1};
  TAddress FDst{192, 168, 1, 100};
  std::uint8_t FTtl = 64;
  std::size_t FHeaderLen = 20;
  TIdBytes FIcmp = TIdBytes(8, 0);
};
