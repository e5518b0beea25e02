// A small ICMP tool for the end-to-end lab, run inside the lab's namespaces:
//
//   icmp_lab sniff COUNT TIMEOUT_MS
//       prints "ready", then one line "echo-request <seq> <ttl> <length>" for each ICMP echo
//       request that reaches this host, until COUNT of them or TIMEOUT_MS have passed.
//   icmp_lab sniff-tcp TIMEOUT_MS
//       prints "ready", then one line "tcp <source> <destination> <destination port>" for each TCP
//       segment that reaches this host, until TIMEOUT_MS have passed.
//   icmp_lab send DESTINATION TYPE SEQUENCE LENGTH COUNT INTERVAL_MS
//       sends COUNT ICMP messages of TYPE (code 0, identifier 0x7777, the sequence number low byte
//       first, zero data) of LENGTH bytes to DESTINATION, one every INTERVAL_MS.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LabWire.h"

namespace {

int OpenRaw(int AProtocol) {
  const int s = socket(AF_INET, SOCK_RAW, AProtocol);
  if (s < 0) {
    std::perror("icmp_lab: socket");
    std::exit(2);
  }
  return s;
}

// Prints "ready", then hands every IPv4 datagram of the protocol that reaches this host (its header
// length known to be within it) to ASeen, until ASeen says it has had enough or ATimeoutMs have
// passed.
void Watch(int AProtocol, int ATimeoutMs,
           const std::function<bool(const std::uint8_t* ADatagram, std::size_t ALength,
                                    std::size_t AHeaderLength)>& ASeen) {
  const int s = OpenRaw(AProtocol);
  std::printf("ready\n");
  std::fflush(stdout);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  std::vector<std::uint8_t> buffer(65536);
  for (bool more = true; more;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t n = recv(s, buffer.data(), buffer.size(), 0);
    if (n < 20) continue;
    const std::size_t h = labwire::HeaderLength(buffer.data());
    if (static_cast<std::size_t>(n) < h) continue;
    more = ASeen(buffer.data(), static_cast<std::size_t>(n), h);
    std::fflush(stdout);
  }
  close(s);
}

int Sniff(int ACount, int ATimeoutMs) {
  int seen = 0;
  Watch(IPPROTO_ICMP, ATimeoutMs, [&](const std::uint8_t* d, std::size_t n, std::size_t h) {
    if (n < h + 8 || d[h] != 8) return true;
    const unsigned seq = d[h + 6] | d[h + 7] << 8;
    std::printf("echo-request %u %u %zu\n", seq, unsigned{d[8]}, n);
    return ++seen < ACount;
  });
  return 0;
}

int SniffTcp(int ATimeoutMs) {
  Watch(IPPROTO_TCP, ATimeoutMs, [](const std::uint8_t* d, std::size_t n, std::size_t h) {
    if (n < h + 4) return true;
    char from[INET_ADDRSTRLEN], to[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, d + 12, from, sizeof from);
    inet_ntop(AF_INET, d + 16, to, sizeof to);
    std::printf("tcp %s %s %u\n", from, to, unsigned{d[h + 2]} << 8 | d[h + 3]);
    return true;
  });
  return 0;
}

int Send(const char* ADestination, int AType, int ASequence, int ALength, int ACount,
         int AIntervalMs) {
  const int s = OpenRaw(IPPROTO_ICMP);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  if (inet_pton(AF_INET, ADestination, &to.sin_addr) != 1) return 2;
  std::vector<std::uint8_t> message(static_cast<std::size_t>(ALength < 8 ? 8 : ALength), 0);
  message[0] = static_cast<std::uint8_t>(AType);
  message[4] = 0x77;
  message[5] = 0x77;
  message[6] = static_cast<std::uint8_t>(ASequence);
  message[7] = static_cast<std::uint8_t>(ASequence >> 8);
  labwire::PutChecksum(message, 2);
  for (int i = 0; i < ACount; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(AIntervalMs));
    if (sendto(s, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) <
        0) {
      std::perror("icmp_lab: sendto");
    }
  }
  close(s);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "sniff" && argc == 4) return Sniff(std::atoi(argv[2]), std::atoi(argv[3]));
  if (command == "sniff-tcp" && argc == 3) return SniffTcp(std::atoi(argv[2]));
  if (command == "send" && argc == 8) {
    return Send(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                std::atoi(argv[6]), std::atoi(argv[7]));
  }
  std::fprintf(stderr,
               "usage: icmp_lab sniff COUNT TIMEOUT_MS\n"
               "       icmp_lab sniff-tcp TIMEOUT_MS\n"
               "       icmp_lab send DESTINATION TYPE SEQUENCE LENGTH COUNT INTERVAL_MS\n");
  return 2;
}
