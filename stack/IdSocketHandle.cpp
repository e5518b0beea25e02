#include "IdSocketHandle.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "IdException.h"
#include "IdStack.h"
#include "IdSystem.h"

void TIdSocketHandle::AllocateSocket(int ASocketType, int AProtocol) {
  CloseSocket();
  std::lock_guard lock(FLock);
  FHandle = GStack->NewSocketHandle(ASocketType, AProtocol, FIPVersion);
  int type = 0;
  socklen_t length = sizeof type;
  FSocketType = getsockopt(FHandle, SOL_SOCKET, SO_TYPE, &type, &length) == 0 ? type : ASocketType;
  FHandleAllocated = true;
}

void TIdSocketHandle::RequireOpen() const {
  if (!FHandleAllocated) throw EIdConnClosedGracefully();
}

void TIdSocketHandle::SetTTL(int AValue) {
  RequireOpen();
  const int level = FIPVersion == Id_IPv4 ? IPPROTO_IP : IPPROTO_IPV6;
  const int option = FIPVersion == Id_IPv4 ? IP_TTL : IPV6_UNICAST_HOPS;
  if (setsockopt(FHandle, level, option, &AValue, sizeof AValue) != 0) {
    TIdStack::RaiseLastSocketError();
  }
}

bool TIdSocketHandle::Readable(int AMSec) {
  RequireOpen();
  pollfd wanted{FHandle, POLLIN, 0};
  const std::uint32_t start = GetTickCount();
  int wait = AMSec < 0 ? -1 : AMSec;
  for (;;) {
    const int ready = poll(&wanted, 1, wait);
    if (ready >= 0) return ready > 0 && (wanted.revents & (POLLIN | POLLERR)) != 0;
    if (errno != EINTR) TIdStack::RaiseLastSocketError();
    // A signal broke the wait: wait on for the time that is left.
    if (AMSec >= 0) {
      const std::int64_t left = std::int64_t{AMSec} - TicksBetween(start, GetTickCount());
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
  }
}

int TIdSocketHandle::RecvFrom(TIdBytes& VBuffer, std::string& VIP, std::uint16_t& VPort,
                              TIdIPVersion& VIPVersion) {
  RequireOpen();
  sockaddr_storage from{};
  socklen_t fromLength = sizeof from;
  ssize_t received;
  do {
    fromLength = sizeof from;
    // MSG_TRUNC: the result is the datagram's real length even when it did not fit.
    received = recvfrom(FHandle, VBuffer.data(), VBuffer.size(), MSG_TRUNC,
                        reinterpret_cast<sockaddr*>(&from), &fromLength);
  } while (received < 0 && errno == EINTR);
  if (received < 0) TIdStack::RaiseLastSocketError();

  char text[INET6_ADDRSTRLEN] = "";
  if (from.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(from);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    VPort = ntohs(v4.sin_port);
    VIPVersion = Id_IPv4;
  } else if (from.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(from);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    VPort = ntohs(v6.sin6_port);
    VIPVersion = Id_IPv6;
  }
  VIP = text;
  return static_cast<int>(received);
}

void TIdSocketHandle::SendTo(const std::string& AIP, std::uint16_t APort, const TIdBytes& ABuffer,
                             TIdIPVersion AIPVersion) {
  if (ABuffer.empty()) return;
  RequireOpen();
  if (AIPVersion != Id_IPv4) TIdStack::RaiseSocketError(Id_WSAEAFNOSUPPORT);
  std::array<std::uint8_t, 4> bytes{};
  if (!TIdStack::ParseIPv4(AIP, bytes)) TIdStack::RaiseSocketError(Id_WSAEADDRNOTAVAIL);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(APort);
  std::copy(bytes.begin(), bytes.end(), reinterpret_cast<std::uint8_t*>(&to.sin_addr));

  ssize_t sent;
  do {
    sent = sendto(FHandle, ABuffer.data(), ABuffer.size(), 0,
                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    if (errno == EMSGSIZE) throw EIdPackageSizeTooBig();
    TIdStack::RaiseLastSocketError();
  }
  if (static_cast<std::size_t>(sent) != ABuffer.size()) throw EIdNotAllBytesSent();
}

void TIdSocketHandle::CloseSocket() {
  std::lock_guard lock(FLock);
  if (!FHandleAllocated) return;
  FHandleAllocated = false;
  shutdown(FHandle, SHUT_WR);  // results ignored: closing never fails
  close(FHandle);
  FHandle = Id_INVALID_SOCKET;
}
