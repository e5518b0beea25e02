// The socket helper and the privileges the program gives up: the helper grants raw ICMP sockets
// and nothing else, survives whatever the other side sends, and ends with it; a process that has
// given up its privileges and installed the socket filter can neither open other raw sockets nor
// write its own IP headers on the ICMP sockets it is given.
//
// Opening raw sockets needs CAP_NET_RAW: without it (an ordinary user) these tests are skipped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_ether.h>
#include <linux/io_uring.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "IdComponent.h"
#include "IdException.h"
#include "IdPrivileges.h"
#include "IdSocketHandle.h"
#include "IdSocketHelper.h"

namespace {

// A line of /proc/<pid>/status, such as "CapEff", as its value.
std::string StatusField(pid_t APid, const std::string& AName) {
  std::ifstream status("/proc/" + std::to_string(APid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(AName + ":", 0) == 0) {
      const std::size_t start = line.find_first_not_of(" \t", AName.size() + 1);
      return line.substr(start);
    }
  }
  return {};
}

int SocketOption(int ASocket, int AName) {
  int value = -1;
  socklen_t length = sizeof value;
  getsockopt(ASocket, SOL_SOCKET, AName, &value, &length);
  return value;
}

int OpenDescriptors() {
  int count = 0;
  for (int fd = 0; fd < 1024; ++fd)
    count += fcntl(fd, F_GETFD) >= 0;
  return count;
}

// One answer from the helper: its error and the descriptor that came with it (-1: none).
struct TAnswer {
  ssize_t Length = -1;
  int Error = -1;
  int Socket = -1;
};

TAnswer ReadAnswer(int AChannel, int AWaitMs = 2000) {
  pollfd ready{AChannel, POLLIN, 0};
  TAnswer result;
  if (poll(&ready, 1, AWaitMs) != 1) return result;
  TIdSocketAnswer answer;
  result.Length = ReceiveSocketAnswer(AChannel, answer, result.Socket);
  result.Error = answer.Error;
  return result;
}

class SocketHelper : public testing::Test {
 protected:
  void SetUp() override {
    if (!HoldsRawSocketRight()) GTEST_SKIP() << "needs CAP_NET_RAW to open raw sockets";
    FChannel = StartSocketHelper(FHelper);
  }
  void TearDown() override {
    UseSocketHelper(-1);
    if (FChannel >= 0) close(FChannel);
    if (FHelper > 0) waitpid(FHelper, nullptr, 0);
  }
  // Whether the helper has ended within AWaitMs, and with exit status 0.
  bool HelperEnded(int AWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AWaitMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(FHelper, &status, WNOHANG) == FHelper) {
        FHelper = 0;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // A good request, answered with a raw ICMP socket: the helper is alive and serving.
  void ExpectServing() {
    UseSocketHelper(FChannel);
    const int socket = RequestRawSocket(AF_INET, IPPROTO_ICMP);
    EXPECT_GE(socket, 0) << std::strerror(errno);
    if (socket >= 0) close(socket);
  }

  pid_t FHelper = 0;
  int FChannel = -1;
};

TEST_F(SocketHelper, GrantsRawIcmpSocketsOfBothFamiliesAndKeepsOnlyThatRight) {
  UseSocketHelper(FChannel);
  struct Case {
    int family, protocol;
  };
  for (const Case c : {Case{AF_INET, IPPROTO_ICMP}, Case{AF_INET6, IPPROTO_ICMPV6}}) {
    const int socket = RequestRawSocket(c.family, c.protocol);
    ASSERT_GE(socket, 0) << std::strerror(errno);
    EXPECT_EQ(SocketOption(socket, SO_DOMAIN), c.family);
    EXPECT_EQ(SocketOption(socket, SO_TYPE), SOCK_RAW);
    EXPECT_EQ(SocketOption(socket, SO_PROTOCOL), c.protocol);
    EXPECT_NE(fcntl(socket, F_GETFD) & FD_CLOEXEC, 0);
    close(socket);
  }
  // The helper holds CAP_NET_RAW (bit 13) and nothing else, and can never gain more.
  EXPECT_EQ(StatusField(FHelper, "CapPrm"), "0000000000002000");
  EXPECT_EQ(StatusField(FHelper, "CapEff"), "0000000000002000");
  EXPECT_EQ(StatusField(FHelper, "CapInh"), "0000000000000000");
  EXPECT_EQ(StatusField(FHelper, "CapAmb"), "0000000000000000");
  EXPECT_EQ(StatusField(FHelper, "NoNewPrivs"), "1");
}

// Through the stack: the endpoint's socket object asks the helper, and a refusal is a refused
// socket (10013).
TEST_F(SocketHelper, TheStackAsksTheHelperForRawSockets) {
  TIdComponent stack;
  UseSocketHelper(FChannel);
  TIdSocketHandle binding;
  binding.AllocateSocket(SOCK_RAW, IPPROTO_ICMP);
  EXPECT_EQ(SocketOption(binding.Handle(), SO_PROTOCOL), IPPROTO_ICMP);
  try {
    binding.AllocateSocket(SOCK_RAW, IPPROTO_TCP);
    ADD_FAILURE() << "the helper opened a raw TCP socket";
  } catch (const EIdSocketRefused& e) {
    EXPECT_EQ(e.LastError(), 10013);
    EXPECT_EQ(e.Message(), "Socket Error # 10013\r\nAccess denied.");
  }
}

TEST_F(SocketHelper, RefusesEveryOtherRequestAndGoesOn) {
  const auto request = [](int AFamily, int AProtocol) {
    TIdSocketRequest r;
    r.Family = static_cast<std::uint8_t>(AFamily);
    r.Protocol = static_cast<std::uint8_t>(AProtocol);
    std::vector<std::uint8_t> bytes(sizeof r);
    std::memcpy(bytes.data(), &r, sizeof r);
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases = {
      {"raw TCP", request(AF_INET, IPPROTO_TCP)},
      {"raw IP (any protocol)", request(AF_INET, IPPROTO_RAW)},
      {"raw UDP over IPv6", request(AF_INET6, IPPROTO_UDP)},
      {"ICMP over IPv6", request(AF_INET6, IPPROTO_ICMP)},
      {"packet socket", request(AF_PACKET, 0)},
      {"netlink", request(AF_NETLINK, 0)},
      {"empty", {}},
      {"short", std::vector<std::uint8_t>(7, 0)},
      {"long",
       [&] {
         auto bytes = request(AF_INET, IPPROTO_ICMP);
         bytes.push_back(0);
         return bytes;
       }()},
      {"oversized", std::vector<std::uint8_t>(65536, 0xFF)},
  };
  auto badMagic = request(AF_INET, IPPROTO_ICMP);
  badMagic[0] = 'X';
  cases.push_back({"wrong magic", badMagic});
  auto reserved = request(AF_INET, IPPROTO_ICMP);
  reserved[7] = 1;
  cases.push_back({"reserved bytes set", reserved});

  for (const Case& c : cases) {
    ASSERT_EQ(send(FChannel, c.bytes.data(), c.bytes.size(), 0),
              static_cast<ssize_t>(c.bytes.size()))
        << c.what;
    const TAnswer answer = ReadAnswer(FChannel);
    EXPECT_EQ(answer.Length, static_cast<ssize_t>(sizeof(TIdSocketAnswer))) << c.what;
    EXPECT_EQ(answer.Error, EPERM) << c.what;
    EXPECT_EQ(answer.Socket, -1) << c.what;
    if (answer.Socket >= 0) close(answer.Socket);
  }

  // A good request with a descriptor attached: whatever is attached never reaches the helper, and
  // the request is refused.
  {
    const auto bytes = request(AF_INET, IPPROTO_ICMP);
    int attached = dup(0);
    iovec data{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* part = CMSG_FIRSTHDR(&message);
    part->cmsg_level = SOL_SOCKET;
    part->cmsg_type = SCM_RIGHTS;
    part->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(part), &attached, sizeof(int));
    ASSERT_EQ(sendmsg(FChannel, &message, 0), static_cast<ssize_t>(bytes.size()));
    close(attached);
    const TAnswer answer = ReadAnswer(FChannel);
    EXPECT_EQ(answer.Error, EPERM) << "a request with a descriptor attached";
    EXPECT_EQ(answer.Socket, -1);
  }
  ExpectServing();
}

// A flood of requests whose answers are never read: the helper neither blocks on the full channel
// nor piles up sockets, and serves again once the answers are read.
TEST_F(SocketHelper, SurvivesAFloodOfRequestsThatAreNeverRead) {
  const int before = OpenDescriptors();
  TIdSocketRequest good;
  good.Family = AF_INET;
  good.Protocol = IPPROTO_ICMP;
  int sent = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (sent < 20000 && std::chrono::steady_clock::now() < end) {
    if (send(FChannel, &good, sizeof good, MSG_DONTWAIT) == sizeof good) {
      ++sent;
    } else if (errno == EAGAIN) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      FAIL() << std::strerror(errno);
    }
  }
  EXPECT_GT(sent, 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_NE(waitpid(FHelper, nullptr, WNOHANG), FHelper) << "the helper ended";
  // The helper holds no more than its channel and the standard descriptors.
  int held = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    held += access(("/proc/" + std::to_string(FHelper) + "/fd/" + std::to_string(fd)).c_str(),
                   F_OK) == 0;
  }
  EXPECT_LE(held, 4);
  // What the channel still holds is read and dropped by the next request.
  ExpectServing();
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(SocketHelper, EndsWhenTheOtherSideCloses) {
  ExpectServing();
  close(FChannel);
  FChannel = -1;
  EXPECT_TRUE(HelperEnded(2000));
}

// In a child process: gives up every privilege, installs the socket filter, and runs ACheck,
// whose failures come back as the child's exit status (the number of the check that failed).
int InChildWithoutPrivileges(const std::function<int()>& ACheck) {
  const pid_t child = fork();
  if (child == 0) {
    try {
      DropAllPrivileges();
      InstallSocketFilter();
    } catch (const EIdException&) {
      _exit(100);
    }
    _exit(ACheck());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST_F(SocketHelper, AProcessWithoutPrivilegesCannotWriteItsOwnHeaders) {
  UseSocketHelper(FChannel);
  const int result = InChildWithoutPrivileges([] {
    if (StatusField(getpid(), "CapPrm") != "0000000000000000") return 1;
    if (StatusField(getpid(), "CapEff") != "0000000000000000") return 2;
    if (StatusField(getpid(), "NoNewPrivs") != "1") return 3;
    // No raw socket of its own, of any kind.
    if (socket(AF_INET, SOCK_RAW, IPPROTO_TCP) >= 0 || errno != EPERM) return 4;
    if (socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL)) >= 0 || errno != EPERM) return 5;
    if (socket(AF_INET, SOCK_RAW, IPPROTO_ICMP) >= 0 || errno != EPERM) return 6;
    // The helper's ICMP sockets stay ICMP sockets: no header of its own, in either family.
    const int v4 = RequestRawSocket(AF_INET, IPPROTO_ICMP);
    const int v6 = RequestRawSocket(AF_INET6, IPPROTO_ICMPV6);
    if (v4 < 0 || v6 < 0) return 7;
    const int on = 1;
    if (setsockopt(v4, IPPROTO_IP, IP_HDRINCL, &on, sizeof on) == 0 || errno != EPERM) return 8;
    // The level as the kernel reads it: only the low 32 bits of the argument count.
    if (syscall(SYS_setsockopt, v4, 0x100000000L | IPPROTO_IP, IP_HDRINCL, &on, sizeof on) == 0)
      return 9;
    if (setsockopt(v6, IPPROTO_IPV6, IPV6_HDRINCL, &on, sizeof on) == 0 || errno != EPERM)
      return 10;
    int hdrincl = 1;
    socklen_t length = sizeof hdrincl;
    if (getsockopt(v4, IPPROTO_IP, IP_HDRINCL, &hdrincl, &length) != 0 || hdrincl != 0) return 11;
    // Everything a ping needs still works.
    const int ttl = 128;
    if (setsockopt(v4, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) return 12;
    // No way around the filter through io_uring.
    io_uring_params params{};
    if (syscall(SYS_io_uring_setup, 4, &params) >= 0 || errno != ENOSYS) return 13;
    return 0;
  });
  EXPECT_EQ(result, 0) << "the check that failed";
}

}  // namespace
