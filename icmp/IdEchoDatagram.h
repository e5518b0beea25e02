// What an ICMP echo socket (SOCK_DGRAM, IPPROTO_ICMP) hands over, as the datagram a raw ICMP
// socket would have received.
//
// The echo socket needs no right, but shows less: an answer comes as the ICMP message alone,
// without its IPv4 header, and a router's report about our request comes on the socket's error
// queue as our own request's bytes with a note of the report (its type, code and sender, and the
// report's time-to-live and destination as control messages). These functions put the headers
// back, so that the decoder reads one kind of datagram whatever the socket:
//
//   answer:  IPv4 header (TTL received, sender -> us)  | the ICMP message as received
//   report:  IPv4 header (TTL received, router -> us)  | type code checksum info (8 bytes)
//            | IPv4 header of our request (us -> target, TTL as sent) | our request's bytes
//
// which is what a Linux router's report of our 44-byte request holds: 92 bytes. The rebuilt
// headers carry no options, identification or flags; the decoder reads none of those.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "IdGlobal.h"
#include "IdSocketHandle.h"

// Fixed layout of what is rebuilt.
inline constexpr std::size_t EchoIPv4HeaderLength = 20;
inline constexpr std::size_t EchoReportHeaderLength = 8;

// An answer of ALength bytes, AMessage being the bytes of it that were kept, from AFrom. Writes the
// datagram into VBuffer as far as it fits (VBuffer keeps its length) and returns its real length.
std::int32_t RawDatagramOfAnswer(std::span<const std::uint8_t> AMessage, std::int64_t ALength,
                                 const std::array<std::uint8_t, 4>& AFrom,
                                 const TIdReceiveDetails& ADetails, TIdBytes& VBuffer);

// A report from the error queue (ADetails.Origin Icmp) about our request of ALength bytes
// (ARequest: the bytes kept), sent to ATarget with the time-to-live ASentTTL. Writes the datagram
// into VBuffer as far as it fits and returns its real length.
std::int32_t RawDatagramOfReport(std::span<const std::uint8_t> ARequest, std::int64_t ALength,
                                 const std::array<std::uint8_t, 4>& ATarget, std::uint8_t ASentTTL,
                                 const TIdReceiveDetails& ADetails, TIdBytes& VBuffer);
