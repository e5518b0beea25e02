// The socket stack without the network: address texts, resolution without lookups, error reports,
// text encodings, the endpoint's behaviour on a closed socket, and timed waits (on a loopback UDP
// socket, which needs no rights).
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "HexBytes.h"
#include "IdComponent.h"
#include "IdException.h"
#include "IdRawClient.h"
#include "IdSocketHandle.h"
#include "IdStack.h"
#include "IdSystem.h"

namespace {

// The fixture's component member makes GStack exist for the whole test, so Stack() can dereference
// it. Any test that calls Stack() has to use this fixture.
class SocketStack : public testing::Test {
 protected:
  TIdStack& Stack() { return *GStack; }

 private:
  TIdComponent FComponent;  // holds the global stack
};

// Accepted texts may have blanks around a part and leading zeros of any length, as in
// "1.2.3.0004". Rejected are signs, tabs, hex prefixes, empty parts, a trailing dot, a blank
// inside a number, values above 255 and numbers too long to fit.
TEST(IsIP, FourDecimalPartsFrom0To255WithOptionalBlanks) {
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"10.0.0.1", true},
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {" 10 . 0 . 0 . 1 ", true},
      {"010.0.0.1", true},
      {"1.2.3.0004", true},
      {"10.0.0.1.5", false},
      {"256.1.1.1", false},
      {"10.0.0", false},
      {"", false},
      {"1..2.3", false},
      {"a.b.c.d", false},
      {"1.2.3.4.", false},
      {"+1.2.3.4", false},
      {"1.2.3.-4", false},
      {"1.2.3.4\t", false},
      {"99999999999.1.1.1", false},
      {"0x1.2.3.4", false},
      {"1 2.3.4.5", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TIdStack::IsIP(c.text), c.accepted) << '"' << c.text << '"';

  // Leading zeros are read as decimal: "010" is 10 and "099" is 99, where an octal reading would
  // give 8 and refuse 099.
  std::array<std::uint8_t, 4> bytes{};
  ASSERT_TRUE(TIdStack::ParseIPv4("010.1.2.099", bytes));
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{10, 1, 2, 99})) << "decimal, never octal";
}

TEST_F(SocketStack, ResolvesLocalhostAndAddressesWithoutALookup) {
  for (const char* host : {"LOCALHOST", "localhost", "LocalHost", "lOcAlHoSt"}) {
    EXPECT_EQ(Stack().ResolveHost(host), "127.0.0.1") << host;
  }
  EXPECT_EQ(Stack().ResolveHost("10.0.0.1"), "10.0.0.1");
  EXPECT_EQ(Stack().ResolveHost(" 192.168.001.1"), " 192.168.001.1") << "taken unchanged";
  // A stop already requested gives up any name before its lookup, never an address.
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_THROW(Stack().ResolveHost("nosuch.invalid", Id_IPv4, stopped.get_token()),
               EIdLookupAbandoned);
  EXPECT_EQ(Stack().ResolveHost("10.0.0.1", Id_IPv4, stopped.get_token()), "10.0.0.1");
  // IPv6 for localhost fails with 10047, the number EAI_FAMILY maps to below.
  try {
    Stack().ResolveHost("localhost", Id_IPv6);
    ADD_FAILURE() << "IPv6 resolved";
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.LastError(), 10047);
  }
}

// Host texts as a ping resolves them, without a lookup: the address and its text, or the failure
// the window shows.
TEST_F(SocketStack, HostTextsOfBothFamilies) {
  struct Case {
    const char* host;
    TIdIPVersion version;
    const char* text;  // the address as shown, or the failure's message
  };
  // Successful results show the normalised text: brackets and blanks are dropped and hex is
  // lower-cased. A zero run is compressed only when it spans two or more groups, and the first of
  // two equal runs is chosen. A numeric zone is shown by its interface name, and a v4-mapped
  // address comes back as IPv4. Malformed text fails with 11001, while an unknown zone, a
  // link-local address without a zone and :: fail with 10049 and their own second line.
  const Case cases[] = {
      {"LOCALHOST", Id_IPv4, "127.0.0.1"},
      {" 10.0.0.1", Id_IPv4, "10.0.0.1"},
      {"2001:db8::2", Id_IPv6, "2001:db8::2"},
      {"[2001:db8::2]", Id_IPv6, "2001:db8::2"},
      {"2001:DB8:0:0:0:0:0:2", Id_IPv6, "2001:db8::2"},
      {"2001:db8:0:0:1:0:0:1", Id_IPv6, "2001:db8::1:0:0:1"},  // the first of two longest runs
      {"2001:db8:0:1:1:1:1:1", Id_IPv6, "2001:db8:0:1:1:1:1:1"},  // a single zero group stays
      {"::1", Id_IPv6, "::1"},
      {"fe80::1%lo", Id_IPv6, "fe80::1%lo"},
      {"[fe80::1%lo]", Id_IPv6, "fe80::1%lo"},
      {"fe80::1%1", Id_IPv6, "fe80::1%lo"},  // a zone by number
      {"ff02::1", Id_IPv6, "ff02::1"},        // multicast: the kernel decides
      {"::ffff:192.168.1.1", Id_IPv4, "192.168.1.1"},
      {"fd00::1::2", Id_IPv4, "Socket Error # 11001\r\nHost not found."},
      {"[fd00::1", Id_IPv4, "Socket Error # 11001\r\nHost not found."},
      {"fd00::1]", Id_IPv4, "Socket Error # 11001\r\nHost not found."},
      {"fd00:::1", Id_IPv4, "Socket Error # 11001\r\nHost not found."},
      {"12345::1", Id_IPv4, "Socket Error # 11001\r\nHost not found."},
      {"fe80::1%", Id_IPv4, "Socket Error # 11001\r\nHost not found."},
      {"[fe80::1]%lo", Id_IPv4, "Socket Error # 11001\r\nHost not found."},
      {"fe80::1%nosuch", Id_IPv4, "Socket Error # 10049\r\nNo network interface named nosuch."},
      {"fe80::1", Id_IPv4,
       "Socket Error # 10049\r\nA link-local address needs its interface, as in fe80::1%eth0."},
      {"::", Id_IPv4, "Socket Error # 10049\r\nThe unspecified address :: names no host."},
  };
  // Each case is checked along whichever path the call takes. A result is compared by version and
  // text, and an EIdSocketError by its message against the same text column.
  for (const Case& c : cases) {
    try {
      const TIdSocketAddress address = Stack().ResolveAddress(c.host);
      EXPECT_EQ(address.Version(), c.version) << c.host;
      EXPECT_EQ(address.Text(), c.text) << c.host;
    } catch (const EIdSocketError& e) {
      EXPECT_EQ(e.Message(), c.text) << c.host;
    }
  }
}

// Returns the message of the EIdSocketError raised for ACode, and stores its LastError when
// VLastError is given. The fallback text makes a missing throw show up as a mismatch instead of
// passing silently.
std::string RaisedMessage(int ACode, int* VLastError = nullptr) {
  try {
    TIdStack::RaiseSocketError(ACode);
  } catch (const EIdSocketError& e) {
    if (VLastError) *VLastError = e.LastError();
    return e.Message();
  }
  return "(nothing raised)";
}

// EPERM and EACCES both map to 10013. A message is "Socket Error # ", the number, CRLF and the
// text, and LastError keeps the same number.
TEST(SocketErrors, SystemErrorsAreReportedWithWindowsSocketsNumbersAndTexts) {
  struct Case {
    int errnoValue;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {EPERM, 10013, "Socket Error # 10013\r\nAccess denied."},
      {EACCES, 10013, "Socket Error # 10013\r\nAccess denied."},
      {EMSGSIZE, 10040, "Socket Error # 10040\r\nMessage too long."},
      {EPROTONOSUPPORT, 10043, "Socket Error # 10043\r\nProtocol not supported."},
      {ENETDOWN, 10050, "Socket Error # 10050\r\nNetwork is down."},
      {ENETUNREACH, 10051, "Socket Error # 10051\r\nNetwork is unreachable."},
      {ENOBUFS, 10055, "Socket Error # 10055\r\nNo buffer space available."},
      {EHOSTUNREACH, 10065, "Socket Error # 10065\r\nNo route to host."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TIdStack::WSErrorFromErrno(c.errnoValue), c.code) << c.errnoValue;
    int lastError = 0;
    EXPECT_EQ(RaisedMessage(c.code, &lastError), c.message);
    EXPECT_EQ(lastError, c.code);
  }
  // ENOTSOCK's number raises EIdNotASocket, which derives from EIdSocketError.
  EXPECT_THROW(TIdStack::RaiseSocketError(TIdStack::WSErrorFromErrno(ENOTSOCK)), EIdNotASocket);
}

// Resolver failures map into 11001..11004, except in three cases. EAI_MEMORY and EAI_SYSTEM with
// the given errno ENOBUFS both become 10055, an encoding failure counts as host not found (11001),
// and EAI_FAMILY becomes 10047.
TEST(SocketErrors, ResolverErrorsAreReportedWithTheirNumbers) {
  struct Case {
    int resolverError, errnoValue, code;
  };
  const Case cases[] = {{EAI_NONAME, 0, 11001},     {EAI_AGAIN, 0, 11002},
                        {EAI_FAIL, 0, 11003},       {EAI_NODATA, 0, 11004},
                        {EAI_MEMORY, 0, 10055},     {EAI_SYSTEM, ENOBUFS, 10055},
                        {EAI_IDN_ENCODE, 0, 11001}, {EAI_FAMILY, 0, 10047}};
  for (const Case& c : cases) {
    EXPECT_EQ(TIdStack::WSErrorFromResolver(c.resolverError, c.errnoValue), c.code)
        << c.resolverError;
  }
  EXPECT_EQ(RaisedMessage(11001), "Socket Error # 11001\r\nHost not found.");
}

// Whatever the system reports, the second line of the message is never empty.
TEST(SocketErrors, EveryNumberTheMappingProducesHasAText) {
  // Every errno from 1 to 133 and every listed resolver error maps to a number whose translated
  // text is non-empty.
  for (int e = 1; e < 134; ++e) {
    const int code = TIdStack::WSErrorFromErrno(e);
    EXPECT_FALSE(TIdStack::WSTranslateSocketErrorMsg(code).empty()) << "errno " << e;
  }
  for (const int r :
       {EAI_BADFLAGS, EAI_NONAME, EAI_AGAIN, EAI_FAIL, EAI_FAMILY, EAI_SOCKTYPE, EAI_SERVICE,
        EAI_MEMORY, EAI_OVERFLOW, EAI_NODATA, EAI_ADDRFAMILY, EAI_INPROGRESS, EAI_CANCELED,
        EAI_NOTCANCELED, EAI_ALLDONE, EAI_INTR, EAI_IDN_ENCODE}) {
    const int code = TIdStack::WSErrorFromResolver(r, 0);
    EXPECT_FALSE(TIdStack::WSTranslateSocketErrorMsg(code).empty()) << "resolver error " << r;
  }
}

// ASCII and EightBit write one byte per UTF-16 code unit, with 3F ('?') for units above 127 or
// above 255 respectively. The emoji is two surrogate units, so EightBit gives two '?'. UTF8 joins
// a surrogate pair into one four-byte sequence and turns a lone surrogate into EF BF BD.
TEST(TextEncodings, OneByteOrUtf8PerCodeUnit) {
  struct Case {
    TIdTextEncoding encoding;
    std::u16string text;
    const char* bytes;
  };
  const Case cases[] = {
      {TIdTextEncoding::ASCII, u"a\u00E9\u20AC", "61 3F 3F"},
      {TIdTextEncoding::EightBit, u"a\u00E9\u20AC", "61 E9 3F"},
      {TIdTextEncoding::UTF8, u"a\u00E9\u20AC", "61 C3 A9 E2 82 AC"},
      {TIdTextEncoding::UTF8, u"\U0001F600", "F0 9F 98 80"},
      {TIdTextEncoding::UTF8, std::u16string(1, u'\xD800'), "EF BF BD"},
      {TIdTextEncoding::EightBit, u"\U0001F600", "3F 3F"},
      {TIdTextEncoding::ASCII, u"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ToHex(ToBytes(c.text, c.encoding)), c.bytes);
}

// On a socket that was never allocated, Readable throws instead of waiting, CloseSocket does
// nothing, and an empty SendTo returns without opening a handle.
TEST_F(SocketStack, ClosedSocketObject) {
  TIdSocketHandle socket;
  EXPECT_FALSE(socket.HandleAllocated());
  EXPECT_THROW(socket.Readable(0), EIdConnClosedGracefully);
  socket.CloseSocket();                                // a closed socket is left alone
  socket.SendTo("127.0.0.1", 0, TIdBytes{}, Id_IPv4);  // an empty buffer sends nothing
  EXPECT_FALSE(socket.HandleAllocated());
}

// A UDP socket on 127.0.0.1 and a way to send it a datagram.
class TimedWait : public SocketStack {
 protected:
  using Clock = std::chrono::steady_clock;

  void SetUp() override {
    FSocket.AllocateSocket(SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(FSocket.Handle(), reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t length = sizeof FAddress;
    ASSERT_EQ(getsockname(FSocket.Handle(), reinterpret_cast<sockaddr*>(&FAddress), &length), 0);
  }

  // Sends a single byte from a separate, unbound socket to the fixture's address, then closes that
  // socket at once.
  void SendOne() {
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    const char byte = 'x';
    sendto(sender, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&FAddress), sizeof FAddress);
    close(sender);
  }

  // Returns the milliseconds elapsed since AStart on the steady clock, with fractions.
  static double MsSince(Clock::time_point AStart) {
    return std::chrono::duration<double, std::milli>(Clock::now() - AStart).count();
  }

  TIdSocketHandle FSocket;
  sockaddr_in FAddress{};
};

// A signal every 15 ms interrupts the wait more than a dozen times. Readable(200) must go on after
// each interruption and still report false only after at least 200 ms in all.
TEST_F(TimedWait, EndsAtTheDeadlineThroughSignals) {
  struct sigaction action {};
  action.sa_handler = [](int) {};  // no SA_RESTART: every signal breaks the wait with EINTR
  struct sigaction previous {};
  // The previous handler is saved here and restored after the join, so later tests see the old
  // disposition.
  sigaction(SIGUSR1, &action, &previous);
  const pthread_t waiter = pthread_self();
  std::atomic<bool> done{false};
  // done is set only after Readable returns, so signals keep arriving for the whole wait.
  std::thread interrupter([&] {
    while (!done) {
      pthread_kill(waiter, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  });
  const Clock::time_point start = Clock::now();
  const bool readable = FSocket.Readable(200);
  const double waited = MsSince(start);
  done = true;
  interrupter.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_FALSE(readable);
  EXPECT_GE(waited, 200.0);
}

// After one wait times out, the next wait must end when the datagram arrives about 100 ms later,
// not at once; 90 ms allows for slack. Readable does not consume the datagram, so a zero and a -1
// timeout both report it immediately.
TEST_F(TimedWait, AnExpiredDeadlineDoesNotEndTheNextWait) {
  EXPECT_FALSE(FSocket.Readable(20));  // leaves the timer expired
  const Clock::time_point start = Clock::now();
  std::thread sender([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SendOne();
  });
  const bool readable = FSocket.Readable(5000);
  const double waited = MsSince(start);
  sender.join();
  EXPECT_TRUE(readable);
  EXPECT_GE(waited, 90.0);
  EXPECT_TRUE(FSocket.Readable(0));  // still waiting to be received
  EXPECT_TRUE(FSocket.Readable(-1));
}

// Every descriptor slot is filled, so no timer file can be created. Readable must then rely on the
// poll timeout and still wait the full 150 ms.
TEST_F(TimedWait, WithoutATimerPollsOwnTimeoutServes) {
  // Use up every descriptor the process may have, so that no timer file can be made.
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // Only the soft limit drops to 64; the hard limit is kept, so the original limit can be restored
  // afterwards.
  const rlimit few{64, limit.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
  std::vector<int> spent;
  for (int fd; (fd = dup(FSocket.Handle())) >= 0;)
    spent.push_back(fd);
  const Clock::time_point start = Clock::now();
  const bool readable = FSocket.Readable(150);
  const double waited = MsSince(start);
  // The descriptors are released and the limit restored before the assertions, so a failure does
  // not leave the process without descriptors.
  for (const int fd : spent)
    close(fd);
  setrlimit(RLIMIT_NOFILE, &limit);
  EXPECT_FALSE(readable);
  EXPECT_GE(waited, 150.0);
}

// LastArrival is in RealTimeNs units, so 60'000'000 is 60 ms. It must be at or after the send, yet
// at least 60 ms older than the reading after RecvFrom, because the datagram waited 60 ms in the
// queue. version starts as Id_IPv6, so the check proves RecvFrom overwrote it.
TEST_F(TimedWait, ArrivalIsTheSystemsReceiveTimeStamp) {
  // The system switches time stamps on a moment after the first socket (the stack's) asked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::int64_t sent = RealTimeNs();
  SendOne();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  TIdBytes buffer(16);
  std::string ip;
  std::uint16_t port = 0;
  TIdIPVersion version = Id_IPv6;
  ASSERT_EQ(FSocket.RecvFrom(buffer, ip, port, version), 1);
  EXPECT_EQ(ip, "127.0.0.1");
  EXPECT_EQ(version, Id_IPv4);
  EXPECT_GE(FSocket.LastArrival(), sent);
  EXPECT_GE(RealTimeNs() - FSocket.LastArrival(), 60'000'000);  // not when it was picked up
}

// FBinding is reachable from a derived class, so this probe can report whether a call opened the
// endpoint's socket.
class EndpointProbe : public TIdRawClient {
 public:
  bool SocketOpen() const { return FBinding->HandleAllocated(); }
};

// An empty buffer gives 0 at once for both a finite and an infinite wait, and no socket is
// allocated.
TEST(RawEndpoint, ReceivingIntoAnEmptyBufferOpensNothing) {
  EndpointProbe endpoint;
  endpoint.SetReceiveTimeout(-1);  // would wait forever if it waited at all
  TIdBytes empty;
  EXPECT_EQ(endpoint.ReceiveBuffer(empty, 1000), 0);
  EXPECT_EQ(endpoint.ReceiveBuffer(empty, -1), 0);
  EXPECT_FALSE(endpoint.SocketOpen());
}

}  // namespace
