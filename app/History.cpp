/*
 * Keeps every run in a deque and every pooled text once. BeginRun closes the previous run before
 * appending a new one; AddReply and AddFailure build a record, intern its text and hand it to Add.
 * Add holds each outcome's time at or after the run's last moment, so times within a run never go
 * backwards. Every change raises FVersion, and outcomes that arrive while no run is going on are
 * dropped.
 */
#include "History.h"

#include <algorithm>

// A finished run answers with EndMs; a running one with its last outcome's time, but never earlier
// than its start.
std::int64_t THistoryRun::LastMs() const {
  if (!Running()) return EndMs;
  return Outcomes.empty() ? StartMs : std::max(StartMs, Outcomes.back().TimeMs);
}

THistoryRun& THistory::BeginRun(std::string_view AHost, std::int64_t AStartMs) {
  // Ending first gives the previous run an end no earlier than its own last moment.
  EndRun(AStartMs);
  THistoryRun& run = FRuns.emplace_back();
  run.StartMs = AStartMs;
  run.Host = std::string(AHost);
  ++FVersion;
  return run;
}

void THistory::EndRun(std::int64_t AEndMs) {
  if (FRuns.empty() || !FRuns.back().Running()) return;
  THistoryRun& run = FRuns.back();
  // An end before the last outcome (a clock set back) becomes that moment: last outcome at 5,000
  // and AEndMs 4,000 give EndMs 5,000.
  run.EndMs = std::max(AEndMs, run.LastMs());
  ++FVersion;
}

const THistoryRun* THistory::Current() const {
  return !FRuns.empty() && FRuns.back().Running() ? &FRuns.back() : nullptr;
}

void THistory::AddReply(std::int64_t ATimeMs, std::string_view AFromIpAddress,
                        std::int32_t ABytesReceived, std::uint8_t ATimeToLive,
                        std::uint32_t ARoundTripMs, TReplyStatusTypes AKind,
                        std::uint16_t ASequenceId, std::uint32_t ANextHopMtu) {
  if (Current() == nullptr) return;  // no run going on: nothing to pool its text for
  TOutcome outcome;
  outcome.TimeMs = ATimeMs;
  outcome.RoundTripMs = ARoundTripMs;
  outcome.BytesReceived = ABytesReceived;
  outcome.Text = Intern(AFromIpAddress);
  outcome.SequenceId = ASequenceId;
  // The MTU shares the signed Number field with failures' error numbers; readers cast it back for
  // replies.
  outcome.Number = static_cast<std::int32_t>(ANextHopMtu);
  outcome.TimeToLive = ATimeToLive;
  outcome.ReplyStatusType = AKind;
  outcome.Kind = TOutcomeKind::Reply;
  Add(outcome);
}

void THistory::AddFailure(std::int64_t ATimeMs, std::int32_t AErrorNumber,
                          std::string_view AMessage, bool ARefused) {
  if (Current() == nullptr) return;
  TOutcome outcome;
  outcome.TimeMs = ATimeMs;
  outcome.Number = AErrorNumber;
  outcome.Text = Intern(AMessage);
  outcome.Kind = ARefused ? TOutcomeKind::Refused : TOutcomeKind::Failure;
  Add(outcome);
}

void THistory::Add(TOutcome AOutcome) {
  if (FRuns.empty() || !FRuns.back().Running()) return;
  THistoryRun& run = FRuns.back();
  // Times stay in order, which the graph and the spans rely on (they search by time).
  AOutcome.TimeMs = std::max(AOutcome.TimeMs, run.LastMs());
  run.Outcomes.push_back(AOutcome);
  ++FVersion;
}

std::uint32_t THistory::Intern(std::string_view AText) {
  // A text already pooled returns its first index, so each distinct text takes one slot.
  const auto found = FTextIndex.find(AText);
  if (found != FTextIndex.end()) return found->second;
  const auto index = static_cast<std::uint32_t>(FTexts.size());
  // FTexts is a deque, so emplace_back never moves existing strings and the views kept as keys in
  // FTextIndex stay valid; the key views the pooled copy, not AText.
  const std::string& text = FTexts.emplace_back(AText);
  FTextIndex.emplace(std::string_view(text), index);
  return index;
}

std::size_t THistory::MemoryBytes() const {
  std::size_t bytes = FRuns.size() * sizeof(THistoryRun);
  for (const THistoryRun& run : FRuns)
    bytes += run.Outcomes.capacity() * sizeof(TOutcome) + run.Host.capacity();
  for (const std::string& text : FTexts)
    bytes += sizeof(std::string) + text.capacity() +
             sizeof(std::pair<const std::string_view, std::uint32_t>) + 2 * sizeof(void*);
  // Plus the hash table's bucket array.
  return bytes + FTextIndex.bucket_count() * sizeof(void*);
}
