#include "IdRawBase.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <exception>
#include <span>

#include "IdEchoDatagram.h"
#include "IdException.h"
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
  if (!v4 || FProtocol != IPPROTO_ICMP) {
    FBinding->AllocateSocket(SOCK_RAW, v4 ? FProtocol : FProtocolIPv6);
    return;
  }
  const auto openEchoSocket = [this] {
    FBinding->AllocateSocket(SOCK_DGRAM, IPPROTO_ICMP);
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
    FBinding->AllocateSocket(SOCK_RAW, FProtocol);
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
  if (binding.SocketType() == SOCK_DGRAM) return ReceiveFromEchoSocket(binding, VBuffer);
  std::string ip;
  std::uint16_t port = 0;
  TIdIPVersion version = Id_IPv4;
  return binding.RecvFrom(VBuffer, ip, port, version);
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
  // A report of the system's own (no ICMP message behind it) is a failure of our send.
  if (report && details.Origin != TIdReportOrigin::Icmp) {
    const int error = TIdStack::WSErrorFromErrno(details.Errno);
    if (error == Id_WSAEACCES) TIdStack::RaiseSocketErrorAs<EIdSendRefused>(error);
    TIdStack::RaiseSocketError(error);
  }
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

void TIdRawBase::Send(const std::u16string& AData, TIdTextEncoding AByteEncoding) {
  Send(FHost, FPort, AData, AByteEncoding);
}

void TIdRawBase::Send(const std::string& AHost, std::uint16_t APort, const std::u16string& AData,
                      TIdTextEncoding AByteEncoding) {
  TIdBytes bytes = ToBytes(AData, AByteEncoding);
  Send(AHost, APort, bytes);
}

void TIdRawBase::Send(TIdBytes& VBuffer) {
  Send(FHost, FPort, VBuffer);
}

void TIdRawBase::Send(const std::string& AHost, std::uint16_t APort, TIdBytes& VBuffer) {
  const std::string ip = GStack->ResolveHost(AHost, FBinding->IPVersion(), FStopToken);
  TIdSocketHandle& binding = Binding();
  binding.SendTo(ip, APort, VBuffer, binding.IPVersion());
}
