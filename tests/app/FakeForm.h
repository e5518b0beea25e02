// The main window with a fake echo engine in its run: a test decides, per ping and on the worker
// thread, what the engine does.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "IdException.h"
#include "Unit1.h"

// What the fake engine offers a test's behaviour, on the worker thread.
class FakeEngine {
 public:
  using TBehaviour = std::function<void(FakeEngine& AEngine, const std::string& AHost)>;

  explicit FakeEngine(TBehaviour ABehaviour) : FBehaviour(std::move(ABehaviour)) {}

  // Raises the reply event as the echo client does inside Ping.
  void Reply(const std::string& AFrom, std::int32_t ABytes, std::uint8_t ATtl, std::uint32_t ARtt,
             TReplyStatusTypes AKind, std::uint32_t AMtu = 0) {
    TReplyStatus record;
    record.SetNextHopMtu(AMtu);
    record.SetFromIpAddress(AFrom);
    record.SetBytesReceived(ABytes);
    record.SetTimeToLive(ATtl);
    record.SetMsRoundTripTime(ARtt);
    record.SetReplyStatusType(AKind);
    FForm->IdIcmpClient1Reply(*FForm->IdIcmpClient1, record);
  }
  std::uint64_t Pinging() const { return FForm->PingingRun(); }
  int Pings() const { return FPings.load(); }

  std::vector<std::string> Hosts() {
    std::lock_guard lock(FLock);
    return FHosts;
  }

  TPingRun::TEngine Engine() {
    return {[this](const std::string& AHost, std::int32_t, std::stop_token) {
      {
        std::lock_guard lock(FLock);
        FHosts.push_back(AHost);
      }
      ++FPings;
      if (FBehaviour) FBehaviour(*this, AHost);
    }};
  }
  void SetForm(TForm1* AForm) { FForm = AForm; }

 private:
  TBehaviour FBehaviour;
  TForm1* FForm = nullptr;
  std::mutex FLock;
  std::vector<std::string> FHosts;
  std::atomic<int> FPings{0};
};

// An engine that answers every ping at once like a near host.
inline void Answer(FakeEngine& AForm, const std::string&) {
  AForm.Reply("192.168.1.1", 32, 64, 1, rsEcho);
}

// The window over a fake engine. The engine outlives the window's run, which the window stops and
// waits for when it goes.
class FakeForm : public TForm1 {
 public:
  using TEngine = FakeEngine::TBehaviour;

  explicit FakeForm(TEngine ABehaviour = {})
      : FakeForm(std::make_shared<FakeEngine>(std::move(ABehaviour))) {}

  std::vector<std::string> Hosts() { return FEngine->Hosts(); }
  int Pings() const { return FEngine->Pings(); }

 private:
  explicit FakeForm(std::shared_ptr<FakeEngine> AEngine)
      : TForm1(Kept(AEngine)), FEngine(std::move(AEngine)) {
    FEngine->SetForm(this);
  }
  // The run's engine keeps the fake alive as long as the run may call it.
  static TPingRun::TEngine Kept(const std::shared_ptr<FakeEngine>& AEngine) {
    TPingRun::TEngine engine = AEngine->Engine();
    return {[AEngine, ping = engine.Ping](const std::string& AHost, std::int32_t ATimeout,
                                          std::stop_token AStop) { ping(AHost, ATimeout, AStop); }};
  }

  std::shared_ptr<FakeEngine> FEngine;
};
