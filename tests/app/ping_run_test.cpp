// The ping run on its own, without a window: a fake engine per test and short pauses.
#include <QtTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "IdException.h"
#include "PingRun.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kPause{100};

double MsBetween(Clock::time_point AFrom, Clock::time_point ATo) {
  return std::chrono::duration<double, std::milli>(ATo - AFrom).count();
}

// A fake engine and what the run told the window, in order.
class Fixture {
 public:
  using TBehaviour =
      std::function<void(Fixture& AFixture, const std::string& AHost, std::stop_token AStop)>;

  explicit Fixture(TBehaviour ABehaviour, milliseconds APause = kPause)
      : FBehaviour(std::move(ABehaviour)) {
    Run = std::make_unique<TPingRun>(
        TPingRun::TEngine{
            [this](const std::string& AHost, std::int32_t ATimeout, std::stop_token AStop) {
              if (++FInside > 1) ++Overlaps;
              {
                std::lock_guard lock(FLock);
                Calls.push_back({Clock::now(), AHost, Run->PingingRun()});
              }
              ReceiveTimeout = ATimeout;
              try {
                FBehaviour(*this, AHost, AStop);
              } catch (...) {
                --FInside;
                throw;
              }
              --FInside;
            }},
        APause, 1000);
    QObject::connect(Run.get(), &TPingRun::Reply, [this](const TReplyFields& AReply) {
      Seen.push_back(QStringLiteral("reply %1").arg(AReply.FromIpAddress));
    });
    QObject::connect(Run.get(), &TPingRun::Failure, [this](int AError, const QString& AText) {
      Seen.push_back(QStringLiteral("failure %1 %2").arg(AError).arg(AText));
    });
    QObject::connect(Run.get(), &TPingRun::Refused, [this](const QString& AText) {
      Seen.push_back(QStringLiteral("refused %1").arg(AText));
    });
    QObject::connect(Run.get(), &TPingRun::ListTest,
                     [this] { Seen.push_back(QStringLiteral("list test")); });
    Run->SetHost(QStringLiteral("192.168.1.1"));
  }
  ~Fixture() { Run->Finish(); }  // the run's workers end before the fake they call

  // Raises the reply event as the echo client does inside Ping.
  void Reply(const std::string& AFrom) {
    TReplyStatus record;
    record.SetFromIpAddress(AFrom);
    record.SetBytesReceived(32);
    record.SetTimeToLive(64);
    {
      std::lock_guard lock(FLock);
      Replies.push_back(Clock::now());
    }
    Run->Replied(record);
  }
  std::string Tag() const { return "run-" + std::to_string(Run->PingingRun()); }

  int CallCount() {
    std::lock_guard lock(FLock);
    return static_cast<int>(Calls.size());
  }

  struct TCall {
    Clock::time_point At;
    std::string Host;
    std::uint64_t Run;
  };
  std::unique_ptr<TPingRun> Run;
  QStringList Seen;  // on the UI thread
  std::mutex FLock;
  std::vector<TCall> Calls;
  std::vector<Clock::time_point> Replies;
  std::atomic<int> Overlaps{0};
  std::atomic<int> ReceiveTimeout{0};

 private:
  TBehaviour FBehaviour;
  std::atomic<int> FInside{0};
};

// A name lookup as the engine makes it: it would take ASeconds, unless the stop comes first.
void LookUpSlowly(std::stop_token AStop, int ASeconds) {
  std::mutex lock;
  std::condition_variable_any wake;
  std::unique_lock guard(lock);
  if (wake.wait_for(guard, AStop, std::chrono::seconds(ASeconds), [] { return false; })) return;
  if (AStop.stop_requested()) throw EIdLookupAbandoned();
  throw EIdSocketError(11002,
                       "Socket Error # 11002\r\nName server did not answer; try again later.");
}

}  // namespace

class PingRunTest : public QObject {
  Q_OBJECT

 private slots:
  void cyclesReportThenPauseFromTheOutcome();
  void stopDropsWhatTheRunHandsOverLater();
  void aStopGivesUpTheLookupAndFreesTheEngineAtOnce();
  void restartWaitsForAPingInProgress();
  void failures_data();
  void failures();
  void hostIsTrimmedAndReadEveryCycle();
  void destructionWaitsForThePingButNotForALookup();
};

// Each cycle: the ping, its outcome, the pause counted from the outcome, the list test. The fake
// engine takes 150 ms more after the reply event, so a pause of 300 ms counted from the end of the
// ping would start the next one 450 ms after the reply instead of 300.
void PingRunTest::cyclesReportThenPauseFromTheOutcome() {
  Fixture f(
      [](Fixture& AFixture, const std::string&, std::stop_token) {
        AFixture.Reply("192.168.1.1");
        std::this_thread::sleep_for(milliseconds(150));  // the engine closes its socket, and so on
      },
      milliseconds(300));
  f.Run->Start();
  QCOMPARE(f.Run->CurrentRun(), 1u);
  QTRY_VERIFY_WITH_TIMEOUT(f.CallCount() >= 4, 5000);
  f.Run->Stop();
  QVERIFY(!f.Run->Running());
  QCOMPARE(f.ReceiveTimeout.load(), 1000);
  QCOMPARE(f.Seen.mid(0, 4),
           (QStringList{"reply 192.168.1.1", "list test", "reply 192.168.1.1", "list test"}));
  std::lock_guard lock(f.FLock);
  for (int i = 0; i < 3; ++i) {
    const double gap = MsBetween(f.Replies[i], f.Calls[i + 1].At);
    QVERIFY2(gap >= 295 && gap < 420,
             qPrintable(QStringLiteral("reply to next ping: %1 ms").arg(gap)));
  }
}

void PingRunTest::stopDropsWhatTheRunHandsOverLater() {
  std::atomic<bool> inPing{false};
  Fixture f([&](Fixture& AFixture, const std::string&, std::stop_token) {
    inPing = true;
    std::this_thread::sleep_for(milliseconds(150));  // a receive wait: not cut short by a stop
    AFixture.Reply("192.168.1.1");
    throw EIdIcmpException("late");
  });
  f.Run->Start();
  QTRY_VERIFY(inPing.load());
  f.Run->Stop();
  QTest::qWait(400);
  QCOMPARE(f.Seen, QStringList());
  QCOMPARE(f.CallCount(), 1);  // and no ping after the stop
}

// Stop during a lookup, start again: the old worker lets go of the engine at once, and the new
// run's first ping goes out without waiting for the lookup. Only one worker is ever on the engine.
void PingRunTest::aStopGivesUpTheLookupAndFreesTheEngineAtOnce() {
  Fixture f([](Fixture& AFixture, const std::string& AHost, std::stop_token AStop) {
    if (AHost == "nosuch.example") LookUpSlowly(AStop, 10);
    AFixture.Reply(AFixture.Tag());
  });
  f.Run->SetHost(QStringLiteral("nosuch.example"));
  f.Run->Start();
  QTRY_COMPARE(f.CallCount(), 1);
  QTest::qWait(200);
  f.Run->Stop();
  f.Run->SetHost(QStringLiteral("192.168.1.1"));
  const auto restarted = Clock::now();
  f.Run->Start();
  QTRY_COMPARE(f.CallCount(), 2);
  QTRY_VERIFY(!f.Seen.isEmpty());
  std::lock_guard lock(f.FLock);
  const double ms = MsBetween(restarted, f.Calls[1].At);
  // The lookup would hold it for 10 s.
  QVERIFY2(ms < 1000, qPrintable(QStringLiteral("new run's first ping after %1 ms").arg(ms)));
  QCOMPARE(f.Seen.first(), QStringLiteral("reply run-2"));
  QCOMPARE(f.Overlaps.load(), 0);
}

// A ping that is in its receive wait is not cut short: the new run's first ping waits for it.
void PingRunTest::restartWaitsForAPingInProgress() {
  Fixture f([](Fixture& AFixture, const std::string&, std::stop_token) {
    const std::string tag = AFixture.Tag();
    std::this_thread::sleep_for(milliseconds(200));
    AFixture.Reply(tag);
  });
  f.Run->Start();
  QTRY_COMPARE(f.CallCount(), 1);
  f.Run->Stop();
  f.Run->Start();
  QTRY_COMPARE(f.CallCount(), 2);
  QTRY_VERIFY(!f.Seen.isEmpty());
  QCOMPARE(f.Seen.first(), QStringLiteral("reply run-2"));
  QCOMPARE(f.Overlaps.load(), 0);
  std::lock_guard lock(f.FLock);
  QVERIFY(MsBetween(f.Calls[0].At, f.Calls[1].At) >= 190);
  QCOMPARE(f.Calls[1].Run, 2u);
}

void PingRunTest::failures_data() {
  // What the engine raises: 11001, "socket" (a refused socket), "send" (a refused datagram), or a
  // decoding failure.
  QTest::addColumn<QString>("raised");
  QTest::addColumn<QString>("seen");
  QTest::addColumn<bool>("goesOn");
  QTest::newRow("host not found") << "11001"
                                  << "failure 11001 Socket Error # 11001\r\nHost not found."
                                  << true;
  QTest::newRow("socket refused: the run ends")
      << "socket"
      << "refused Socket Error # 10013\r\nAccess denied." << false;
  QTest::newRow("send refused: an ordinary failure")
      << "send"
      << "failure 10013 Socket Error # 10013\r\nAccess denied." << true;
  QTest::newRow("not a socket error") << "decoding"
                                      << "failure 0 Not enough bytes received" << true;
}

void PingRunTest::failures() {
  QFETCH(QString, raised);
  QFETCH(QString, seen);
  QFETCH(bool, goesOn);
  Fixture f([raised](Fixture&, const std::string&, std::stop_token) {
    constexpr const char* denied = "Socket Error # 10013\r\nAccess denied.";
    if (raised == "11001") throw EIdSocketError(11001, "Socket Error # 11001\r\nHost not found.");
    if (raised == "socket") throw EIdSocketRefused(10013, denied);
    if (raised == "send") throw EIdSendRefused(10013, denied);
    throw EIdIcmpException("Not enough bytes received");
  });
  f.Run->Start();
  QTRY_COMPARE(f.Seen.value(0), seen);
  QCOMPARE(f.Run->Running(), goesOn);
  QTest::qWait(static_cast<int>(kPause.count()) * 3);
  if (goesOn) {
    QVERIFY(f.CallCount() >= 2);
    QCOMPARE(f.Seen.value(1), QStringLiteral("list test"));
    QCOMPARE(f.Seen.value(2), seen);
  } else {
    QCOMPARE(f.CallCount(), 1);
    QCOMPARE(f.Seen.size(), 1);
  }
}

void PingRunTest::hostIsTrimmedAndReadEveryCycle() {
  Fixture f([](Fixture& AFixture, const std::string&, std::stop_token) {
    AFixture.Reply("192.168.1.1");
  });
  f.Run->SetHost(QStringLiteral("  192.168.1.1\t"));
  f.Run->Start();
  QTRY_COMPARE(f.CallCount(), 1);
  f.Run->SetHost(QStringLiteral("\u3000far.lab\n"));
  QTRY_COMPARE(f.CallCount(), 2);
  f.Run->SetHost(QStringLiteral(" \r\n"));
  QTRY_COMPARE(f.CallCount(), 3);
  f.Run->Stop();
  std::lock_guard lock(f.FLock);
  QCOMPARE(QString::fromStdString(f.Calls[0].Host), QStringLiteral("192.168.1.1"));
  // Only codes up to 32 are trimmed: the ideographic space stays.
  QCOMPARE(QString::fromStdString(f.Calls[1].Host), QStringLiteral("\u3000far.lab"));
  QCOMPARE(QString::fromStdString(f.Calls[2].Host), QString());
}

// Destroying the run stops it and joins its workers: a receive wait is waited for, a lookup is not.
void PingRunTest::destructionWaitsForThePingButNotForALookup() {
  for (const bool lookup : {false, true}) {
    std::atomic<bool> inPing{false};
    Clock::time_point entered;
    auto f = std::make_unique<Fixture>(
        [&](Fixture& AFixture, const std::string&, std::stop_token AStop) {
          entered = Clock::now();
          inPing = true;
          if (lookup) LookUpSlowly(AStop, 10);
          std::this_thread::sleep_for(milliseconds(600));  // a receive wait
          AFixture.Reply("0.0.0.0");
        });
    f->Run->Start();
    QTRY_VERIFY(inPing.load());
    const auto start = Clock::now();
    f.reset();
    if (lookup) {
      const double ms = MsBetween(start, Clock::now());
      QVERIFY2(ms < 1000, qPrintable(QStringLiteral("%1 ms").arg(ms)));  // not the 10 s lookup
    } else {
      const double ms = MsBetween(entered, Clock::now());
      QVERIFY2(ms >= 590, qPrintable(QStringLiteral("%1 ms after the ping began").arg(ms)));
    }
  }
}

QTEST_GUILESS_MAIN(PingRunTest)
#include "ping_run_test.moc"
