// The raw socket endpoint: one raw IPv4 socket, opened on first use with the configured protocol
// number and time-to-live, that sends whole datagrams to a host given by name or address and
// receives one datagram at a time with a time limit.
//
// Where the system refuses the raw ICMP socket (10013: no CAP_NET_RAW) but lets this user open an
// ICMP echo socket (net.ipv4.ping_group_range), the endpoint pings over the echo socket instead and
// hands on what it receives as the datagrams a raw socket would have received (IdEchoDatagram.h).
// A refusal of the raw socket is remembered for the endpoint's life: a running process cannot gain
// the capability, so every further socket of this endpoint is an echo socket from the start. When
// both are refused, the raw socket's 10013 stands, nothing is remembered and the next socket tries
// both again.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include <sys/socket.h>

#include "IdComponent.h"
#include "IdGlobal.h"
#include "IdSocketHandle.h"

class TIdRawBase : public TIdComponent {
 public:
  // Time-to-live set on every newly opened socket.
  static constexpr std::int32_t DefaultTTL = 128;

  TIdRawBase();
  ~TIdRawBase() override;

  // Default target of the sends that take no host.
  const std::string& Host() const { return FHost; }
  virtual void SetHost(const std::string& AValue) { FHost = AValue; }
  // Milliseconds that ReceiveBuffer waits when it is given a negative time.
  std::int32_t ReceiveTimeout() const { return FReceiveTimeout; }
  void SetReceiveTimeout(std::int32_t AValue) { FReceiveTimeout = AValue; }
  // A stop requested on this token gives up a name lookup in progress (EIdLookupAbandoned); the
  // rest of an exchange is never cut short. Without one, lookups wait for the resolver.
  std::stop_token StopToken() const { return FStopToken; }
  void SetStopToken(std::stop_token AValue) { FStopToken = std::move(AValue); }

  // The socket object, opened: a closed socket is opened first (raw, protocol Protocol, or the
  // echo socket as above; then the time-to-live 128). An open one is returned as it is.
  TIdSocketHandle& Binding();
  // Whether the system has refused this endpoint the raw socket, so that it pings over echo
  // sockets.
  bool RawRefused() const { return FRawRefused; }
  // Whether the open socket is an ICMP echo socket rather than a raw one.
  bool EchoSocket() const { return BindingOpen() && FBinding->SocketType() == SOCK_DGRAM; }
  // Whether the last datagram ReceiveBuffer returned over ICMPv6 was a report from the echo
  // socket's error queue (our own request, with the report's note in the binding's LastDetails).
  bool LastWasReport() const { return FLastReport; }
  // Whether the socket is open, without opening it.
  bool BindingOpen() const { return FBinding->HandleAllocated(); }

  // Receives at most one datagram into VBuffer within AMSec milliseconds (a negative time means
  // ReceiveTimeout; -1 there means no limit) and returns its real length, or 0 when none came. The
  // buffer keeps its length; a longer datagram is cut to it. An empty buffer returns 0 at once
  // without opening the socket.
  std::int32_t ReceiveBuffer(TIdBytes& VBuffer, std::int32_t AMSec = -1);

  // Byte sends: the whole buffer as one datagram, to Host and Port or to the given host (resolved
  // first, TIdStack::ResolveAddress) and port.
  void Send(TIdBytes& VBuffer);
  void Send(const std::string& AHost, std::uint16_t APort, TIdBytes& VBuffer);
  // Sends the whole buffer as one datagram to an address, over a socket of its family. A
  // descendant may complete the buffer in place before it goes out.
  virtual void SendTo(const TIdSocketAddress& AAddress, TIdBytes& VBuffer);

 protected:
  // Makes the socket one of AVersion's family: an open socket of the other family is closed.
  void UseFamily(TIdIPVersion AVersion);
  // Opens the raw socket, or the echo socket where the raw one is refused and the echo one is not.
  void OpenSocket();
  // Receives from an echo socket: a report from its error queue first, else an answer; either as
  // the datagram a raw socket would have received.
  std::int32_t ReceiveFromEchoSocket(TIdSocketHandle& ABinding, TIdBytes& VBuffer);
  // Receives from an ICMPv6 echo socket: a report from its error queue first, else an answer; the
  // message as it comes (no IPv6 header), as the raw ICMPv6 socket hands it over too.
  std::int32_t ReceiveFromIcmp6EchoSocket(TIdSocketHandle& ABinding, TIdBytes& VBuffer);
  // Raises the failure that a report of the system's own (no ICMP behind it) stands for.
  static void RaiseLocalReport(const TIdSocketHandle& ABinding, bool AReport);

  std::unique_ptr<TIdSocketHandle> FBinding;
  bool FRawRefused = false;  // the system refused this endpoint a raw ICMP socket
  bool FLastReport = false;  // the last ICMPv6 datagram came from the error queue
  TIdBytes FEchoReceived;    // what the echo socket handed over, before the headers are put back
  std::string FHost;
  std::uint16_t FPort = 0;
  std::int32_t FReceiveTimeout = 0;
  std::int32_t FProtocol = 255;
  std::int32_t FProtocolIPv6 = 0;
  std::int32_t FTTL = DefaultTTL;
  std::stop_token FStopToken;
};
