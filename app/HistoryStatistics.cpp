#include "HistoryStatistics.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "IdStack.h"
#include "ReplyReport.h"

namespace {

TStatistics Gather(const THistoryRun& ARun, TOutcomeRange ARange) {
  TStatistics statistics;
  std::vector<std::uint32_t> times;
  for (std::size_t i = ARange.First; i < ARange.Last; ++i) {
    const TOutcome& outcome = ARun.Outcomes[i];
    if (outcome.Kind != TOutcomeKind::Reply) {
      ++statistics.FailedCycles;
      ++statistics.Failures[FailureKind(outcome.ErrorNumber)];
      continue;
    }
    ++statistics.Sent;
    const bool lost = IsLost(outcome.BytesReceived, outcome.TimeToLive);
    if (lost) ++statistics.Lost;
    if (outcome.ReplyStatusType == rsEcho) {
      if (!lost) {
        ++statistics.Answered;
        times.push_back(outcome.RoundTripMs);
      }
    } else if (outcome.ReplyStatusType != rsTimeOut) {
      ++statistics.ErrorReports[outcome.ReplyStatusType];
    }
  }
  if (times.empty()) return statistics;

  TRoundTrips trips;
  trips.Count = static_cast<int>(times.size());
  double sum = 0;
  for (const std::uint32_t time : times)
    sum += time;
  trips.Average = sum / trips.Count;
  double squares = 0;
  for (const std::uint32_t time : times)
    squares += (time - trips.Average) * (time - trips.Average);
  trips.StandardDeviation = std::sqrt(squares / trips.Count);
  const auto [minimum, maximum] = std::minmax_element(times.begin(), times.end());
  trips.Minimum = *minimum;
  trips.Maximum = *maximum;
  // Nearest rank: the ceil(0.95 n)-th smallest. Round trips are whole milliseconds within a few
  // seconds of each other, so a count per millisecond finds it without sorting.
  const auto rank = static_cast<std::size_t>(std::ceil(0.95 * trips.Count)) - 1;
  if (trips.Maximum - trips.Minimum < 65536) {
    std::vector<int> counts(trips.Maximum - trips.Minimum + 1);
    for (const std::uint32_t time : times)
      ++counts[time - trips.Minimum];
    std::size_t seen = 0;
    std::uint32_t at = 0;
    while ((seen += static_cast<std::size_t>(counts[at])) <= rank)
      ++at;
    trips.Percentile95 = trips.Minimum + at;
  } else {
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(rank), times.end());
    trips.Percentile95 = times[rank];
  }
  statistics.RoundTrips = trips;
  return statistics;
}

}  // namespace

TFailureKind FailureKind(std::int32_t AErrorNumber) {
  if (AErrorNumber >= Id_WSAHOST_NOT_FOUND && AErrorNumber <= Id_WSANO_DATA)
    return TFailureKind::Lookup;
  return AErrorNumber > 0 ? TFailureKind::Socket : TFailureKind::Other;
}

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

TStatistics RunStatistics(const THistoryRun& ARun) {
  TStatistics statistics = Gather(ARun, {0, ARun.Outcomes.size()});
  statistics.StartMs = ARun.StartMs;
  statistics.DurationMs = ARun.LastMs() - ARun.StartMs;
  return statistics;
}

TStatistics SpanStatistics(const THistoryRun& ARun, std::int64_t AFromMs, std::int64_t AToMs) {
  TStatistics statistics = Gather(ARun, OutcomesBetween(ARun, AFromMs, AToMs));
  statistics.StartMs = AFromMs;
  statistics.DurationMs = std::max<std::int64_t>(0, AToMs - AFromMs);
  return statistics;
}
