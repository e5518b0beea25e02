// The reply decoder per datagram: the answer to our request, another program's echo reply (what a
// flood of foreign ICMP costs), and a router's 92-byte time-exceeded report cut to the buffer.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "ClientProbe.h"
#include "Datagrams.h"
#include "IdReplyDecoder.h"
#include "IdStack.h"
#include "IdSystemOverride.h"

namespace {

constexpr std::uint16_t kSeq = 3489;
constexpr std::uint32_t kSentAt = 123456;

// The request with sequence 3489 sent at tick 123456 as the client builds it, and the datagrams as
// the receive buffer holds them; they arrive 7 ms later.
class Fixture {
 public:
  Fixture() {
    FClient.SetPacketSize(32);
    FClient.SetSequence(kSeq);
    FClient.BuildEchoRequest(u"");
  }
  TIdBytes EchoReply(std::uint16_t ASeq) {
    TIdBytes request = FClient.Request();
    GStack->WriteChecksum(Id_INVALID_SOCKET, request, 2, "", 0, Id_IPv4);
    return DatagramBuilder()
        .Type(0)
        .EchoIdSeq(GetWordLE(&request[4]), ASeq)
        .Data(TIdBytes(request.begin() + 8, request.end()))
        .Build();
  }
  TIdBytes TimeExceeded() {
    TIdBytes request = FClient.Request();
    return DatagramBuilder().From({10, 9, 1, 2}).Type(11, 0).Carrying(request, 44).Build();
  }
  // Decodes ADatagram once per iteration, as the wait hands it over: cut to the 64-byte receive
  // buffer, with its real length.
  void Run(benchmark::State& AState, const TIdBytes& ADatagram, bool AAnswer) {
    TIdBytes held(FClient.ReceiveBuffer().size(), 0);
    std::copy_n(ADatagram.begin(), std::min(ADatagram.size(), held.size()), held.begin());
    const auto length = static_cast<std::int64_t>(ADatagram.size());
    TReplyStatus record;
    std::u16string replyData;
    const std::uint16_t id = GetWordLE(&FClient.Request()[4]);
    for (auto _ : AState) {
      const bool answer =
          DecodeReply(held, length, id, kSeq, kSentAt, kSentAt + 7, record, replyData);
      benchmark::DoNotOptimize(answer);
      if (answer != AAnswer) AState.SkipWithError("unexpected outcome");
    }
    AState.SetItemsProcessed(AState.iterations());
  }

 private:
  TIdTickCountOverride FTicks{kSentAt};
  ClientProbe FClient;
};

void BM_DecodeOurEchoReply(benchmark::State& AState) {
  Fixture f;
  f.Run(AState, f.EchoReply(kSeq), true);
}
BENCHMARK(BM_DecodeOurEchoReply);

void BM_DecodeForeignEchoReply(benchmark::State& AState) {
  Fixture f;
  f.Run(AState, f.EchoReply(kSeq + 100), false);
}
BENCHMARK(BM_DecodeForeignEchoReply);

void BM_DecodeTimeExceeded92(benchmark::State& AState) {
  Fixture f;
  f.Run(AState, f.TimeExceeded(), true);
}
BENCHMARK(BM_DecodeTimeExceeded92);

}  // namespace

BENCHMARK_MAIN();
