#include "PingRun.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <system_error>
#include <thread>

#include "IdException.h"
#include "IdStack.h"

namespace {

// The host text without leading and trailing blanks and control characters (codes up to 32).
std::u16string TrimControls(const std::u16string& AText) {
  std::size_t begin = 0;
  std::size_t end = AText.size();
  while (begin < end && AText[begin] <= 32)
    ++begin;
  while (end > begin && AText[end - 1] <= 32)
    --end;
  return AText.substr(begin, end - begin);
}

}  // namespace

// One run's worker thread. Its stop is the thread's own stop request.
struct TPingRun::TWorker {
  explicit TWorker(std::uint64_t ARunId) : RunId(ARunId) {}
  const std::uint64_t RunId;
  std::atomic<bool> Finished{false};
  std::jthread Thread;  // asks the thread to stop and joins it when the worker goes
};

TPingRun::TPingRun(TEngine AEngine, std::chrono::milliseconds APause,
                   std::int32_t AReceiveTimeoutMs, QObject* AParent)
    : QObject(AParent),
      FEngine(std::move(AEngine)),
      FPause(APause),
      FReceiveTimeoutMs(AReceiveTimeoutMs) {
  // Queued: the worker's signal brings the UI thread to the inbox. The connection is made here,
  // on the UI thread, so the hand-over itself allocates nothing but our own queue's entries.
  connect(this, &TPingRun::HandOversWaiting, this, &TPingRun::ApplyHandOvers, Qt::QueuedConnection);
}

TPingRun::~TPingRun() {
  Finish();
}

void TPingRun::Finish() {
  Stop();
  for (const std::unique_ptr<TWorker>& worker : FStopped) {
    if (worker->Thread.joinable()) worker->Thread.join();
  }
  FStopped.clear();
}

bool TPingRun::Start() {
  if (PingThread) return true;
  ReapFinishedWorkers();
  auto worker = std::make_unique<TWorker>(FRunCounter + 1);
  try {
    worker->Thread = std::jthread([this, w = worker.get()](std::stop_token AStop) {
      PingLoop(*w, AStop);
      w->Finished = true;
    });
  } catch (const std::system_error&) {
    return false;  // no thread to be had: the run stays idle
  }
  ++FRunCounter;
  PingThread = std::move(worker);
  return true;
}

void TPingRun::Stop() {
  if (!PingThread) return;
  PingThread->Thread.request_stop();
  FStopped.push_back(std::move(PingThread));
}

std::uint64_t TPingRun::CurrentRun() const {
  return PingThread ? PingThread->RunId : 0;
}

void TPingRun::SetHost(const QString& AText) {
  std::u16string host = TrimControls(AText.toStdU16String());
  std::lock_guard lock(FHostLock);
  FHost = std::move(host);
}

QString TPingRun::Host() const {
  std::lock_guard lock(FHostLock);
  return QString::fromStdU16String(FHost);
}

void TPingRun::ReapFinishedWorkers() {
  std::erase_if(FStopped, [](const std::unique_ptr<TWorker>& AWorker) {
    return AWorker->Finished.load();  // its thread has ended: joining it does not wait
  });
}

void TPingRun::PingLoop(TWorker& AWorker, std::stop_token AStop) {
  std::mutex pauseLock;
  std::condition_variable_any pauseWake;  // woken by the stop request only
  while (!AStop.stop_requested()) {
    bool refused = false;
    const auto pingEnded = PingOnce(AWorker, AStop, refused);
    if (refused) return;  // a refused socket ends the run
    std::unique_lock lock(pauseLock);
    pauseWake.wait_until(lock, AStop, pingEnded + FPause, [] { return false; });
    if (AStop.stop_requested()) return;
    HandOver({THandOver::ListTest, AWorker.RunId, {}, 0, {}});
  }
}

std::chrono::steady_clock::time_point TPingRun::PingOnce(TWorker& AWorker, std::stop_token AStop,
                                                         bool& VRefused) {
  using Clock = std::chrono::steady_clock;
  // A new run's first ping waits here until the old worker is done with the engine.
  std::lock_guard engine(FEngineLock);
  if (AStop.stop_requested()) return Clock::now();
  FPingingRun = AWorker.RunId;
  FPingEnded = {};
  try {
    std::u16string host;
    {
      std::lock_guard lock(FHostLock);
      host = FHost;
    }
    FEngine.Ping(QString::fromStdU16String(host).toStdString(), FReceiveTimeoutMs, AStop);
  } catch (const EIdLookupAbandoned&) {
    // Given up after a stop: nothing to report.
  } catch (const EIdSocketError& e) {
    FPingEnded = Clock::now();
    // The system refused the socket itself; a refused send (a broadcast address, a firewall) is
    // an ordinary failure.
    VRefused = dynamic_cast<const EIdSocketRefused*>(&e) != nullptr;
    HandOver({VRefused ? THandOver::Refused : THandOver::Failure,
              AWorker.RunId,
              {},
              e.LastError(),
              QString::fromStdString(e.Message())});
  } catch (const std::exception& e) {
    FPingEnded = Clock::now();
    HandOver({THandOver::Failure, AWorker.RunId, {}, 0, QString::fromStdString(e.what())});
  }
  return FPingEnded != Clock::time_point{} ? FPingEnded : Clock::now();
}

void TPingRun::Replied(const TReplyStatus& AReplyStatus) {
  FPingEnded = std::chrono::steady_clock::now();
  HandOver({THandOver::Reply, FPingingRun, TReplyFields::From(AReplyStatus), 0, {}});
}

void TPingRun::HandOver(THandOver AItem) {
  {
    std::lock_guard lock(FInboxLock);
    FInbox.push_back(std::move(AItem));
  }
  emit HandOversWaiting();
}

void TPingRun::ApplyHandOvers() {
  std::deque<THandOver> items;
  {
    std::lock_guard lock(FInboxLock);
    items.swap(FInbox);
  }
  for (const THandOver& item : items) {
    // Only the current run reaches the window (a slot may stop or restart it on the way).
    if (item.RunId != CurrentRun()) continue;
    switch (item.Kind) {
      case THandOver::Reply:
        emit Reply(item.Fields);
        break;
      case THandOver::Failure:
        emit Failure(item.ErrorNumber, item.Text);
        break;
      case THandOver::Refused:
        Stop();
        emit Refused(item.Text);
        break;
      case THandOver::ListTest:
        emit ListTest();
        break;
    }
  }
}
