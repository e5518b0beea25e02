// A delaying echo responder for the benchmark lab: answers ICMP echo requests sent to the
// addresses it is given, each after that address's delay, and ignores every other request. It runs
// in a lab host whose kernel does not answer echoes itself (net.ipv4.icmp_echo_ignore_all=1).
//
//   bench_responder ADDRESS=DELAY_MS...
//
// Prints "ready" once it listens. Requests are read from a raw ICMP socket; answers go out through
// a raw IP socket with the request's addresses swapped, at the request's arrival time plus the
// delay, timed by an absolute CLOCK_MONOTONIC timer (no sleep slack). Runs until killed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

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
  in_addr to;
  bool operator>(const TAnswer& AOther) const {
    return due != AOther.due ? due > AOther.due : order > AOther.order;
  }
};

int Fail(const char* AWhat) {
  std::perror(AWhat);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::uint32_t, std::int64_t> delays;  // address (network order) -> delay in ns
  for (int i = 1; i < argc; ++i) {
    const char* eq = std::strchr(argv[i], '=');
    in_addr address{};
    if (eq == nullptr ||
        inet_pton(AF_INET, std::string(argv[i], static_cast<std::size_t>(eq - argv[i])).c_str(),
                  &address) != 1) {
      std::fprintf(stderr, "usage: bench_responder ADDRESS=DELAY_MS...\n");
      return 2;
    }
    delays[address.s_addr] = static_cast<std::int64_t>(std::atof(eq + 1) * 1e6);
  }
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);

  const int in = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (in < 0) return Fail("bench_responder: socket (ICMP)");
  const int size = 4 << 20;
  setsockopt(in, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
  const int out = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);  // header included
  if (out < 0) return Fail("bench_responder: socket (IP)");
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
    pollfd fds[2] = {{in, POLLIN, 0}, {timer, POLLIN, 0}};
    if (poll(fds, 2, pending.empty() ? -1 : 1000) < 0) continue;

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
          std::vector<std::uint8_t> reply = labwire::Ipv4Header(
              {.source = labwire::ToAddress(dst), .destination = labwire::ToAddress(src)},
              20 + icmpLength);
          reply.insert(reply.end(), buffer.begin() + static_cast<std::ptrdiff_t>(h),
                       buffer.begin() + n);
          reply[20] = 0;  // echo reply
          labwire::PutChecksum(std::span(reply).subspan(20), 2);
          pending.push({arrived + delay->second, order++, std::move(reply), src});
        }
      }
    }

    while (!pending.empty() && pending.top().due <= NowNs()) {
      const TAnswer& answer = pending.top();
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_addr = answer.to;
      if (sendto(out, answer.datagram.data(), answer.datagram.size(), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        std::perror("bench_responder: sendto");
      }
      pending.pop();
    }
    if (fds[1].revents & POLLIN) {
      std::uint64_t expirations = 0;
      if (read(timer, &expirations, sizeof expirations) < 0) {
        // nothing to do: the queue is checked against the clock above
      }
    }
  }
}
