// The main window with a fake echo engine in place of the real one: a test decides, per ping and
// on the worker thread, what the engine does.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "IdException.h"
#include "Unit1.h"

class FakeForm : public TForm1 {
 public:
  using TEngine = std::function<void(FakeForm& AForm, const std::string& AHost)>;

  explicit FakeForm(TEngine AEngine = {}) : FEngine(std::move(AEngine)) {}
  ~FakeForm() override { FormDestroy(); }  // no worker may outlive the fake engine

  // Raises the reply event as the echo client does inside Ping.
  void Reply(const std::string& AFrom, std::int32_t ABytes, std::uint8_t ATtl, std::uint32_t ARtt,
             TReplyStatusTypes AKind) {
    TReplyStatus record;
    record.SetFromIpAddress(AFrom);
    record.SetBytesReceived(ABytes);
    record.SetTimeToLive(ATtl);
    record.SetMsRoundTripTime(ARtt);
    record.SetReplyStatusType(AKind);
    IdIcmpClient1Reply(*IdIcmpClient1, record);
  }
  std::uint64_t Pinging() const { return PingingRun(); }

  std::vector<std::string> Hosts() {
    std::lock_guard lock(FLock);
    return FHosts;
  }
  int Pings() const { return FPings.load(); }

 protected:
  void PingHost(const std::string& AHost) override {
    {
      std::lock_guard lock(FLock);
      FHosts.push_back(AHost);
    }
    ++FPings;
    if (FEngine) FEngine(*this, AHost);
  }

 private:
  TEngine FEngine;
  std::mutex FLock;
  std::vector<std::string> FHosts;
  std::atomic<int> FPings{0};
};
