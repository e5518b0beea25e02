/*
 * Sorts each outcome of a run into what it counts as and folds outcomes into counts and round-trip
 * figures. TStatisticsGatherer takes the outcomes one at a time, in the run's order: Add sorts
 * each one, AddRoundTrip keeps a running mean, a sum of squares and a count per round trip, and
 * Statistics reads them out without changing anything, so outcomes can still be added afterwards.
 * RunStatistics and SpanStatistics wrap the gatherer and add start and duration. OutcomesBetween
 * binary-searches the outcomes, so it relies on them being in time order.
 */
#include "HistoryStatistics.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "IdStack.h"
#include "ReplyReport.h"

namespace {

// Only the outcomes in [First, Last) are counted; an empty range gives zero counts and no
// RoundTrips.
TStatistics Gather(const THistoryRun& ARun, TOutcomeRange ARange) {
  TStatisticsGatherer gatherer;
  for (std::size_t i = ARange.First; i < ARange.Last; ++i)
    gatherer.Add(ARun.Outcomes[i]);
  return gatherer.Statistics();
}

}  // namespace

// Failed cycles are never losses: only a reply record can be flagged by the shared IsLost rule.
bool IsMarkedLoss(const TOutcome& AOutcome) {
  return AOutcome.Kind == TOutcomeKind::Reply &&
         IsLost(AOutcome.BytesReceived, AOutcome.TimeToLive);
}

// A timeout is therefore neither an answer nor an error report; a lost reply of another status
// still counts here.
bool IsErrorReport(const TOutcome& AOutcome) {
  return AOutcome.Kind == TOutcomeKind::Reply && AOutcome.ReplyStatusType != rsEcho &&
         AOutcome.ReplyStatusType != rsTimeOut;
}

// A lost echo is left out, so its round trip never enters the figures.
bool IsAnswer(const TOutcome& AOutcome) {
  return AOutcome.Kind == TOutcomeKind::Reply && AOutcome.ReplyStatusType == rsEcho &&
         !IsMarkedLoss(AOutcome);
}

// A failed cycle counts neither as Sent nor as Lost, only by its failure kind. A lost echo counts
// in Sent and Lost but in nothing else; a lost error report counts in both Lost and ErrorReports.
void TStatisticsGatherer::Add(const TOutcome& AOutcome) {
  if (AOutcome.Kind != TOutcomeKind::Reply) {
    ++FStatistics.FailedCycles;
    ++FStatistics.Failures[FailureKind(AOutcome.Number)];
    return;
  }
  ++FStatistics.Sent;
  if (IsMarkedLoss(AOutcome)) ++FStatistics.Lost;
  if (IsAnswer(AOutcome)) {
    ++FStatistics.Answered;
    AddRoundTrip(AOutcome.RoundTripMs);
  } else if (IsErrorReport(AOutcome)) {
    ++FStatistics.ErrorReports[AOutcome.ReplyStatusType];
  }
}

void TStatisticsGatherer::AddRoundTrip(std::uint32_t AMs) {
  // Welford's running mean and sum of squared deviations: exact enough however long the run.
  ++FAnswers;
  // Example: answers 10 and 20 give delta 10, mean 10 and squares 0, then delta 10, mean 15 and
  // squares 10 × 5 = 50, so the deviation is sqrt(50 / 2) = 5.
  const double delta = AMs - FMean;
  FMean += delta / FAnswers;
  FSquares += delta * (AMs - FMean);
  FMinimum = std::min(FMinimum, AMs);
  FMaximum = std::max(FMaximum, AMs);
  if (AMs < kCounted) {
    // The counts at least double when they grow: size 0 and 7 ms give 8 slots, then 12 ms gives
    // max(13, 16) = 16.
    if (AMs >= FPerMs.size()) FPerMs.resize(std::max<std::size_t>(AMs + 1, 2 * FPerMs.size()));
    ++FPerMs[AMs];
  } else {
    ++FLarge[AMs];
  }
}

// It works on a copy of the counts, so the gatherer keeps its state; with no answers RoundTrips
// stays empty.
TStatistics TStatisticsGatherer::Statistics() const {
  TStatistics statistics = FStatistics;
  if (FAnswers == 0) return statistics;
  TRoundTrips trips;
  trips.Count = FAnswers;
  trips.Minimum = FMinimum;
  trips.Average = FMean;
  trips.Maximum = FMaximum;
  trips.StandardDeviation = std::sqrt(FSquares / FAnswers);
  // Nearest rank: the ceil(0.95 n)-th smallest, from the count of each round trip.
  const auto rank = static_cast<std::int64_t>(std::ceil(0.95 * FAnswers)) - 1;
  std::int64_t seen = 0;
  bool found = false;
  // Running total in ascending ms from the minimum; the first ms whose total passes rank is the
  // percentile.
  for (std::uint32_t ms = FMinimum; ms < FPerMs.size() && !found; ++ms) {
    seen += FPerMs[ms];
    if (seen > rank) {
      trips.Percentile95 = ms;
      found = true;
    }
  }
  // Not found below a minute, the total carries on into the map, whose keys ascend.
  for (auto at = FLarge.begin(); at != FLarge.end() && !found; ++at) {
    seen += at->second;
    if (seen > rank) {
      trips.Percentile95 = at->first;
      found = true;
    }
  }
  statistics.RoundTrips = trips;
  return statistics;
}

// Numbers in the lookup range give Lookup, other positive numbers give Socket, and zero or
// negative numbers give Other.
TFailureKind FailureKind(std::int32_t AErrorNumber) {
  if (AErrorNumber >= Id_WSAHOST_NOT_FOUND && AErrorNumber <= Id_WSANO_DATA)
    return TFailureKind::Lookup;
  return AErrorNumber > 0 ? TFailureKind::Socket : TFailureKind::Other;
}

// lower_bound finds the first outcome at or after AFromMs and upper_bound the first after AToMs,
// so both ends are included; with AToMs before AFromMs the range is empty.
TOutcomeRange OutcomesBetween(const THistoryRun& ARun, std::int64_t AFromMs, std::int64_t AToMs) {
  const auto& outcomes = ARun.Outcomes;
  const auto first = std::lower_bound(
      outcomes.begin(), outcomes.end(), AFromMs,
      [](const TOutcome& AOutcome, std::int64_t ATime) { return AOutcome.TimeMs < ATime; });
  const auto last = std::upper_bound(
      first, outcomes.end(), AToMs,
      [](std::int64_t ATime, const TOutcome& AOutcome) { return ATime < AOutcome.TimeMs; });
  return {static_cast<std::size_t>(first - outcomes.begin()),
          static_cast<std::size_t>(last - outcomes.begin())};
}

// Counts every outcome again on each call; a caller that keeps a gatherer can use the overload
// below.
TStatistics RunStatistics(const THistoryRun& ARun) {
  TStatisticsGatherer gatherer;
  for (const TOutcome& outcome : ARun.Outcomes)
    gatherer.Add(outcome);
  return RunStatistics(ARun, gatherer);
}

TStatistics RunStatistics(const THistoryRun& ARun, const TStatisticsGatherer& AGathered) {
  TStatistics statistics = AGathered.Statistics();
  statistics.StartMs = ARun.StartMs;
  statistics.DurationMs = ARun.LastMs() - ARun.StartMs;
  return statistics;
}

TStatistics SpanStatistics(const THistoryRun& ARun, std::int64_t AFromMs, std::int64_t AToMs) {
  TStatistics statistics = Gather(ARun, OutcomesBetween(ARun, AFromMs, AToMs));
  statistics.StartMs = AFromMs;
  // A reversed span gets duration 0 rather than a negative one.
  statistics.DurationMs = std::max<std::int64_t>(0, AToMs - AFromMs);
  return statistics;
}
