#include "IdRawBase.h"

#include <sys/socket.h>

#include "IdStack.h"

TIdRawBase::TIdRawBase() : FBinding(std::make_unique<TIdSocketHandle>()) {
  FBinding->SetIPVersion(Id_IPv4);
}

TIdRawBase::~TIdRawBase() {
  FBinding.reset();
}  // closes an open socket

TIdSocketHandle& TIdRawBase::Binding() {
  if (!FBinding->HandleAllocated()) {
    const bool v4 = FBinding->IPVersion() == Id_IPv4;
    FBinding->AllocateSocket(SOCK_RAW, v4 ? FProtocol : FProtocolIPv6);
    FBinding->SetTTL(FTTL);
  }
  return *FBinding;
}

std::int32_t TIdRawBase::ReceiveBuffer(TIdBytes& VBuffer, std::int32_t AMSec) {
  if (AMSec < 0) AMSec = FReceiveTimeout;
  if (VBuffer.empty()) return 0;
  TIdSocketHandle& binding = Binding();
  if (!binding.Readable(AMSec)) return 0;
  std::string ip;
  std::uint16_t port = 0;
  TIdIPVersion version = Id_IPv4;
  return binding.RecvFrom(VBuffer, ip, port, version);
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
