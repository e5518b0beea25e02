// The socket object: one operating-system socket with its open flag and IP version.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>

#include "IdGlobal.h"
#include "IdSocketAddress.h"

// Where a report on a socket's error queue comes from.
enum class TIdReportOrigin : std::uint8_t {
  None,   // not a report: an ordinary datagram
  Icmp,   // an ICMP message that a router (or the target) sent about our datagram
  Other,  // the system itself (a local error), or something we do not read
};

// What the system tells about a received datagram besides its bytes, from the control messages
// that come with it.
struct TIdReceiveDetails {
  std::int64_t Arrival = 0;       // receive time stamp, real-time ns; 0 when none came
  int TTL = -1;                   // time-to-live of its IPv4 header, hop limit of its IPv6 header;
                                  // -1 when not given
  TIdSocketAddress LocalAddress;  // its destination (our address); empty when not given
  // A report from the error queue (Origin Icmp): the ICMP message's type, code and the four bytes
  // behind its checksum (parameter pointer, next-hop MTU, gateway; as a number), who sent it, and
  // the error the system made of it.
  TIdReportOrigin Origin = TIdReportOrigin::None;
  std::uint8_t Type = 0;
  std::uint8_t Code = 0;
  std::uint32_t Info = 0;
  TIdSocketAddress OffenderAddress;  // who sent the ICMP message
  int Errno = 0;
};

// Reads the control messages of one received message (as laid out by recvmsg into its control
// buffer): receive time stamp, IP_TTL, IP_PKTINFO and IP_RECVERR, and IPv6's IPV6_HOPLIMIT,
// IPV6_PKTINFO and IPV6_RECVERR. Others are passed over.
TIdReceiveDetails ReadReceiveDetails(std::span<const std::uint8_t> AControl);

class TIdSocketHandle {
 public:
  TIdSocketHandle() = default;
  ~TIdSocketHandle();
  TIdSocketHandle(const TIdSocketHandle&) = delete;
  TIdSocketHandle& operator=(const TIdSocketHandle&) = delete;

  // Opens a socket of the given type (SOCK_RAW, ...) and protocol for the IP version, closing an
  // open one first. Raises EIdSocketError (10013 "Access denied." without the raw-socket right).
  void AllocateSocket(int ASocketType, int AProtocol);
  // Sets the time-to-live of every datagram sent from now on.
  void SetTTL(int AValue);
  // Asks for what an ICMP echo socket keeps from its user unless asked: the time-to-live and
  // destination of every datagram (IP_RECVTTL, IP_PKTINFO) and the reports that routers send
  // about our datagrams, on the error queue (IP_RECVERR); for IPv6 the hop limit and destination
  // (IPV6_RECVHOPLIMIT, IPV6_RECVPKTINFO) and, with AErrorQueue, IPV6_RECVERR.
  void SetReceiveDetails(bool AErrorQueue = true);
  // On a raw ICMPv6 socket: only the ICMPv6 types in ATypes come through (ICMP6_FILTER).
  void SetIcmp6Filter(std::initializer_list<std::uint8_t> ATypes);
  // Waits until a datagram can be received, at most AMSec milliseconds (-1: no limit). One blocking
  // wait, which ends on the exact deadline; true exactly when a datagram is waiting. One waiter at
  // a time: the deadline timer is the socket object's.
  bool Readable(int AMSec);
  // Receives one datagram into VBuffer, at most its length, and returns the datagram's real length:
  // a longer datagram is cut to the buffer, the bytes that fit kept, the rest discarded. VBuffer
  // keeps its length. The sender's dotted address, port and IP version are returned too.
  int RecvFrom(TIdBytes& VBuffer, std::string& VIP, std::uint16_t& VPort, TIdIPVersion& VIPVersion);
  // When the system received the datagram that RecvFrom returned last, in nanoseconds of the
  // real-time clock (its own time stamp, taken as the datagram came in; until the system has time
  // stamps switched on, which it does a moment after the first socket asks, the time it was picked
  // up); 0 when it gave none.
  std::int64_t LastArrival() const { return FLastDetails.Arrival; }
  // Everything the system told about the message that RecvFrom or RecvErrorReport returned last.
  const TIdReceiveDetails& LastDetails() const { return FLastDetails; }
  // Receives from an ICMP echo socket without waiting: the oldest report on the error queue first
  // (VReport true; its data is the start of our own datagram that it is about, VIP the address
  // that went to, LastDetails() what the report says), else an answer (VIP its sender). The data
  // goes into VBuffer as RecvFrom puts it there. Returns its real length, or -1 when neither
  // waits.
  int RecvEcho(TIdBytes& VBuffer, std::string& VIP, bool& VReport);
  // Sends all of ABuffer as one datagram to AAddress (either family), as SendTo below.
  void SendTo(const TIdSocketAddress& AAddress, const TIdBytes& ABuffer);
  // Who sent the message that RecvFrom or RecvEcho returned last.
  const TIdSocketAddress& LastFrom() const { return FLastFrom; }
  // Sends all of ABuffer as one datagram to a dotted IPv4 address and port. An empty buffer sends
  // nothing. Raises EIdPackageSizeTooBig when the datagram is too large, EIdNotAllBytesSent when
  // the system took less than all of it, EIdSocketError otherwise.
  void SendTo(const std::string& AIP, std::uint16_t APort, const TIdBytes& ABuffer,
              TIdIPVersion AIPVersion);
  // Shuts the sending side down and closes the socket; never raises. A closed socket is left alone.
  void CloseSocket();

  // The port the socket is bound to (host order); 0 when it has none yet.
  std::uint16_t LocalPort() const;

  bool HandleAllocated() const { return FHandleAllocated.load(); }
  TIdStackSocketHandle Handle() const { return FHandle; }
  // The socket type the system reports for the open socket (SOCK_RAW, ...).
  int SocketType() const { return FSocketType; }
  TIdIPVersion IPVersion() const { return FIPVersion; }
  void SetIPVersion(TIdIPVersion AValue) { FIPVersion = AValue; }

 private:
  void RequireOpen() const;
  // Sets the deadline timer to AEndNs of the monotonic clock and returns its descriptor (made on
  // first use, closed with this object: a ping opens and closes a socket each time, the timer
  // stays); -1 when the system gives no timer.
  int ArmDeadline(std::int64_t AEndNs);

  std::mutex FLock;  // guards opening and closing
  std::atomic<bool> FHandleAllocated{false};
  TIdStackSocketHandle FHandle = Id_INVALID_SOCKET;
  int FDeadline = -1;  // timer descriptor for timed waits; kept from socket to socket
  // One recvmsg with the control messages read into FLastDetails; the result as recvmsg's.
  long ReceiveMessage(TIdBytes& VBuffer, std::string& VIP, std::uint16_t& VPort,
                      TIdIPVersion& VIPVersion, int AFlags);

  TIdReceiveDetails FLastDetails;
  TIdSocketAddress FLastFrom;
  bool FErrorReady = false;  // the last wait that found the socket readable saw an error or report
  int FSocketType = 0;
  TIdIPVersion FIPVersion = Id_IPv4;
};
