// The echo client against the real kernel, inside the namespace lab of lab/run.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ClientProbe.h"
#include "IdException.h"
#include "IdIcmpClient.h"
#include "IdStack.h"
#include "LabCommand.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point AStart) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - AStart).count();
}

// A client set up as the window sets it up, counting its reply events.
class E2E : public testing::Test {
 protected:
  void SetUp() override {
    if (!InLab()) GTEST_SKIP() << "needs the namespace lab: run through lab/run --tool ICMP_LAB";
    FClient.SetPacketSize(32);
    FClient.SetReceiveTimeout(1000);
    FClient.SetOnReply([this](TComponent&, const TReplyStatus&) { ++FReplies; });
  }

  // Pings AHost and returns the socket error it raised, or nullopt when the ping succeeded.
  std::optional<EIdSocketError> PingFails(const std::string& AHost) {
    FClient.SetHost(AHost);
    try {
      FClient.Ping();
    } catch (const EIdSocketError& e) {
      return e;
    }
    return std::nullopt;
  }

  const TReplyStatus& R() const { return FClient.ReplyStatus(); }

  ClientProbe FClient;
  int FReplies = 0;
};

TEST_F(E2E, EchoFromHostsAddressesAndNames) {
  struct Case {
    const char* host;
    const char* from;
    std::uint8_t ttl;  // 0: our own request may come first (local addresses), TTL 128 or 64
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1", 0},      {"LocalHost", "127.0.0.1", 0},
      {"192.168.7.1", "192.168.7.1", 64}, {"router.lab", "192.168.7.1", 64},
      {" 10.7.1.2 ", "10.7.1.2", 63},     {"far.lab", "10.7.1.2", 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    const std::uint16_t sequence = FClient.Sequence();
    const auto start = Clock::now();
    FClient.SetHost(c.host);
    ASSERT_NO_THROW(FClient.Ping());
    EXPECT_LT(MsSince(start), 500);
    EXPECT_EQ(R().ReplyStatusType(), rsEcho);
    EXPECT_EQ(R().Msg(), "Echo");
    EXPECT_EQ(R().FromIpAddress(), c.from);
    EXPECT_EQ(R().BytesReceived(), 32);
    EXPECT_EQ(R().SequenceId(), sequence);
    EXPECT_LT(R().MsRoundTripTime(), 100u);
    if (c.ttl != 0) {
      EXPECT_EQ(R().MsgType(), 0);
      EXPECT_EQ(R().TimeToLive(), c.ttl);
    }
    EXPECT_EQ(FClient.Sequence(), static_cast<std::uint16_t>(sequence + 1));
    EXPECT_FALSE(FClient.SocketOpen()) << "closed after the ping";
  }
  EXPECT_EQ(FReplies, 6);
}

TEST_F(E2E, UnknownNameFailsBeforeAnySocketIsOpened) {
  const std::uint16_t sequence = FClient.Sequence();
  const auto error = PingFails("no-such-host.lab");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->LastError(), 11001);
  EXPECT_EQ(error->Message(), "Socket Error # 11001\r\nHost not found.");
  EXPECT_FALSE(FClient.SocketOpen());
  EXPECT_EQ(FReplies, 0);
  EXPECT_EQ(FClient.Sequence(), sequence);
}

TEST_F(E2E, SilentHostTimesOut) {
  struct Case {
    std::int32_t timeout;
    long long atLeast, atMost;  // milliseconds
  };
  for (const Case& c : {Case{1000, 1000, 1150}, Case{0, 0, 100}, Case{300, 300, 450}}) {
    SCOPED_TRACE(c.timeout);
    FClient.SetReceiveTimeout(c.timeout);
    FClient.Record().SetMsgCode(5);
    const std::uint16_t sequence = FClient.Sequence();
    const auto start = Clock::now();
    FClient.SetHost("10.12.0.5");
    ASSERT_NO_THROW(FClient.Ping());
    const long long took = MsSince(start);
    EXPECT_GE(took, c.atLeast - 1) << "the wait counts whole milliseconds";
    EXPECT_LE(took, c.atMost);
    EXPECT_EQ(R().ReplyStatusType(), rsTimeOut);
    EXPECT_GE(R().MsRoundTripTime(), static_cast<std::uint32_t>(c.timeout));
    EXPECT_LE(R().MsRoundTripTime(), static_cast<std::uint32_t>(c.atMost));
    EXPECT_EQ(R().FromIpAddress(), "0.0.0.0");
    EXPECT_EQ(R().ToIpAddress(), "0.0.0.0");
    EXPECT_EQ(R().BytesReceived(), 0);
    EXPECT_EQ(R().TimeToLive(), 0);
    EXPECT_EQ(R().MsgType(), 0);
    EXPECT_EQ(R().MsgCode(), 5);
    EXPECT_EQ(R().SequenceId(), sequence);
  }
}

// The round trip ends when the system received the answer, not when the client picked it up.
TEST_F(E2E, RoundTripEndsWhenTheAnswerArrives) {
  // The system switches time stamps on a moment after the first socket (the stack's) asked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  FClient.SetHost("127.0.0.1");
  FClient.BuildEchoRequest(u"");
  FClient.Send(FClient.Request());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the answer waits in the socket
  ASSERT_NE(FClient.Receive(1000).ReplyStatusType(), rsTimeOut);
  EXPECT_LT(R().MsRoundTripTime(), 100u);
}

// With no limit, the first datagram ends the wait: here a foreign one, so a timeout record.
TEST_F(E2E, NoLimitWaitsForTheFirstDatagram) {
  FClient.SetReceiveTimeout(-1);
  // Two foreign echo replies 300 ms apart: at least the second comes during the wait.
  LabCommand sender("PINGTOOL_LAB_ROUTER", "send 192.168.7.100 0 4242 64 2 300");
  const auto start = Clock::now();
  FClient.SetHost("10.12.0.5");
  ASSERT_NO_THROW(FClient.Ping());
  EXPECT_LT(MsSince(start), 1000);
  EXPECT_EQ(R().ReplyStatusType(), rsTimeOut);
  EXPECT_EQ(R().Msg(), "Timeout");
}

TEST_F(E2E, RouterReportsAreDecoded) {
  struct Case {
    const char* host;
    TReplyStatusTypes kind;
    std::uint8_t type, code;
    const char* msg;
    const char* from;
  };
  const Case cases[] = {
      {"10.10.0.5", rsErrorUnreachable, 3, 1, "host unreachable;", "192.168.7.1"},
      {"10.11.0.5", rsErrorUnreachable, 3, 13, "Communication Administratively Prohibited",
       "192.168.7.1"},
      // The request bounces between router and far until its TTL of 128 runs out at far.
      {"10.66.0.5", rsErrorTTLExceeded, 11, 0, "time to live exceeded in transit", "10.7.1.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    FClient.SetHost(c.host);
    ASSERT_NO_THROW(FClient.Ping());
    EXPECT_EQ(R().ReplyStatusType(), c.kind);
    EXPECT_EQ(R().MsgType(), c.type);
    EXPECT_EQ(R().MsgCode(), c.code);
    EXPECT_EQ(R().Msg(), c.msg);
    EXPECT_EQ(R().FromIpAddress(), c.from);
    EXPECT_EQ(R().BytesReceived(), 64) << "92-byte report: the kernel quotes our whole request";
    EXPECT_LT(R().MsRoundTripTime(), 200u);
  }
}

// Foreign ICMP during the wait is skipped: other programs' echo replies every 100 ms, one of them
// longer than the receive buffer, and the wait still lasts its full second.
TEST_F(E2E, ForeignDatagramsDoNotShortenTheWait) {
  LabCommand replies("PINGTOOL_LAB_ROUTER", "send 192.168.7.100 0 777 64 12 100");
  LabCommand longOne("PINGTOOL_LAB_ROUTER", "send 192.168.7.100 0 778 1000 3 300");
  const auto start = Clock::now();
  FClient.SetHost("10.12.0.5");
  ASSERT_NO_THROW(FClient.Ping());
  const long long took = MsSince(start);
  EXPECT_GE(took, 1000 - 1) << "the wait counts whole milliseconds";
  EXPECT_LE(took, 1150);
  EXPECT_EQ(R().ReplyStatusType(), rsTimeOut);
  EXPECT_EQ(R().Msg(), "Timeout");
  EXPECT_EQ(FReplies, 1);
}

// Three programs ping in step, each from sequence number 3489: one a silent host, one a host behind
// an unreachable route 150 ms later, one the router 300 ms later. On raw sockets the silent host's
// program sees the others' report and reply within its wait, with its own sequence number; each
// program takes only what carries its own identifier.
TEST_F(E2E, ProgramsPingingInStepTakeOnlyTheirOwnReplies) {
  struct Program {
    const char* host;
    int offsetMs;
    TReplyStatusTypes kind;  // of every outcome
    const char* from;
  };
  const Program programs[] = {{"10.12.0.5", 0, rsTimeOut, "0.0.0.0"},
                              {"10.10.0.5", 150, rsErrorUnreachable, "192.168.7.1"},
                              {"192.168.7.1", 300, rsEcho, "192.168.7.1"}};
  constexpr int Pings = 3;
  const auto start = Clock::now() + std::chrono::milliseconds(200);
  std::vector<pid_t> children;
  for (const Program& p : programs) {
    const pid_t child = fork();
    if (child == 0) {
      ClientProbe client;
      client.SetPacketSize(32);
      client.SetReceiveTimeout(1000);
      client.SetHost(p.host);
      int wrong = 0;
      for (int i = 0; i < Pings; ++i) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(p.offsetMs + i * 1100));
        client.Ping();
        const TReplyStatus& r = client.ReplyStatus();
        if (r.ReplyStatusType() != p.kind || r.FromIpAddress() != p.from ||
            r.SequenceId() != 3489 + i || client.RawRefused()) {
          std::fprintf(stderr, "%s: kind %d from %s sequence %d\n", p.host,
                       int{r.ReplyStatusType()}, r.FromIpAddress().c_str(), int{r.SequenceId()});
          ++wrong;
        }
      }
      std::fflush(stderr);
      _exit(wrong);
    }
    children.push_back(child);
  }
  for (std::size_t i = 0; i < children.size(); ++i) {
    int status = 0;
    ASSERT_EQ(waitpid(children[i], &status, 0), children[i]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << programs[i].host << ": " << WEXITSTATUS(status) << " wrong outcomes";
  }
}

TEST_F(E2E, SequenceNumbersAdvanceAndWrap) {
  struct Step {
    std::uint16_t sequenceId;  // given to Ping
    std::uint16_t sent;
  };
  FClient.SetHost("192.168.7.1");
  for (const Step& s : {Step{7, 7}, Step{0, 8}, Step{65535, 65535}, Step{0, 0}, Step{0, 1}}) {
    FClient.Ping(u"", s.sequenceId);
    EXPECT_EQ(R().SequenceId(), s.sent);
    EXPECT_EQ(R().ReplyStatusType(), rsEcho);
  }
}

// Every ping opens a new socket and sets its time-to-live again: the router sees 128 each time.
TEST_F(E2E, EveryRequestLeavesWithTtl128) {
  LabCommand sniffer("PINGTOOL_LAB_ROUTER", "sniff 3 5000");
  ASSERT_EQ(sniffer.ReadLine(), "ready");
  FClient.SetHost("192.168.7.1");
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i) {
    const std::uint16_t sequence = FClient.Sequence();
    FClient.Ping();
    EXPECT_FALSE(FClient.SocketOpen()) << "closed after every ping";
    expected.push_back("echo-request " + std::to_string(sequence) + " 128 64");
  }
  for (const std::string& line : expected)
    EXPECT_EQ(sniffer.ReadLine(), line);
}

int SocketTtl(int AHandle) {
  int ttl = 0;
  socklen_t length = sizeof ttl;
  getsockopt(AHandle, IPPROTO_IP, IP_TTL, &ttl, &length);
  return ttl;
}

TEST_F(E2E, BindingOpensOnDemandWithTtl128) {
  EXPECT_FALSE(FClient.SocketOpen());
  TIdSocketHandle& binding = FClient.Binding();
  const int handle = binding.Handle();
  EXPECT_EQ(&FClient.Binding(), &binding);
  EXPECT_EQ(FClient.Binding().Handle(), handle) << "an open socket is used as it is";
  EXPECT_EQ(binding.SocketType(), SOCK_RAW);
  EXPECT_EQ(SocketTtl(handle), 128);
  binding.CloseSocket();
  EXPECT_FALSE(FClient.SocketOpen());
  EXPECT_EQ(SocketTtl(FClient.Binding().Handle()), 128) << "set again on the new socket";
}

// A ping that fails after its socket was opened leaves by exception: no reply event, the sequence
// number stays, and the socket stays open for the next ping, which uses it as it is.
TEST_F(E2E, FailuresLeaveTheSocketOpenForTheNextPing) {
  FClient.SetHost("192.168.7.1");
  const std::uint16_t sequence = FClient.Sequence();

  FClient.SetPacketSize(70000);  // no IPv4 datagram is that long
  EXPECT_THROW(FClient.Ping(), EIdPackageSizeTooBig);
  EXPECT_TRUE(FClient.SocketOpen());
  EXPECT_EQ(FReplies, 0);
  EXPECT_EQ(FClient.Sequence(), sequence);

  // A datagram of a type we cannot decode reaches the socket, which is still open.
  FClient.SetPacketSize(32);
  FClient.SetHost("10.12.0.5");
  {
    LabCommand advert("PINGTOOL_LAB_ROUTER", "send 192.168.7.100 9 0 16 1 0");
    try {
      FClient.Ping();
      ADD_FAILURE() << "the router advertisement was not refused";
    } catch (const EIdIcmpException& e) {
      EXPECT_EQ(e.Message(), "Non-echo type response received");
    }
  }
  EXPECT_EQ(R().ReplyStatusType(), rsError);
  EXPECT_TRUE(FClient.SocketOpen());
  EXPECT_EQ(FReplies, 0);
  EXPECT_EQ(FClient.Sequence(), sequence);

  // The next ping goes out on that socket without setting its time-to-live again.
  const int ttl = 5;
  ASSERT_EQ(setsockopt(FClient.Binding().Handle(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl), 0);
  LabCommand sniffer("PINGTOOL_LAB_ROUTER", "sniff 1 3000");
  ASSERT_EQ(sniffer.ReadLine(), "ready");
  FClient.SetHost("192.168.7.1");
  FClient.Ping();
  EXPECT_EQ(sniffer.ReadLine(), "echo-request " + std::to_string(sequence) + " 5 64");
  EXPECT_EQ(FReplies, 1);
  EXPECT_FALSE(FClient.SocketOpen());
}

// Drops CAP_NET_RAW from this process's capability sets.
void DropNetRaw() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) std::exit(3);
  for (auto& d : data) {
    d.effective &= ~(1u << CAP_NET_RAW);
    d.permitted &= ~(1u << CAP_NET_RAW);
  }
  if (syscall(SYS_capset, &header, data) != 0) std::exit(3);
}

// Lookups that can be stopped run on a thread of their own, with the same outcomes.
TEST_F(E2E, LookupsOnAThreadOfTheirOwn) {
  std::stop_source stop;
  FClient.SetStopToken(stop.get_token());
  FClient.SetHost("far.lab");
  ASSERT_NO_THROW(FClient.Ping());
  EXPECT_EQ(R().FromIpAddress(), "10.7.1.2");
  const auto error = PingFails("nosuch.lab");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->LastError(), 11001);
}

// Sets which groups may open ICMP echo sockets in the lab's network namespace.
bool SetPingGroupRange(const char* ARange) {
  std::FILE* f = std::fopen("/proc/sys/net/ipv4/ping_group_range", "w");
  if (f == nullptr) return false;
  const bool written = std::fputs(ARange, f) >= 0;
  return std::fclose(f) == 0 && written;
}

// Opens the echo sockets to every group: as root all of them; in an unprivileged user namespace,
// where only root's group is mapped and a wider range is refused, root's.
bool OpenPingGroupRange() {
  return SetPingGroupRange("0 2147483647") || SetPingGroupRange("0 0");
}

// Without the raw-socket right the engine pings over the echo socket where the system allows it,
// from then on without asking for the raw socket again; where it does not, 10013 as before, and
// the next ping asks for both again.
TEST_F(E2E, WithoutTheRawSocketRight) {
  EXPECT_EXIT(
      {
        DropNetRaw();
        if (!OpenPingGroupRange()) std::exit(2);
        FClient.SetHost("192.168.7.1");
        bool ok = true;
        for (int i = 0; i < 2; ++i) {
          FClient.Ping();
          ok = ok && R().ReplyStatusType() == rsEcho && R().TimeToLive() == 64 &&
               R().BytesReceived() == 32 && R().FromIpAddress() == "192.168.7.1";
        }
        std::exit(ok && FReplies == 2 && FClient.RawRefused() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  // Refused the raw socket, and out of descriptors for the echo socket: that is the failure, not a
  // refusal (which would tell the user to grant a right).
  EXPECT_EXIT(
      {
        DropNetRaw();
        if (!OpenPingGroupRange()) std::exit(2);
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        const rlim_t had = limit.rlim_cur;
        limit.rlim_cur = 0;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) std::exit(2);
        const auto error = PingFails("192.168.7.1");
        limit.rlim_cur = had;  // the leak checker needs descriptors at exit
        setrlimit(RLIMIT_NOFILE, &limit);
        std::exit(error && error->LastError() == 10024 && FReplies == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  // Closed: in an unprivileged user namespace only root's group is mapped, and a range without it
  // ("1 0", the kernel's default) is refused.
  if (!SetPingGroupRange("1 0"))
    GTEST_SKIP() << "the echo sockets cannot be closed again in this user namespace";
  EXPECT_EXIT(
      {
        DropNetRaw();
        if (!SetPingGroupRange("1 0")) std::exit(2);
        bool denied = true;
        for (int i = 0; i < 2; ++i) {
          const auto error = PingFails("127.0.0.1");
          denied = denied && error && error->LastError() == 10013 &&
                   error->Message() == "Socket Error # 10013\r\nAccess denied." &&
                   !FClient.SocketOpen() && !FClient.RawRefused();
        }
        // Opened again meanwhile: the next ping goes over the echo socket.
        if (!OpenPingGroupRange()) std::exit(2);
        FClient.SetHost("192.168.7.1");
        FClient.Ping();
        std::exit(denied && FReplies == 1 && R().ReplyStatusType() == rsEcho ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// IPv6 in the lab (lab/topologies/test.sh): every case, one row each, over the raw ICMPv6 socket
// (as root) and over the ICMPv6 echo socket (without the right, the echo sockets open), with the
// same outcomes. Returns what differed, one line per row.
std::string PingIPv6Rows(ClientProbe& AClient) {
  struct Row {
    const char* host;
    std::int32_t packetSize, timeout;
    TReplyStatusTypes kind;
    const char* from;
    int ttl, bytes, code;
    const char* msg;
  };
  const Row rows[] = {
      {"fd07::1", 32, 1000, rsEcho, "fd07::1", 64, 32, 0, "Echo"},
      {"[fd07::1]", 32, 1000, rsEcho, "fd07::1", 64, 32, 0, "Echo"},
      {"router6.lab", 32, 1000, rsEcho, "fd07::1", 64, 32, 0, "Echo"},
      {"dual.lab", 32, 1000, rsEcho, "192.168.7.1", 64, 32, 0, "Echo"},  // IPv4 first
      {"fe80::1%pc0", 32, 1000, rsEcho, "fe80::1%pc0", 64, 32, 0, "Echo"},
      {"::1", 32, 1000, rsEcho, "::1", 64, 32, 0, "Echo"},
      {"fd07:1::2", 32, 1000, rsEcho, "fd07:1::2", 63, 32, 0, "Echo"},
      {"fd07:2::2", 32, 1000, rsEcho, "fd07:2::2", 63, 32, 0, "Echo"},
      {"fd07:10::5", 32, 1000, rsErrorUnreachable, "fd07::1", 64, 84, 0,
       "no route to destination;"},
      {"fd07:11::5", 32, 1000, rsErrorUnreachable, "fd07::1", 64, 84, 1,
       "communication with destination administratively prohibited;"},
      {"fd07:13::5", 32, 1000, rsErrorUnreachable, "fd07::1", 64, 84, 6,
       "reject route to destination;"},
      {"fd07:66::5", 32, 1000, rsErrorTTLExceeded, "fd07:1::2", 63, 84, 0,
       "hop limit exceeded in transit"},
      {"fd07:12::5", 32, 1000, rsTimeOut, "::", 0, 0, 0, "Timeout"},
      // The router's neighbour discovery gives up after three seconds.
      {"fd07:1::99", 32, 4500, rsErrorUnreachable, "fd07::1", 64, 84, 3, "address unreachable;"},
      // A request larger than the small link's MTU; the router quotes as much as fits in 1280.
      {"fd07:3::2", 1400, 1000, rsErrorPacketTooBig, "fd07::1", 64, 1232, 0,
       "Packet too big (MTU 1280)"},
  };
  // The MTU learnt from an earlier packet too big would let the large request go in fragments.
  if (std::system("ip -6 route flush cache >/dev/null 2>&1") != 0) return "cannot flush the cache";
  std::string differed;
  for (const Row& r : rows) {
    AClient.SetHost(r.host);
    AClient.SetPacketSize(r.packetSize);
    AClient.SetReceiveTimeout(r.timeout);
    const auto start = Clock::now();
    try {
      AClient.Ping();
    } catch (const std::exception& e) {
      differed += std::string(r.host) + ": failed: " + e.what() + "\n";
      continue;
    }
    const TReplyStatus& s = AClient.ReplyStatus();
    const bool slow = std::string(r.host) == "fd07:2::2";
    if (s.ReplyStatusType() != r.kind || s.FromIpAddress() != r.from || s.TimeToLive() != r.ttl ||
        s.BytesReceived() != r.bytes || s.MsgCode() != r.code || s.Msg() != r.msg ||
        s.NextHopMtu() != (r.kind == rsErrorPacketTooBig ? 1280u : 0u) ||
        (slow && (s.MsRoundTripTime() < 290 || s.MsRoundTripTime() > 400)) ||
        (r.kind == rsTimeOut && s.ToIpAddress() != "::")) {
      differed += std::string(r.host) + ": kind " + std::to_string(s.ReplyStatusType()) + " from " +
                  s.FromIpAddress() + " ttl " + std::to_string(s.TimeToLive()) + " bytes " +
                  std::to_string(s.BytesReceived()) + " code " + std::to_string(s.MsgCode()) +
                  " msg '" + s.Msg() + "' mtu " + std::to_string(s.NextHopMtu()) + " rtt " +
                  std::to_string(s.MsRoundTripTime()) + " after " + std::to_string(MsSince(start)) +
                  " ms\n";
    }
  }
  AClient.SetPacketSize(32);
  return differed;
}

TEST_F(E2E, IPv6OverTheRawSocket) {
  const std::string differed = PingIPv6Rows(FClient);
  EXPECT_EQ(differed, "");
  EXPECT_FALSE(FClient.RawRefused());
}

TEST_F(E2E, IPv6OverTheEchoSocket) {
  EXPECT_EXIT(
      {
        if (!OpenPingGroupRange()) std::exit(2);
        DropNetRaw();
        const std::string differed = PingIPv6Rows(FClient);
        std::fprintf(stderr, "%s", differed.c_str());
        std::exit(differed.empty() && FClient.RawRefused() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// With a name server that never answers (lab/run --dns silent): a stop gives the
// lookup up at once; without one the resolver's own timeout ends it with its own error.
class SilentNameServer : public E2E {
 protected:
  void SetUp() override {
    const char* dns = std::getenv("PINGTOOL_LAB_DNS");
    if (!InLab() || dns == nullptr || std::string(dns) != "silent")
      GTEST_SKIP() << "needs the lab with a silent name server (lab/run --dns silent)";
    E2E::SetUp();
  }
};

TEST_F(SilentNameServer, AStopGivesTheLookupUpAtOnce) {
  std::stop_source stop;
  FClient.SetStopToken(stop.get_token());
  FClient.SetHost("nosuch.example");
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.request_stop();
  });
  const auto start = Clock::now();
  EXPECT_THROW(FClient.Ping(), EIdLookupAbandoned);
  const long long ms = MsSince(start);
  stopper.join();
  EXPECT_GE(ms, 290);
  EXPECT_LT(ms, 1000) << "the lookup itself lasts about 10 s";
  EXPECT_EQ(FReplies, 0);

  // The next ping of the same client, with a name, is not held by the lookup left behind.
  std::stop_source next_stop;
  FClient.SetStopToken(next_stop.get_token());
  FClient.SetHost("router.lab");
  const auto next = Clock::now();
  ASSERT_NO_THROW(FClient.Ping());
  EXPECT_LT(MsSince(next), 500);
  EXPECT_EQ(R().ReplyStatusType(), rsEcho);
}

// Lookups given up one after another do not pile up: a lookup of the same name joins the one still
// in flight, so the process holds one lookup thread, not one per stop.
TEST_F(SilentNameServer, GivenUpLookupsOfANameShareOneThread) {
  const auto threads = [] {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    }
    return -1;
  };
  const int before = threads();
  for (int i = 0; i < 5; ++i) {
    std::stop_source stop;
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      stop.request_stop();
    });
    EXPECT_THROW(GStack->ResolveHost("stalled.example", Id_IPv4, stop.get_token()),
                 EIdLookupAbandoned);
    stopper.join();
  }
  // (A lookup left behind by an earlier test may end meanwhile: at most one more, not five.)
  EXPECT_LE(threads(), before + 1);
}

TEST_F(SilentNameServer, ALookupLeftAloneEndsWithTheResolversError) {
  std::stop_source neverStopped;  // the lookup runs on a thread of its own all the same
  FClient.SetStopToken(neverStopped.get_token());
  const auto start = Clock::now();
  const auto error = PingFails("nosuch.example");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->LastError(), 11002);
  EXPECT_EQ(error->Message(),
            "Socket Error # 11002\r\nName server did not answer; try again later.");
  EXPECT_GE(MsSince(start), 4000) << "ended before the resolver's timeout";
  EXPECT_EQ(FReplies, 0);
}

}  // namespace
