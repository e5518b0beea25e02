// The echo client with its inner workings opened, for tests, fuzzers and benchmarks.
#pragma once

#include <algorithm>
#include <cstdint>

#include "IdIcmpClient.h"
#include "IdSystem.h"

class ClientProbe : public TIdIcmpClient {
 public:
  using TIdCustomIcmpClient::BuildEchoRequest;
  using TIdCustomIcmpClient::CheckResponse;
  using TIdCustomIcmpClient::FireReply;

  TIdBytes& Request() { return FBufIcmp; }
  const TIdBytes& Request() const { return FBufIcmp; }
  const TIdBytes& ReceiveBuffer() const { return FBufReceive; }
  TReplyStatus& Record() { return FReplyStatus; }
  std::uint16_t Sequence() const { return wSeqNo; }
  void SetSequence(std::uint16_t AValue) { wSeqNo = AValue; }
  // The identifier the answers carry (an echo socket's port, where the system put it).
  void SetReplyIdentifier(std::uint16_t AValue) { FReplyIdentifier = AValue; }
  bool SocketOpen() const { return FBinding->HandleAllocated(); }

  // What the wait does when it begins: clear the receive buffer, note the time.
  void StartWait() {
    std::fill(FBufReceive.begin(), FBufReceive.end(), 0);
    FStartTime = GetTickCount();
  }
  // One datagram arrives as a raw socket delivers it: the buffer keeps the bytes that fit, and the
  // decoder learns the real length (ALength, when given, stands for a longer original). AStamp is
  // the system's receive time stamp (real-time ns); without one the decoder takes the tick
  // counter's now as the arrival.
  bool Arrive(const TIdBytes& ADatagram, std::int64_t ALength = -1, std::int64_t AStamp = 0) {
    FArrivalTick = ArrivalTick(AStamp, RequestSentTick());
    std::copy_n(ADatagram.begin(), std::min(ADatagram.size(), FBufReceive.size()),
                FBufReceive.begin());
    const std::int64_t length =
        ALength >= 0 ? ALength : static_cast<std::int64_t>(ADatagram.size());
    return CheckResponse(static_cast<std::int32_t>(length));
  }
};
