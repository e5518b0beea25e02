// Statistics of a run, or of a span of its time: pure functions of its outcomes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "History.h"

// How an outcome counts, in the statistics and on the graph alike: a reply that is lost (by the
// status bar's rule), an error report (a reply neither echo nor timeout), or an answer (an echo
// that is not lost, whose round trip counts).
bool IsMarkedLoss(const TOutcome& AOutcome);
bool IsErrorReport(const TOutcome& AOutcome);
bool IsAnswer(const TOutcome& AOutcome);

// Round trips of the answers (echo replies that do not count as lost), in ms.
struct TRoundTrips {
  int Count = 0;
  std::uint32_t Minimum = 0;
  double Average = 0;
  std::uint32_t Maximum = 0;
  double StandardDeviation = 0;    // of the whole population of answers
  std::uint32_t Percentile95 = 0;  // nearest rank: the smallest time that 95 % of them do not pass
};

// Why a cycle failed, as the history sorts failed cycles.
enum class TFailureKind { Lookup, Socket, Other };
TFailureKind FailureKind(std::int32_t AErrorNumber);

struct TStatistics {
  std::int64_t StartMs = 0;                       // the run's start, or the span's
  std::int64_t DurationMs = 0;                    // to the run's last moment, or the span's length
  int Sent = 0;                                   // reply records: requests that went out
  int Answered = 0;                               // echo replies that do not count as lost
  int Lost = 0;                                   // by the status bar's rule (IsLost)
  std::map<TReplyStatusTypes, int> ErrorReports;  // every kind but echo and timeout
  int FailedCycles = 0;  // cycles without a reply record (the refused socket included)
  std::map<TFailureKind, int> Failures;
  std::optional<TRoundTrips> RoundTrips;  // none without answers

  // Lost as a percentage of Sent; 0 when nothing was sent.
  double LostPercent() const { return Sent ? 100.0 * Lost / Sent : 0.0; }
};

// Statistics gathered one outcome at a time (so that a run that grows is counted only once), in
// the order of the run's outcomes; start and duration are left to the caller.
class TStatisticsGatherer {
 public:
  void Add(const TOutcome& AOutcome);
  TStatistics Statistics() const;

 private:
  void AddRoundTrip(std::uint32_t AMs);

  // Round trips below a minute are counted per millisecond, the rare longer ones in a map.
  static constexpr std::uint32_t kCounted = 60000;
  TStatistics FStatistics;  // the counts (its round trips are made when asked for)
  int FAnswers = 0;
  double FMean = 0;
  double FSquares = 0;  // the sum of squared deviations from the mean
  std::uint32_t FMinimum = UINT32_MAX;
  std::uint32_t FMaximum = 0;
  std::vector<std::int32_t> FPerMs;
  std::map<std::uint32_t, std::int32_t> FLarge;
};

// The whole run; and the whole run from what was gathered of all its outcomes.
TStatistics RunStatistics(const THistoryRun& ARun);
TStatistics RunStatistics(const THistoryRun& ARun, const TStatisticsGatherer& AGathered);
// The outcomes from AFromMs to AToMs (both included) of a run; the span gives start and duration.
TStatistics SpanStatistics(const THistoryRun& ARun, std::int64_t AFromMs, std::int64_t AToMs);

// The run's outcomes from AFromMs to AToMs, as the index range [first, last) of ARun.Outcomes.
struct TOutcomeRange {
  std::size_t First = 0, Last = 0;
};
TOutcomeRange OutcomesBetween(const THistoryRun& ARun, std::int64_t AFromMs, std::int64_t AToMs);
