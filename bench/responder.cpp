// A delaying echo responder for the benchmark lab: answers ICMP and ICMPv6 echo requests sent to
// the addresses it is given, each after that address's delay, and ignores every other request. It
// runs in a lab host whose kernel does not answer echoes itself (net.ipv4.icmp_echo_ignore_all=1,
// net.ipv6.icmp.echo_ignore_all=1).
//
//   bench_responder ADDRESS=DELAY_MS...        (IPv4 or IPv6 addresses, in any mix)
//
// Prints "ready" once it listens. IPv4 requests are read from a raw ICMP socket, and answered
// through a raw IP socket with the request's addresses swapped. IPv6 requests are read from a raw
// ICMPv6 socket that lets only echo requests through (their destination comes with IPV6_PKTINFO),
// and answered through a raw ICMPv6 socket bound to the address that was pinged, the kernel
// writing the checksum. Each answer leaves at its request's arrival time plus the delay, timed by
// an absolute CLOCK_MONOTONIC timer (no sleep slack). Runs until killed.
#include <arpa/inet.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <queue>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "LabWire.h"

namespace {

struct TAnswer {
  std::int64_t due;
  std::uint64_t order;  // keeps requests with the same due time in arrival order
  std::vector<std::uint8_t> datagram;
  int socket;  // the socket it leaves through
  sockaddr_storage to;
  socklen_t toLength;
  bool operator>(const TAnswer& AOther) const {
    return due != AOther.due ? due > AOther.due : order > AOther.order;
  }
};

using Address6 = std::array<std::uint8_t, 16>;

// An IPv6 address answered: its delay and the socket bound to it that its answers leave through.
struct THost6 {
  std::int64_t delay;
  int socket = -1;
};

constexpr std::uint8_t Icmp6EchoRequest = 128;
constexpr std::uint8_t Icmp6EchoReply = 129;
constexpr int Hops = 64;  // the IPv4 answers' time to live, as the hop limit

int Fail(const char* AWhat) {
  std::perror(AWhat);
  return 2;
}

// A raw ICMPv6 socket that sends from AAddress and takes nothing in.
int SenderFrom(const Address6& AAddress) {
  const int s = socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6);
  if (s < 0) return -1;
  icmp6_filter none;
  ICMP6_FILTER_SETBLOCKALL(&none);
  sockaddr_in6 from{};
  from.sin6_family = AF_INET6;
  std::memcpy(&from.sin6_addr, AAddress.data(), 16);
  if (setsockopt(s, IPPROTO_ICMPV6, ICMP6_FILTER, &none, sizeof none) < 0 ||
      setsockopt(s, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &Hops, sizeof Hops) < 0 ||
      bind(s, reinterpret_cast<const sockaddr*>(&from), sizeof from) < 0) {
    close(s);
    return -1;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::uint32_t, std::int64_t> delays;  // IPv4 address (network order) -> delay in ns
  std::map<Address6, THost6> hosts6;
  for (int i = 1; i < argc; ++i) {
    const char* eq = std::strchr(argv[i], '=');
    const std::string text = eq == nullptr
                                 ? std::string()
                                 : std::string(argv[i], static_cast<std::size_t>(eq - argv[i]));
    in_addr address{};
    Address6 address6{};
    if (eq != nullptr && inet_pton(AF_INET, text.c_str(), &address) == 1) {
      delays[address.s_addr] = static_cast<std::int64_t>(std::atof(eq + 1) * 1e6);
    } else if (eq != nullptr && inet_pton(AF_INET6, text.c_str(), address6.data()) == 1) {
      hosts6[address6].delay = static_cast<std::int64_t>(std::atof(eq + 1) * 1e6);
    } else {
      std::fprintf(stderr, "usage: bench_responder ADDRESS=DELAY_MS...\n");
      return 2;
    }
  }
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);

  const int size = 4 << 20;
  const int in = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (in < 0) return Fail("bench_responder: socket (ICMP)");
  setsockopt(in, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
  const int out = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);  // header included
  if (out < 0) return Fail("bench_responder: socket (IP)");
  int in6 = -1;
  if (!hosts6.empty()) {
    in6 = socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6);
    if (in6 < 0) return Fail("bench_responder: socket (ICMPv6)");
    icmp6_filter requests;
    ICMP6_FILTER_SETBLOCKALL(&requests);
    ICMP6_FILTER_SETPASS(Icmp6EchoRequest, &requests);
    const int on = 1;
    if (setsockopt(in6, IPPROTO_ICMPV6, ICMP6_FILTER, &requests, sizeof requests) < 0 ||
        setsockopt(in6, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on) < 0) {
      return Fail("bench_responder: setsockopt (ICMPv6)");
    }
    setsockopt(in6, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
    for (auto& [address6, host] : hosts6) {
      host.socket = SenderFrom(address6);
      if (host.socket < 0) return Fail("bench_responder: socket (ICMPv6, bound to an address)");
    }
  }
  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (timer < 0) return Fail("bench_responder: timerfd_create");

  std::priority_queue<TAnswer, std::vector<TAnswer>, std::greater<>> pending;
  std::uint64_t order = 0;
  std::vector<std::uint8_t> buffer(65536);
  std::printf("ready\n");
  std::fflush(stdout);

  for (;;) {
    if (!pending.empty()) {
      itimerspec when{};
      when.it_value.tv_sec = pending.top().due / 1000000000;
      when.it_value.tv_nsec = pending.top().due % 1000000000;
      timerfd_settime(timer, TFD_TIMER_ABSTIME, &when, nullptr);
    }
    // A negative descriptor (no IPv6 addresses) is left out by poll.
    pollfd fds[3] = {{in, POLLIN, 0}, {in6, POLLIN, 0}, {timer, POLLIN, 0}};
    if (poll(fds, 3, pending.empty() ? -1 : 1000) < 0) continue;

    if (fds[0].revents & POLLIN) {
      const ssize_t n = recv(in, buffer.data(), buffer.size(), 0);
      const std::int64_t arrived = NowNs();
      if (n >= 28) {
        const std::size_t h = labwire::HeaderLength(buffer.data());
        in_addr dst{}, src{};
        std::memcpy(&src, &buffer[12], 4);
        std::memcpy(&dst, &buffer[16], 4);
        const auto delay = delays.find(dst.s_addr);
        if (static_cast<std::size_t>(n) >= h + 8 && buffer[h] == 8 && delay != delays.end() &&
            delay->second >= 0) {
          const std::size_t icmpLength = static_cast<std::size_t>(n) - h;
          // From the address that was pinged, time to live 64.
          std::vector<std::uint8_t> reply =
              labwire::Ipv4Header({.source = labwire::ToAddress(dst),
                                   .destination = labwire::ToAddress(src),
                                   .ttl = Hops},
                                  20 + icmpLength);
          reply.insert(reply.end(), buffer.begin() + static_cast<std::ptrdiff_t>(h),
                       buffer.begin() + n);
          reply[20] = 0;  // echo reply
          labwire::PutChecksum(std::span(reply).subspan(20), 2);
          TAnswer answer{arrived + delay->second, order++, std::move(reply), out, {},
                         sizeof(sockaddr_in)};
          auto& to = reinterpret_cast<sockaddr_in&>(answer.to);
          to.sin_family = AF_INET;
          to.sin_addr = src;
          pending.push(std::move(answer));
        }
      }
    }

    if (fds[1].revents & POLLIN) {
      sockaddr_in6 from{};
      alignas(cmsghdr) std::uint8_t control[CMSG_SPACE(sizeof(in6_pktinfo))];
      iovec data{buffer.data(), buffer.size()};
      msghdr message{};
      message.msg_name = &from;
      message.msg_namelen = sizeof from;
      message.msg_iov = &data;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      const ssize_t n = recvmsg(in6, &message, 0);
      const std::int64_t arrived = NowNs();
      const in6_pktinfo* destination = nullptr;
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO)
          destination = reinterpret_cast<const in6_pktinfo*>(CMSG_DATA(c));
      }
      if (n >= 8 && buffer[0] == Icmp6EchoRequest && buffer[1] == 0 && destination != nullptr) {
        Address6 pinged{};
        std::memcpy(pinged.data(), &destination->ipi6_addr, 16);
        const auto host = hosts6.find(pinged);
        if (host != hosts6.end() && host->second.delay >= 0) {
          std::vector<std::uint8_t> reply(buffer.begin(), buffer.begin() + n);
          reply[0] = Icmp6EchoReply;
          reply[2] = reply[3] = 0;  // the kernel writes the checksum
          TAnswer answer{arrived + host->second.delay, order++, std::move(reply),
                         host->second.socket,          {},      sizeof from};
          std::memcpy(&answer.to, &from, sizeof from);
          pending.push(std::move(answer));
        }
      }
    }

    while (!pending.empty() && pending.top().due <= NowNs()) {
      const TAnswer& answer = pending.top();
      if (sendto(answer.socket, answer.datagram.data(), answer.datagram.size(), 0,
                 reinterpret_cast<const sockaddr*>(&answer.to), answer.toLength) < 0) {
        std::perror("bench_responder: sendto");
      }
      pending.pop();
    }
    if (fds[2].revents & POLLIN) {
      std::uint64_t expirations = 0;
      if (read(timer, &expirations, sizeof expirations) < 0) {
        // nothing to do: the queue is checked against the clock above
      }
    }
  }
}
