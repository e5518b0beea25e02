// Drives the echo client as the window does (32-byte payload, one request at a time, raw sockets
// from the socket helper where it holds the right) and prints every outcome, for the benchmark:
//
//   bench_engine series HOST COUNT TIMEOUT_MS GAP_MIN_MS GAP_MAX_MS
//       COUNT pings, each followed by a pause of a random length between the two gaps (so that
//       requests fall at every point within a millisecond of the tick counter)
//   bench_engine paced HOST COUNT PERIOD_MS TIMEOUT_MS
//       COUNT pings on a fixed schedule, one every PERIOD_MS from the start (as ping -i does)
//
// One line per ping: "ping SEQ KIND RTT_MS BYTES WAIT_US CALLED_NS RETURNED_NS", where KIND is the
// name of the reply record's kind (rsEcho, rsTimeOut, ...), RTT_MS its MsRoundTripTime, WAIT_US the
// wall time that Ping took, and CALLED_NS / RETURNED_NS the CLOCK_REALTIME times at which Ping was
// called and returned (the clock of packet capture time stamps); or "failure TEXT" when Ping
// raised.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>

#include "IdException.h"
#include "IdIcmpClient.h"
#include "IdPrivileges.h"

#include "BenchClock.h"

namespace {

std::int64_t RealNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

void SleepUntil(std::int64_t ANs) {
  const timespec when{static_cast<time_t>(ANs / 1000000000), static_cast<long>(ANs % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) != 0) {
  }
}

// The enumerator's own name, so that readers of the output need not know the enum's order (and
// the compiler names any enumerator left out here).
const char* KindName(TReplyStatusTypes AKind) {
#define KIND(K) \
  case K:       \
    return #K;
  switch (AKind) {
    KIND(rsEcho)
    KIND(rsError)
    KIND(rsTimeOut)
    KIND(rsErrorUnreachable)
    KIND(rsErrorTTLExceeded)
    KIND(rsErrorPacketTooBig)
    KIND(rsErrorParameter)
    KIND(rsErrorDatagramConversion)
    KIND(rsErrorSecurityFailure)
    KIND(rsSourceQuench)
    KIND(rsRedirect)
    KIND(rsTimeStamp)
    KIND(rsInfoRequest)
    KIND(rsAddressMaskRequest)
    KIND(rsTraceRoute)
    KIND(rsMobileHostReg)
    KIND(rsMobileHostRedir)
    KIND(rsIPv6WhereAreYou)
    KIND(rsIPv6IAmHere)
    KIND(rsSKIP)
  }
#undef KIND
  return "?";
}

void PingOnce(TIdIcmpClient& AClient) {
  const std::int64_t called = RealNs();
  const std::int64_t start = NowNs();
  try {
    AClient.Ping(u"", 0);
    const std::int64_t waited = (NowNs() - start) / 1000;
    const std::int64_t returned = RealNs();
    const TReplyStatus& r = AClient.ReplyStatus();
    std::printf("ping %u %s %u %d %lld %lld %lld\n", unsigned{r.SequenceId()},
                KindName(r.ReplyStatusType()), r.MsRoundTripTime(), r.BytesReceived(),
                static_cast<long long>(waited), static_cast<long long>(called),
                static_cast<long long>(returned));
  } catch (const std::exception& e) {
    std::printf("failure %s\n", e.what());
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: bench_engine series HOST COUNT TIMEOUT_MS GAP_MIN_MS GAP_MAX_MS\n"
               "       bench_engine paced HOST COUNT PERIOD_MS TIMEOUT_MS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "series" && argc == 7) || (mode == "paced" && argc == 6))) return Usage();
  // As the program starts: raw sockets, where it may open them, come from the socket helper.
  try {
    SeparatePrivileges();
  } catch (const EIdException& e) {
    std::fprintf(stderr, "bench_engine: %s\n", e.what());
    return 1;
  }

  TIdIcmpClient client;
  client.SetHost(argv[2]);
  client.SetPacketSize(32);
  const int count = std::atoi(argv[3]);
  client.SetReceiveTimeout(std::atoi(argv[mode == "series" ? 4 : 5]));

  if (mode == "series") {
    std::mt19937 random(static_cast<std::uint32_t>(NowNs()));
    std::uniform_int_distribution<std::int64_t> gap(std::atoll(argv[5]) * 1000000,
                                                    std::atoll(argv[6]) * 1000000);
    for (int i = 0; i < count; ++i) {
      PingOnce(client);
      SleepUntil(NowNs() + gap(random));
    }
  } else {
    const std::int64_t period = std::atoll(argv[4]) * 1000000;
    const std::int64_t start = NowNs();
    for (int i = 0; i < count; ++i) {
      SleepUntil(start + i * period);
      PingOnce(client);
    }
  }
  std::fflush(stdout);
  return 0;
}
