// Starts a window the way the program does and watches it, for the benchmark. Built twice from this
// file with the same flags: bench_window starts the real window (fonts, TForm1, the icon after the
// first paint, as app/main.cpp does) and bench_bare_window a bare Qt Widgets window of the same
// size and title (a plain QWidget).
//
//   bench_window startup HOLD_MS       prints "first-paint NS" (CLOCK_MONOTONIC) when the window's
//                                      first paint is done, stays HOLD_MS longer, quits; before
//                                      that, "stage NAME NS" as start-up passes its steps
//   bench_bare_window startup HOLD_MS label
//                                      the same with one text label in the bare window (what the
//                                      first text on screen costs)
//   bench_window idle SECONDS          from 2 s after the first paint, idles SECONDS and prints
//                                      "idle CPU_US WALL_US" (the process's CPU time, all threads)
//   bench_window run HOST SECONDS      (real window only) types HOST into the host box, presses the
//                                      Ping button, lets the run go SECONDS, presses it again and
//                                      prints "run LINES LOST"
//   bench_window history HOST SECONDS  (real window only) keeps a day of history (86,400
//                                      outcomes in a finished run), starts a run on HOST, opens the history
//                                      window on the day's run, and from 2 s later idles SECONDS
//                                      and prints "idle CPU_US WALL_US" and "history BYTES PINGS"
//                                      (the history's heap bytes by its own count, the outcomes of
//                                      the run going on)
//   bench_window history-live SECONDS  (real window only) the history window over a run that has
//                                      gone on for a day and goes on, one answer a second (no
//                                      packets: the outcomes are made up), beside the idle main
//                                      window; from 2 s later idles SECONDS and prints "idle ..."
//   bench_window settings              (real window only) prints "settings TIMEOUT_MS PAUSE_MS",
//                                      the run's receive timeout and its pause between pings as
//                                      the window sets them, and starts nothing
//
// Run with QT_QPA_PLATFORM=offscreen.
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#ifndef BENCH_BARE_WINDOW
#include "Fonts.h"
#include "HistoryDay.h"
#include "HistoryWindow.h"
#include "ProgramIcon.h"
#include "Unit1.h"
#endif

#include "BenchClock.h"

namespace {

std::int64_t CpuUs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (std::int64_t{usage.ru_utime.tv_sec} + usage.ru_stime.tv_sec) * 1000000 +
         usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

// Calls AThen once, when the event loop is back after the first paint of AWindow (the paint of the
// window and of all its children, flushed to the backing store).
class TFirstPaint : public QObject {
 public:
  TFirstPaint(QWidget* AWindow, std::function<void()> AThen)
      : FWindow(AWindow), FThen(std::move(AThen)) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override {
    if (!FSeen && AEvent->type() == QEvent::Paint && AObject == FWindow) {
      FSeen = true;
      qApp->removeEventFilter(this);
      QTimer::singleShot(0, qApp, FThen);
    }
    return false;
  }

 private:
  QWidget* FWindow;
  std::function<void()> FThen;
  bool FSeen = false;
};

void Stage(const char* AName) {
  std::printf("stage %s %lld\n", AName, static_cast<long long>(NowNs()));
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: bench_window startup HOLD_MS | idle SECONDS | run HOST SECONDS | history HOST "
      "SECONDS | history-live SECONDS | settings\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
#ifndef BENCH_BARE_WINDOW
  if (mode == "settings" && argc == 2) {
    std::printf("settings %d %d\n", TForm1::ReceiveTimeoutMs, TForm1::PauseMs);
    return 0;
  }
#endif
  if (!((mode == "startup" && (argc == 3 || argc == 4)) ||
        ((mode == "idle" || mode == "history-live") && argc == 3) ||
        ((mode == "run" || mode == "history") && argc == 4))) {
    return Usage();
  }

  Stage("main");
  QApplication application(argc, argv);
  Stage("application");
#ifdef BENCH_BARE_WINDOW
  if (mode == "run" || mode == "history" || mode == "history-live") return Usage();
  auto window = std::make_unique<QWidget>();
  window->setWindowTitle(QStringLiteral("Ping  工具中文版   1.0     砚舟作品"));
  window->setFixedSize(366, 438);
  if (mode == "startup" && argc == 4)
    (new QLabel(QStringLiteral("Ping"), window.get()))->move(8, 8);
#else
  if (argc == 4 && mode == "startup") return Usage();
  RegisterTahomaMetricFont();
  Stage("fonts");
  auto window = std::make_unique<TForm1>();
  SetProgramIconAfterFirstPaint(window.get());
#endif
  Stage("window");

  std::function<void()> painted;
  if (mode == "startup") {
    const int hold = std::atoi(argv[2]);
    painted = [hold] {
      std::printf("first-paint %lld\n", static_cast<long long>(NowNs()));
      std::fflush(stdout);
      QTimer::singleShot(hold, qApp, &QApplication::quit);
    };
  } else if (mode == "idle") {
    const int seconds = std::atoi(argv[2]);
    painted = [seconds] {
      QTimer::singleShot(2000, qApp, [seconds] {
        const std::int64_t cpu = CpuUs();
        const std::int64_t wall = NowNs();
        QTimer::singleShot(seconds * 1000, qApp, [cpu, wall] {
          std::printf("idle %lld %lld\n", static_cast<long long>(CpuUs() - cpu),
                      static_cast<long long>((NowNs() - wall) / 1000));
          std::fflush(stdout);
          QApplication::quit();
        });
      });
    };
  } else if (mode == "history-live") {
#ifndef BENCH_BARE_WINDOW
    const int seconds = std::atoi(argv[2]);
    painted = [seconds] {
      auto* history = new THistory;
      const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
      AddDayOfHistory(*history, now - 1000LL * (kOutcomesInADay + 1), false);
      auto* view = new THistoryWindow(*history);
      view->show();
      auto* pings = new QTimer(qApp);
      QObject::connect(pings, &QTimer::timeout, qApp, [history, view] {
        static std::uint16_t sequence = 0;
        history->AddReply(QDateTime::currentMSecsSinceEpoch(), "192.168.1.1", 32, 64,
                          2 + sequence % 7, rsEcho, sequence);
        ++sequence;
        view->Refresh();
      });
      pings->start(1000);
      QTimer::singleShot(2000, qApp, [seconds] {
        const std::int64_t cpu = CpuUs();
        const std::int64_t wall = NowNs();
        QTimer::singleShot(seconds * 1000, qApp, [cpu, wall] {
          std::printf("idle %lld %lld\n", static_cast<long long>(CpuUs() - cpu),
                      static_cast<long long>((NowNs() - wall) / 1000));
          std::fflush(stdout);
          QApplication::quit();  // the process ends: the history and its window go with it
        });
      });
    };
#endif
  } else if (mode == "history") {
#ifndef BENCH_BARE_WINDOW
    const QString host = QString::fromLocal8Bit(argv[2]);
    const int seconds = std::atoi(argv[3]);
    TForm1* form = window.get();
    painted = [form, host, seconds] {
      AddDayOfHistory(form->History(),
                      QDateTime::currentMSecsSinceEpoch() - 1000LL * (kOutcomesInADay + 2));
      form->ComboBox1->setEditText(host);
      form->BitBtn1Click();
      form->ShowHistory();
      form->HistoryWindow()->RunBox->setCurrentIndex(1);  // the day, redrawn as the run goes on
      QTimer::singleShot(2000, qApp, [form, seconds] {
        const std::int64_t cpu = CpuUs();
        const std::int64_t wall = NowNs();
        QTimer::singleShot(seconds * 1000, qApp, [form, cpu, wall] {
          std::printf("idle %lld %lld\n", static_cast<long long>(CpuUs() - cpu),
                      static_cast<long long>((NowNs() - wall) / 1000));
          const THistoryRun* run = form->History().Current();
          std::printf("history %zu %zu\n", form->History().MemoryBytes(),
                      run ? run->Outcomes.size() : std::size_t{0});
          std::fflush(stdout);
          form->BitBtn1Click();
          QApplication::quit();
        });
      });
    };
#endif
  } else {
#ifndef BENCH_BARE_WINDOW
    const QString host = QString::fromLocal8Bit(argv[2]);
    const int seconds = std::atoi(argv[3]);
    TForm1* form = window.get();
    painted = [form, host, seconds] {
      form->ComboBox1->setEditText(host);
      form->BitBtn1Click();
      QTimer::singleShot(seconds * 1000, qApp, [form] {
        form->BitBtn1Click();
        std::printf("run %d %d\n", form->ListBox1->count(), form->Lost());
        std::fflush(stdout);
        QApplication::quit();
      });
    };
#endif
  }
  TFirstPaint watch(window.get(), painted);
  window->show();
  Stage("shown");
  const int result = application.exec();
  window.reset();
  return result;
}
