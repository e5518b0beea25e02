#include "IdRawBase.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <exception>
#include <span>

#include "IdEchoDatagram.h"
#include "IdException.h"
#include "IdReplyDecoder.h"
#include "IdStack.h"

TIdRawBase::TIdRawBase() : FBinding(std::make_unique<TIdSocketHandle>()) {
  FBinding->SetIPVersion(Id_IPv4);
}

TIdRawBase::~TIdRawBase() {
  FBinding.reset();
}  // closes an open socket

TIdSocketHandle& TIdRawBase::Binding() {
  if (!FBinding->HandleAllocated()) {
    OpenSocket();
    FBinding->SetTTL(FTTL);
  }
  return *FBinding;
}

void TIdRawBase::OpenSocket() {
  const bool v4 = FBinding->IPVersion() == Id_IPv4;
  const int protocol = v4 ? FProtocol : FProtocolIPv6;
  const int icmp = v4 ? int{IPPROTO_ICMP} : int{IPPROTO_ICMPV6};
  if (protocol != icmp) {
    FBinding->AllocateSocket(SOCK_RAW, protocol);
    return;
  }
  // A raw ICMPv6 socket hands over the message without its IPv6 header: its hop limit and our
  // address come as control messages. Of everything ICMPv6 that reaches the host only what can
  // answer an echo request comes through (no neighbour discovery, no listener reports, not our own
  // request on loopback).
  const auto openRawSocket = [this, v4, protocol] {
    FBinding->AllocateSocket(SOCK_RAW, protocol);
    if (!v4) {
      FBinding->SetIcmp6Filter({Id_ICMP6_DST_UNREACH, Id_ICMP6_PACKET_TOO_BIG,
                                Id_ICMP6_TIME_EXCEEDED, Id_ICMP6_PARAM_PROB, Id_ICMP6_ECHO_REPLY});
      FBinding->SetReceiveDetails(false);
    }
  };
  const auto openEchoSocket = [this, icmp] {
    FBinding->AllocateSocket(SOCK_DGRAM, icmp);
    FBinding->SetReceiveDetails();
  };
  if (FRawRefused) {
    try {
      openEchoSocket();
      return;
    } catch (const EIdSocketError&) {
      FRawRefused = false;  // the echo socket was closed to us meanwhile: start over
      FBinding->CloseSocket();
    }
  }
  std::exception_ptr denied;
  try {
    openRawSocket();
    return;
  } catch (const EIdSocketRefused&) {
    denied = std::current_exception();
  }
  try {
    openEchoSocket();
  } catch (const EIdSocketError& e) {
    FBinding->CloseSocket();
    // Both refused (or no echo sockets in this system): the raw socket's refusal is the failure.
    // Anything else (out of descriptors, say) is the echo socket's own failure.
    const int code = e.LastError();
    if (code == Id_WSAEACCES || code == Id_WSAEPROTONOSUPPORT || code == Id_WSAESOCKTNOSUPPORT ||
        code == Id_WSAEAFNOSUPPORT) {
      std::rethrow_exception(denied);
    }
    throw;
  }
  FRawRefused = true;
}

std::int32_t TIdRawBase::ReceiveBuffer(TIdBytes& VBuffer, std::int32_t AMSec) {
  if (AMSec < 0) AMSec = FReceiveTimeout;
  if (VBuffer.empty()) return 0;
  TIdSocketHandle& binding = Binding();
  if (!binding.Readable(AMSec)) return 0;
  FLastReport = false;
  if (binding.SocketType() == SOCK_DGRAM) {
    return binding.IPVersion() == Id_IPv6 ? ReceiveFromIcmp6EchoSocket(binding, VBuffer)
                                          : ReceiveFromEchoSocket(binding, VBuffer);
  }
  std::string ip;
  std::uint16_t port = 0;
  TIdIPVersion version = Id_IPv4;
  return binding.RecvFrom(VBuffer, ip, port, version);
}

std::int32_t TIdRawBase::ReceiveFromIcmp6EchoSocket(TIdSocketHandle& ABinding, TIdBytes& VBuffer) {
  std::string ip;
  bool report = false;
  const std::int32_t received = ABinding.RecvEcho(VBuffer, ip, report);
  if (received < 0) return 0;  // woken with nothing to read, as on IPv4
  RaiseLocalReport(ABinding, report);
  FLastReport = report;
  return received;
}

void TIdRawBase::RaiseLocalReport(const TIdSocketHandle& ABinding, bool AReport) {
  const TIdReceiveDetails& details = ABinding.LastDetails();
  // A report of the system's own (no ICMP message behind it) is a failure of our send.
  if (AReport && details.Origin != TIdReportOrigin::Icmp) {
    const int error = TIdStack::WSErrorFromErrno(details.Errno);
    if (error == Id_WSAEACCES) TIdStack::RaiseSocketErrorAs<EIdSendRefused>(error);
    TIdStack::RaiseSocketError(error);
  }
}

std::int32_t TIdRawBase::ReceiveFromEchoSocket(TIdSocketHandle& ABinding, TIdBytes& VBuffer) {
  FEchoReceived.resize(VBuffer.size());
  std::string ip;
  bool report = false;
  const std::int32_t received = ABinding.RecvEcho(FEchoReceived, ip, report);
  // Woken with nothing to read (a report that a plain receive took as its error): as if nothing
  // had come.
  if (received < 0) return 0;
  const TIdReceiveDetails& details = ABinding.LastDetails();
  RaiseLocalReport(ABinding, report);
  std::array<std::uint8_t, 4> address{};
  TIdStack::ParseIPv4(ip, address);
  const std::span<const std::uint8_t> kept(
      FEchoReceived.data(), std::min(static_cast<std::size_t>(received), FEchoReceived.size()));
  if (report) {
    return RawDatagramOfReport(kept, received, address, static_cast<std::uint8_t>(FTTL), details,
                               VBuffer);
  }
  return RawDatagramOfAnswer(kept, received, address, details, VBuffer);
}

void TIdRawBase::Send(TIdBytes& VBuffer) {
  Send(FHost, FPort, VBuffer);
}

void TIdRawBase::Send(const std::string& AHost, std::uint16_t APort, TIdBytes& VBuffer) {
  SendTo(GStack->ResolveAddress(AHost, FStopToken).WithPort(APort), VBuffer);
}

void TIdRawBase::SendTo(const TIdSocketAddress& AAddress, TIdBytes& VBuffer) {
  UseFamily(AAddress.Version());
  Binding().SendTo(AAddress, VBuffer);
}

void TIdRawBase::UseFamily(TIdIPVersion AVersion) {
  if (FBinding->IPVersion() == AVersion) return;
  FBinding->CloseSocket();
  FBinding->SetIPVersion(AVersion);
}
