// The reply decoder: what one received ICMP datagram means for the request we wait for.
//
// It is a function of the datagram alone (the bytes held, its real length) and of the request
// (its identifier and sequence number, the tick it was sent at) and the tick the datagram arrived
// at. A datagram answers the request only when it carries both the identifier and the sequence
// number: an echo reply in its own header, a report in the copy of the request that it quotes.
// Another program's pings (every program counts its own sequence numbers) are never ours; the
// addresses are not compared, as hosts may answer from another address than the one pinged.
// Whatever socket the datagram came from, raw or echo (IdEchoDatagram.h), it reaches the decoder as
// a raw socket delivers it: IPv4 header first.
//
// Positions in a datagram (H: its IPv4 header length; C = H + 8: where the copy of a reported
// datagram begins; H2: that copy's header length):
//
//   0       ip_verlen            H      icmp_type          H + 8   carried IPv4 header
//   8       ip_ttl               H + 1  icmp_code          C + H2  carried ICMP message, whose
//   12..15  ip_src               H + 4  echo_id, parameter         echo_id is at C + H2 + 4 and
//   16..19  ip_dst                      pointer, redirect          echo_seq at C + H2 + 6
//                                       gateway
//                                H + 6  echo_seq
//                                H + 20 an echo's send time, then its data
#pragma once

#include <cstdint>
#include <string>

#include "IdIcmpClient.h"

// ICMP message types.
enum TIdIcmpType : std::uint8_t {
  Id_ICMP_ECHOREPLY = 0,
  Id_ICMP_UNREACH = 3,
  Id_ICMP_SOURCEQUENCH = 4,
  Id_ICMP_REDIRECT = 5,
  Id_ICMP_ECHO = 8,
  Id_ICMP_TIMXCEED = 11,
  Id_ICMP_PARAMPROB = 12,
  Id_ICMP_TSTAMP = 13,
  Id_ICMP_TSTAMPREPLY = 14,
  Id_ICMP_IREQ = 15,
  Id_ICMP_IREQREPLY = 16,
  Id_ICMP_MASKREQ = 17,
  Id_ICMP_MASKREPLY = 18,
  Id_ICMP_TRACEROUTE = 30,
  Id_ICMP_DATAGRAM_CONV = 31,
  Id_ICMP_MOB_REDIRECT = 32,
  Id_ICMP_IPV6_WHEREAREYOU = 33,
  Id_ICMP_IPV6_IAMHERE = 34,
  Id_ICMP_MOB_REGREQUEST = 35,
  Id_ICMP_MOB_REGREPLY = 36,
  Id_ICMP_SKIP = 39,
  Id_ICMP_PHOTURIS = 40,
};

// Decodes one datagram of ALength bytes, AHeld being the bytes of it that were kept (a longer
// datagram is cut to the receive buffer; positions within AHeld past ALength read whatever the
// buffer holds there), for the request with identifier AIdentifier and sequence number ASequence
// (both as read low byte first) sent at tick ASentTick. AArrivalTick is when the datagram arrived,
// on the same tick counter.
//
// True when it answers that request (it carries AIdentifier and ASequence): VRecord is filled.
// False for any other datagram: only VRecord's kind has changed (and, for echo kinds, VReplyData,
// which gets the echo's data: the bytes held from H + 20 on). A datagram whose needed bytes were
// cut off is not the answer (its kind stays as it was when even its type was cut off). Raises
// EIdIcmpException for a datagram too short for its own headers or of a type we do not know. Every
// read stays within AHeld.
bool DecodeReply(const TIdBytes& AHeld, std::int64_t ALength, std::uint16_t AIdentifier,
                 std::uint16_t ASequence, std::uint32_t ASentTick, std::uint32_t AArrivalTick,
                 TReplyStatus& VRecord, std::u16string& VReplyData);

// ICMPv6 message types (RFC 4443) that can answer an echo request.
enum TIdIcmp6Type : std::uint8_t {
  Id_ICMP6_DST_UNREACH = 1,
  Id_ICMP6_PACKET_TOO_BIG = 2,
  Id_ICMP6_TIME_EXCEEDED = 3,
  Id_ICMP6_PARAM_PROB = 4,
  Id_ICMP6_ECHO_REQUEST = 128,
  Id_ICMP6_ECHO_REPLY = 129,
};

// What one receive brought for an ICMPv6 request. Both sockets deliver the ICMPv6 message alone,
// without the IPv6 header; its hop limit and our address come as control messages, its sender with
// the message:
//
//   answer (either socket)        type 129 | code | checksum | echo_id | echo_seq | our data back
//   report on the raw socket      type | code | checksum | info (MTU, pointer) | our request's
//                                 IPv6 header (40 bytes) | our request, as far as it is quoted
//   report on the echo socket's   our request alone, as far as it is quoted; the report's type,
//   error queue                   code, info and sender come with it as the system's note
//
// The identifier, sequence number and send time sit where they sit in an ICMP echo (4, 6, 20), low
// byte first.
struct TIdIcmp6Arrival {
  const TIdBytes& Held;     // the bytes kept (the receive buffer)
  std::int64_t Length = 0;  // the message's real length
  bool Report = false;      // from the echo socket's error queue
  std::uint8_t Type = 0;    // for Report: the report's type, code and four bytes of info
  std::uint8_t Code = 0;
  std::uint32_t Info = 0;
  std::string From;   // who sent it: the answering host, the reporting router
  std::string To;     // our address it came to
  int HopLimit = -1;  // of the IPv6 header it came in; -1 when not given
};

// Decodes one ICMPv6 arrival for the request with AIdentifier and ASequence sent at ASentTick, as
// DecodeReply does for IPv4: true when it answers the request (an echo reply carrying both, or a
// report quoting a request that carries both), with VRecord filled (bytes: the echo's data as for
// IPv4, or what a report quotes of our datagram, its IPv6 header included; the hop limit in the
// time-to-live's place; the MTU of a packet too big). Everything else (neighbour discovery, router
// advertisements, listener reports, our own request, other programs' pings, messages cut short)
// is not the answer, never an exception: only VRecord's kind changes, for the kinds of the table.
bool DecodeReply6(const TIdIcmp6Arrival& AArrival, std::uint16_t AIdentifier,
                  std::uint16_t ASequence, std::uint32_t ASentTick, std::uint32_t AArrivalTick,
                  TReplyStatus& VRecord, std::u16string& VReplyData);
