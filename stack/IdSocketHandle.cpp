#include "IdSocketHandle.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "IdException.h"
#include "IdStack.h"
#include "IdSystem.h"

namespace {

// Room for every control message we ask for: a time stamp, the time-to-live, the packet's
// addresses, and an error report with the address of whoever sent it.
constexpr std::size_t ControlRoom = CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(int)) +
                                    CMSG_SPACE(sizeof(in6_pktinfo)) +
                                    CMSG_SPACE(sizeof(sock_extended_err) + sizeof(sockaddr_in6));

}  // namespace

void TIdSocketHandle::AllocateSocket(int ASocketType, int AProtocol) {
  CloseSocket();
  std::lock_guard lock(FLock);
  FHandle = GStack->NewSocketHandle(ASocketType, AProtocol, FIPVersion);
  int type = 0;
  socklen_t length = sizeof type;
  FSocketType = getsockopt(FHandle, SOL_SOCKET, SO_TYPE, &type, &length) == 0 ? type : ASocketType;
  // Every datagram comes with the time the system received it (see LastArrival). Should the system
  // refuse, arrival times are read when a datagram is picked up.
  const int on = 1;
  setsockopt(FHandle, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  FHandleAllocated = true;
}

void TIdSocketHandle::RequireOpen() const {
  if (!FHandleAllocated) throw EIdConnClosedGracefully();
}

void TIdSocketHandle::SetReceiveDetails(bool AErrorQueue) {
  RequireOpen();
  const int on = 1;
  const bool v4 = FIPVersion == Id_IPv4;
  const int level = v4 ? IPPROTO_IP : IPPROTO_IPV6;
  const int options[3] = {v4 ? IP_RECVTTL : IPV6_RECVHOPLIMIT, v4 ? IP_PKTINFO : IPV6_RECVPKTINFO,
                          v4 ? IP_RECVERR : IPV6_RECVERR};
  for (int i = 0; i < (AErrorQueue ? 3 : 2); ++i) {
    if (setsockopt(FHandle, level, options[i], &on, sizeof on) != 0) {
      TIdStack::RaiseLastSocketError();
    }
  }
}

void TIdSocketHandle::SetIcmp6Filter(std::initializer_list<std::uint8_t> ATypes) {
  RequireOpen();
  icmp6_filter filter;
  ICMP6_FILTER_SETBLOCKALL(&filter);
  for (const std::uint8_t type : ATypes)
    ICMP6_FILTER_SETPASS(type, &filter);
  if (setsockopt(FHandle, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter) != 0) {
    TIdStack::RaiseLastSocketError();
  }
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
  const std::int64_t end = MonotonicNs() + std::int64_t{AMSec} * 1'000'000;
  const int deadline = AMSec > 0 ? ArmDeadline(end) : -1;
  pollfd wanted[2] = {{FHandle, POLLIN, 0}, {deadline, POLLIN, 0}};
  const int count = deadline >= 0 ? 2 : 1;
  for (;;) {
    // With the deadline armed the wait itself has no limit: poll's own timeout is given up to
    // 0.1 % of slack by the kernel (a whole millisecond on a one-second wait), a timer file has
    // none. Without a timer file, poll counts what is left, rounded up to a whole millisecond.
    int limit = -1;
    if (AMSec == 0) {
      limit = 0;
    } else if (AMSec > 0 && deadline < 0) {
      limit =
          static_cast<int>(std::max<std::int64_t>(end - MonotonicNs() + 999'999, 0) / 1'000'000);
    }
    // A signal that breaks the wait changes nothing: the deadline is absolute, so wait on.
    const int ready = poll(wanted, count, limit);
    if (ready >= 0) {
      FErrorReady = (wanted[0].revents & POLLERR) != 0;
      return (wanted[0].revents & (POLLIN | POLLERR)) != 0;
    }
    if (errno != EINTR) TIdStack::RaiseLastSocketError();
  }
}

int TIdSocketHandle::ArmDeadline(std::int64_t AEndNs) {
  std::lock_guard lock(FLock);
  if (FDeadline < 0) FDeadline = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (FDeadline < 0) return -1;  // out of descriptors: poll's own timeout will do
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(AEndNs / 1'000'000'000);
  when.it_value.tv_nsec = static_cast<long>(AEndNs % 1'000'000'000);
  // Setting the timer also clears an expiry left from the wait before.
  if (timerfd_settime(FDeadline, TFD_TIMER_ABSTIME, &when, nullptr) != 0) return -1;
  return FDeadline;
}

TIdReceiveDetails ReadReceiveDetails(std::span<const std::uint8_t> AControl) {
  TIdReceiveDetails details;
  // The control messages are read in place through the system's own macros, which want an
  // aligned buffer: copy them into one.
  alignas(cmsghdr) std::uint8_t control[ControlRoom];
  const std::size_t length = std::min(AControl.size(), sizeof control);
  std::copy_n(AControl.begin(), length, control);
  msghdr message{};
  message.msg_control = control;
  message.msg_controllen = length;
  for (cmsghdr* part = CMSG_FIRSTHDR(&message); part; part = CMSG_NXTHDR(&message, part)) {
    if (part->cmsg_len < CMSG_LEN(0)) break;  // not a control message the system wrote
    const std::uint8_t* data = CMSG_DATA(part);
    const std::size_t size = part->cmsg_len - CMSG_LEN(0);
    if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_TIMESTAMPNS &&
        size >= sizeof(timespec)) {
      timespec stamp{};
      std::memcpy(&stamp, data, sizeof stamp);
      details.Arrival = std::int64_t{stamp.tv_sec} * 1'000'000'000 + stamp.tv_nsec;
    } else if (part->cmsg_level == IPPROTO_IP && part->cmsg_type == IP_TTL && size >= sizeof(int)) {
      std::memcpy(&details.TTL, data, sizeof(int));
    } else if (part->cmsg_level == IPPROTO_IPV6 && part->cmsg_type == IPV6_HOPLIMIT &&
               size >= sizeof(int)) {
      std::memcpy(&details.TTL, data, sizeof(int));
    } else if (part->cmsg_level == IPPROTO_IP && part->cmsg_type == IP_PKTINFO &&
               size >= sizeof(in_pktinfo)) {
      in_pktinfo info{};
      std::memcpy(&info, data, sizeof info);
      std::array<std::uint8_t, 4> local;
      std::memcpy(local.data(), &info.ipi_addr, 4);
      details.LocalAddress = TIdSocketAddress::IPv4(local);
    } else if (part->cmsg_level == IPPROTO_IPV6 && part->cmsg_type == IPV6_PKTINFO &&
               size >= sizeof(in6_pktinfo)) {
      in6_pktinfo info{};
      std::memcpy(&info, data, sizeof info);
      details.LocalAddress = TIdSocketAddress::IPv6(
          info.ipi6_addr, IN6_IS_ADDR_LINKLOCAL(&info.ipi6_addr) ? info.ipi6_ifindex : 0);
    } else if (((part->cmsg_level == IPPROTO_IP && part->cmsg_type == IP_RECVERR) ||
                (part->cmsg_level == IPPROTO_IPV6 && part->cmsg_type == IPV6_RECVERR)) &&
               size >= sizeof(sock_extended_err)) {
      sock_extended_err error{};
      std::memcpy(&error, data, sizeof error);
      details.Errno = static_cast<int>(error.ee_errno);
      details.Origin = error.ee_origin == SO_EE_ORIGIN_ICMP || error.ee_origin == SO_EE_ORIGIN_ICMP6
                           ? TIdReportOrigin::Icmp
                           : TIdReportOrigin::Other;
      details.Type = error.ee_type;
      details.Code = error.ee_code;
      details.Info = error.ee_info;
      // The sender of the ICMP message follows the report (SO_EE_OFFENDER).
      // (The control buffer is aligned for cmsghdr, and the address follows 16 bytes in.)
      details.OffenderAddress =
          TIdSocketAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(data + sizeof error),
                                         static_cast<socklen_t>(size - sizeof error));
    }
  }
  return details;
}

long TIdSocketHandle::ReceiveMessage(TIdBytes& VBuffer, std::string& VIP, std::uint16_t& VPort,
                                     TIdIPVersion& VIPVersion, int AFlags) {
  RequireOpen();
  sockaddr_storage from{};
  iovec data{VBuffer.data(), VBuffer.size()};
  alignas(cmsghdr) std::uint8_t control[ControlRoom];
  msghdr message{};
  ssize_t received;
  do {
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_TRUNC: the result is the datagram's real length even when it did not fit.
    received = recvmsg(FHandle, &message, AFlags | MSG_TRUNC);
  } while (received < 0 && errno == EINTR);
  if (received < 0) return received;

  FLastDetails = ReadReceiveDetails(std::span<const std::uint8_t>(control, message.msg_controllen));

  FLastFrom =
      TIdSocketAddress::FromSockaddr(reinterpret_cast<const sockaddr*>(&from), message.msg_namelen);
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
  return received;
}

int TIdSocketHandle::RecvFrom(TIdBytes& VBuffer, std::string& VIP, std::uint16_t& VPort,
                              TIdIPVersion& VIPVersion) {
  const long received = ReceiveMessage(VBuffer, VIP, VPort, VIPVersion, 0);
  if (received < 0) TIdStack::RaiseLastSocketError();
  return static_cast<int>(received);
}

int TIdSocketHandle::RecvEcho(TIdBytes& VBuffer, std::string& VIP, bool& VReport) {
  std::uint16_t port = 0;
  TIdIPVersion version = Id_IPv4;
  // The error queue is read only when the wait saw something there: an answer costs one receive.
  bool reports = FErrorReady;
  for (int attempt = 0;; ++attempt) {
    if (reports) {
      const long received =
          ReceiveMessage(VBuffer, VIP, port, version, MSG_ERRQUEUE | MSG_DONTWAIT);
      VReport = received >= 0;
      if (received >= 0) return static_cast<int>(received);
      if (errno != EAGAIN) TIdStack::RaiseLastSocketError();
    }
    VReport = false;
    const long received = ReceiveMessage(VBuffer, VIP, port, version, MSG_DONTWAIT);
    if (received >= 0) return static_cast<int>(received);
    if (errno == EAGAIN) return -1;
    // The system hands the error it made of a report to the first plain receive, while the report
    // itself waits on the error queue (it may have come in after the wait): read it.
    if (attempt > 0 || errno == EINTR) TIdStack::RaiseLastSocketError();
    reports = true;
  }
}

void TIdSocketHandle::SendTo(const TIdSocketAddress& AAddress, const TIdBytes& ABuffer) {
  if (ABuffer.empty()) return;
  RequireOpen();
  ssize_t sent;
  do {
    sent = sendto(FHandle, ABuffer.data(), ABuffer.size(), 0, AAddress.Data(), AAddress.Length());
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    if (errno == EMSGSIZE) throw EIdPackageSizeTooBig();
    if (errno == EACCES || errno == EPERM)
      TIdStack::RaiseSocketErrorAs<EIdSendRefused>(Id_WSAEACCES);
    TIdStack::RaiseLastSocketError();
  }
  if (static_cast<std::size_t>(sent) != ABuffer.size()) throw EIdNotAllBytesSent();
}

void TIdSocketHandle::SendTo(const std::string& AIP, std::uint16_t APort, const TIdBytes& ABuffer,
                             TIdIPVersion AIPVersion) {
  if (ABuffer.empty()) return;
  RequireOpen();
  if (AIPVersion != Id_IPv4) TIdStack::RaiseSocketError(Id_WSAEAFNOSUPPORT);
  std::array<std::uint8_t, 4> bytes{};
  if (!TIdStack::ParseIPv4(AIP, bytes)) TIdStack::RaiseSocketError(Id_WSAEADDRNOTAVAIL);
  SendTo(TIdSocketAddress::IPv4(bytes).WithPort(APort), ABuffer);
}

std::uint16_t TIdSocketHandle::LocalPort() const {
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  if (!FHandleAllocated ||
      getsockname(FHandle, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    return 0;
  }
  if (local.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port);
  if (local.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(local).sin6_port);
  }
  return 0;
}

void TIdSocketHandle::CloseSocket() {
  std::lock_guard lock(FLock);
  if (!FHandleAllocated) return;
  FHandleAllocated = false;
  shutdown(FHandle, SHUT_WR);  // results ignored: closing never fails
  close(FHandle);
  FHandle = Id_INVALID_SOCKET;
}

TIdSocketHandle::~TIdSocketHandle() {
  CloseSocket();
  if (FDeadline >= 0) close(FDeadline);
}
