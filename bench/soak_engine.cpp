// The echo client alone at full speed, for the soak (bench/soak):
//
//   bench_soak_engine COUNT SAMPLE_EVERY HOST FAILING_NAME
//
// COUNT pings without a pause, as the window makes them (32-byte payload, 1000 ms receive
// timeout, a stop token on the client so that every lookup runs on a thread of its own); every
// tenth goes to FAILING_NAME, whose lookup fails. Every SAMPLE_EVERY pings it prints a sample line
// (SoakSample.h) followed by "PINGS ANSWERS OTHER_OUTCOMES FAILURES".
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stop_token>
#include <string>

#include "IdIcmpClient.h"
#include "SoakSample.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: bench_soak_engine COUNT SAMPLE_EVERY HOST FAILING_NAME\n");
    return 2;
  }
  const long count = std::atol(argv[1]);
  const long every = std::atol(argv[2]);
  const std::string host = argv[3];
  const std::string failing = argv[4];

  TIdIcmpClient client;
  client.SetPacketSize(32);
  client.SetReceiveTimeout(1000);
  std::stop_source neverStopped;
  client.SetStopToken(neverStopped.get_token());

  long answers = 0, others = 0, failures = 0;
  const std::int64_t start = NowNs();
  char counters[128];
  for (long i = 1; i <= count; ++i) {
    client.SetHost(i % 10 == 0 ? failing : host);
    try {
      client.Ping(u"", 0);
      if (client.ReplyStatus().ReplyStatusType() == rsEcho) {
        ++answers;
      } else {
        ++others;
      }
    } catch (const std::exception&) {
      ++failures;
    }
    if (i % every == 0 || i == 1) {
      std::snprintf(counters, sizeof counters, "%ld %ld %ld %ld", i, answers, others, failures);
      TSoakSample::Now().Print(start, counters);
    }
  }
  return 0;
}
