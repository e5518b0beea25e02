// The ping run: the cycles that the window's button starts and stops. Each run has a worker
// thread of its own, which per cycle reads the host, pings it once, hands the outcome to the UI
// thread, pauses, and asks for the list test. The window only reacts to the run's signals.
//
// One worker at a time uses the engine: a new run's first ping waits until the old worker is done
// with it. A stopped run's worker gives up a name lookup at once (the engine's lookups honour the
// stop token handed to them); a receive wait already begun is kept, and lasts at most the receive
// timeout. Whatever a stopped run hands over afterwards is dropped.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "IdIcmpClient.h"
#include "ReplyReport.h"

class TPingRun : public QObject {
  Q_OBJECT

 public:
  // What a cycle asks of the echo engine, on the worker thread.
  struct TEngine {
    // One ping of AHost that waits at most AReceiveTimeoutMs for the answer. The engine's reply
    // event calls Replied on this thread, inside the call. A stop request on AStop gives up a name
    // lookup in progress (the engine raises EIdLookupAbandoned). Failures leave as exceptions.
    // A socket that the system refuses (EIdSocketRefused) ends the run; every other failure
    // (a refused send, EIdSendRefused, among them) is reported and the run goes on.
    std::function<void(const std::string& AHost, std::int32_t AReceiveTimeoutMs,
                       std::stop_token AStop)>
        Ping;
  };

  TPingRun(TEngine AEngine, std::chrono::milliseconds APause, std::int32_t AReceiveTimeoutMs,
           QObject* AParent = nullptr);
  // Stops the run and waits for every worker (Finish).
  ~TPingRun() override;

  // On the UI thread. Start is false when no thread could be made for the run (it stays idle).
  bool Start();
  void Stop();
  // Stops the run and waits until every worker has ended: nothing runs on the engine afterwards.
  // The engine's reply event may still reach Replied meanwhile, so the owner keeps this object
  // reachable until Finish returns.
  void Finish();
  bool Running() const { return PingThread != nullptr; }
  // The current run's number (runs are numbered from 1); 0 while idle.
  std::uint64_t CurrentRun() const;
  // The host text that every cycle reads; blanks and control characters around it are dropped.
  void SetHost(const QString& AText);
  QString Host() const;

  // The engine's reply event, on the worker thread inside TEngine::Ping: hands the reply's fields
  // over to the UI thread.
  void Replied(const TReplyStatus& AReplyStatus);
  // The run whose ping is in progress (on the worker, inside TEngine::Ping).
  std::uint64_t PingingRun() const { return FPingingRun; }

 signals:
  // What the current run brings, on the UI thread, in the order in which it arose.
  void Reply(const TReplyFields& AReply);
  // A failed cycle; the run goes on. AErrorNumber is the socket error number (10013, 11001, ...),
  // 0 for failures that have none.
  void Failure(int AErrorNumber, const QString& AMessage);
  // The system refused the engine's socket: the run has ended.
  void Refused(const QString& AMessage);
  // After each cycle's pause, before the next ping.
  void ListTest();
  // From a worker: hand-overs wait in the inbox (queued to ApplyHandOvers on the UI thread).
  void HandOversWaiting();

 private:
  struct TWorker;
  struct THandOver {
    enum TKind { Reply, Failure, Refused, ListTest } Kind;
    std::uint64_t RunId;
    TReplyFields Fields;
    int ErrorNumber;
    QString Text;
  };

  void PingLoop(TWorker& AWorker, std::stop_token AStop);
  // Returns when the cycle's ping has ended, with the time its outcome came.
  std::chrono::steady_clock::time_point PingOnce(TWorker& AWorker, std::stop_token AStop,
                                                 bool& VRefused);
  void HandOver(THandOver AItem);
  void ApplyHandOvers();
  void ReapFinishedWorkers();

  const TEngine FEngine;
  const std::chrono::milliseconds FPause;
  const std::int32_t FReceiveTimeoutMs;

  std::unique_ptr<TWorker> PingThread;             // the current run's worker
  std::vector<std::unique_ptr<TWorker>> FStopped;  // workers of stopped runs, until they end
  std::uint64_t FRunCounter = 0;

  std::mutex FEngineLock;  // one worker at a time on the engine
  std::uint64_t FPingingRun = 0;
  // When the ping in progress came to its outcome (the reply event, or the failure). The pause
  // counts from here: the hand-over wakes the UI thread, which may take the processor a while.
  std::chrono::steady_clock::time_point FPingEnded;

  mutable std::mutex FHostLock;
  std::u16string FHost;

  std::mutex FInboxLock;  // hand-overs waiting for the UI thread, in order
  std::deque<THandOver> FInbox;
};
