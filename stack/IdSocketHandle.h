// The socket object: one operating-system socket with its open flag and IP version.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "IdGlobal.h"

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
  std::int64_t LastArrival() const { return FLastArrival; }
  // Sends all of ABuffer as one datagram to a dotted IPv4 address and port. An empty buffer sends
  // nothing. Raises EIdPackageSizeTooBig when the datagram is too large, EIdNotAllBytesSent when
  // the system took less than all of it, EIdSocketError otherwise.
  void SendTo(const std::string& AIP, std::uint16_t APort, const TIdBytes& ABuffer,
              TIdIPVersion AIPVersion);
  // Shuts the sending side down and closes the socket; never raises. A closed socket is left alone.
  void CloseSocket();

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
  std::int64_t FLastArrival = 0;
  int FSocketType = 0;
  TIdIPVersion FIPVersion = Id_IPv4;
};
