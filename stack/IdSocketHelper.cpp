#include "IdSocketHelper.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "IdException.h"
#include "IdPrivileges.h"

namespace {

bool Granted(const TIdSocketRequest& ARequest) {
  return (ARequest.Family == AF_INET && ARequest.Protocol == IPPROTO_ICMP) ||
         (ARequest.Family == AF_INET6 && ARequest.Protocol == IPPROTO_ICMPV6);
}

// Whether the other end of AChannel has been closed (rather than an empty message having come).
bool OtherEndClosed(int AChannel) {
  pollfd channel{AChannel, POLLIN, 0};
  return poll(&channel, 1, 0) > 0 && (channel.revents & (POLLHUP | POLLERR)) != 0;
}

// Sends the answer without waiting: a side that does not read its answers loses them. False when
// the other end is gone.
bool Answer(int AChannel, int AError, int ASocket) {
  TIdSocketAnswer answer;
  answer.Error = AError;
  iovec data{&answer, sizeof answer};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (ASocket >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* part = CMSG_FIRSTHDR(&message);
    part->cmsg_level = SOL_SOCKET;
    part->cmsg_type = SCM_RIGHTS;
    part->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(part), &ASocket, sizeof(int));
  }
  for (;;) {
    if (sendmsg(AChannel, &message, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return true;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == ENOBUFS;  // the answer is dropped; the helper goes on
  }
}

std::atomic<int> GHelperChannel{-1};
std::mutex GRequestLock;  // one request on the channel at a time

// Answers left over from a request that was given up: read and dropped, with their sockets.
void DropStaleAnswers(int AChannel) {
  TIdSocketAnswer answer;
  for (int stale = -1; ReceiveSocketAnswer(AChannel, answer, stale) > 0;) {
    if (stale >= 0) close(stale);
  }
}

}  // namespace

void ServeSocketRequests(int AChannel) {
  for (;;) {
    TIdSocketRequest request;
    iovec data{&request, sizeof request};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    // No room for control messages: descriptors sent along with a request are never installed
    // here (the system drops them and flags the message MSG_CTRUNC).
    const ssize_t received = recvmsg(AChannel, &message, MSG_TRUNC);
    if (received < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (received == 0 && OtherEndClosed(AChannel)) return;

    int error = 0;
    int socket = -1;
    if (received != sizeof request || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 ||
        request.Magic != SocketHelperMagic || request.Reserved[0] != 0 ||
        request.Reserved[1] != 0 || !Granted(request)) {
      error = EPERM;
    } else {
      socket = ::socket(request.Family, SOCK_RAW | SOCK_CLOEXEC, request.Protocol);
      if (socket < 0) error = errno;
    }
    const bool delivered = Answer(AChannel, error, socket);
    if (socket >= 0) close(socket);  // the other side holds it now, or it is lost with the answer
    if (!delivered) return;
  }
}

ssize_t ReceiveSocketAnswer(int AChannel, TIdSocketAnswer& VAnswer, int& VSocket) {
  VSocket = -1;
  iovec data{&VAnswer, sizeof VAnswer};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t received;
  do {
    received = recvmsg(AChannel, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  } while (received < 0 && errno == EINTR);
  if (received < 0) return received;
  for (cmsghdr* part = CMSG_FIRSTHDR(&message); part; part = CMSG_NXTHDR(&message, part)) {
    if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int descriptor;
      std::memcpy(&descriptor, CMSG_DATA(part) + i * sizeof(int), sizeof descriptor);
      if (VSocket < 0) {
        VSocket = descriptor;
      } else {
        close(descriptor);  // one answer brings one socket
      }
    }
  }
  return received;
}

int StartSocketHelper(pid_t& VHelper) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    throw EIdException(std::string("Cannot make the socket helper's channel: ") +
                       std::strerror(errno));
  }
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    const int error = errno;
    close(pair[0]);
    close(pair[1]);
    throw EIdException(std::string("Cannot start the socket helper: ") + std::strerror(error));
  }
  if (child == 0) {
    // The helper ends with the program, even when its end of the channel lives on elsewhere.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);
    const int channel = pair[1];
    close(pair[0]);
    // Nothing of the program but the channel: every other descriptor above the standard ones.
    if (channel > 3) close_range(3, channel - 1, 0);
    close_range(channel + 1, ~0U, 0);
    try {
      KeepOnlyRawSocketRight();
    } catch (const EIdException&) {
      _exit(1);
    }
    ServeSocketRequests(channel);
    _exit(0);
  }
  close(pair[1]);
  VHelper = child;
  return pair[0];
}

void UseSocketHelper(int AChannel) {
  GHelperChannel = AChannel;
}

bool SocketHelperInUse() {
  return GHelperChannel >= 0;
}

int RequestRawSocket(int AFamily, int AProtocol) {
  const std::lock_guard lock(GRequestLock);
  const int channel = GHelperChannel;
  const auto unreachable = [] {
    errno = EACCES;
    return -1;
  };
  if (channel < 0) return unreachable();
  DropStaleAnswers(channel);

  TIdSocketRequest request;
  request.Family = static_cast<std::uint8_t>(AFamily);
  request.Protocol = static_cast<std::uint8_t>(AProtocol);
  ssize_t sent;
  do {
    sent = send(channel, &request, sizeof request, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(sizeof request)) return unreachable();

  pollfd ready{channel, POLLIN, 0};
  int waited;
  do {
    waited = poll(&ready, 1, 1000);
  } while (waited < 0 && errno == EINTR);
  if (waited <= 0 || (ready.revents & POLLIN) == 0) return unreachable();

  TIdSocketAnswer answer;
  int socket = -1;
  const ssize_t received = ReceiveSocketAnswer(channel, answer, socket);
  if (received != static_cast<ssize_t>(sizeof answer) || answer.Magic != SocketHelperMagic) {
    if (socket >= 0) close(socket);
    return unreachable();
  }
  if (answer.Error != 0 || socket < 0) {
    if (socket >= 0) close(socket);
    errno = answer.Error != 0 ? answer.Error : EACCES;
    return -1;
  }
  return socket;
}
