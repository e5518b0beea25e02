// The run's history: every outcome of every run of the program's life, in memory only (nothing is
// written anywhere). An outcome is a compact record of fixed size; the answering addresses and the
// failures' messages are kept once each, in a pool of texts, and the records refer to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "IdIcmpClient.h"

// What a cycle brought: a reply record (answers, error reports and timeouts alike), or a cycle
// whose ping failed (no reply record), or the socket the system refused (the run ended there).
enum class TOutcomeKind : std::uint8_t { Reply, Failure, Refused };

struct TOutcome {
  std::int64_t TimeMs = 0;         // wall-clock time of the outcome, ms since 1970 (UTC)
  std::uint32_t RoundTripMs = 0;   // reply: MsRoundTripTime
  std::int32_t BytesReceived = 0;  // reply: BytesReceived
  // Failure: the socket error number (0 for none). Reply: the link's MTU that a packet too big
  // names (0 for every other kind).
  std::int32_t Number = 0;
  std::uint32_t Text = 0;        // reply: the answering address; failure: its message (pooled)
  std::uint16_t SequenceId = 0;  // reply: the echo sequence number
  std::uint8_t TimeToLive = 0;   // reply: TimeToLive
  TReplyStatusTypes ReplyStatusType = rsEcho;  // reply: the kind of outcome
  TOutcomeKind Kind = TOutcomeKind::Reply;
};

// One run: from a click on Ping to its stop, in the order of its outcomes (their times never go
// backwards: a clock set back is held at the last time seen).
struct THistoryRun {
  std::int64_t StartMs = 0;
  std::int64_t EndMs = -1;  // -1 while the run goes on
  std::string Host;         // the host text at the start
  std::vector<TOutcome> Outcomes;

  bool Running() const { return EndMs < 0; }
  // The run's last moment: its end, or its last outcome (its start while it has none) if running.
  std::int64_t LastMs() const;
};

class THistory {
 public:
  // Starts a run at AStartMs; a run still going on ends there first.
  THistoryRun& BeginRun(std::string_view AHost, std::int64_t AStartMs);
  // Ends the current run at AEndMs; nothing while no run goes on.
  void EndRun(std::int64_t AEndMs);

  // The current run's outcomes; nothing while no run goes on.
  void AddReply(std::int64_t ATimeMs, std::string_view AFromIpAddress, std::int32_t ABytesReceived,
                std::uint8_t ATimeToLive, std::uint32_t ARoundTripMs, TReplyStatusTypes AKind,
                std::uint16_t ASequenceId, std::uint32_t ANextHopMtu = 0);
  void AddFailure(std::int64_t ATimeMs, std::int32_t AErrorNumber, std::string_view AMessage,
                  bool ARefused);

  // Runs in the order they started; a run stays at its place (and its address) for good.
  const std::deque<THistoryRun>& Runs() const { return FRuns; }
  // The run going on, or null.
  const THistoryRun* Current() const;
  // A pooled text (an address or a failure's message).
  const std::string& Text(std::uint32_t AIndex) const { return FTexts[AIndex]; }
  // Goes up with every change, so that a reader can tell whether to look again.
  std::uint64_t Version() const { return FVersion; }
  // The bytes the history holds on the heap (records by capacity, texts, pool and runs).
  std::size_t MemoryBytes() const;

 private:
  std::uint32_t Intern(std::string_view AText);
  void Add(TOutcome AOutcome);

  std::deque<THistoryRun> FRuns;
  std::deque<std::string> FTexts;  // the pool, each text at a fixed address
  std::unordered_map<std::string_view, std::uint32_t> FTextIndex;  // views into FTexts
  std::uint64_t FVersion = 0;
};
