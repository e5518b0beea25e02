// The main window: host box, Ping/停止 button, reply list, status bar with the lost-reply count and
// a clock; and the ping run that the button starts and stops on a worker thread.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "IdIcmpClient.h"
#include "ReplyReport.h"

// A status bar with two sunken text panels: panel 0 200 px wide, panel 1 the rest; no size grip.
class TStatusBar : public QWidget {
  Q_OBJECT
 public:
  explicit TStatusBar(QWidget* AParent);
  QLabel* Panel(int AIndex) const { return FPanels[AIndex]; }
  // Sets a panel's text; its accessible name follows the text (ATitle while the text is empty).
  void SetPanelText(int AIndex, const QString& AText);

 protected:
  void resizeEvent(QResizeEvent* AEvent) override;

 private:
  QLabel* FPanels[2];
  QString FTitles[2];
};

// One run's worker: its thread, and how the window tells it to stop.
class TPingThread {
 public:
  explicit TPingThread(std::uint64_t ARunId) : RunId(ARunId) {}
  ~TPingThread() { Join(); }

  const std::uint64_t RunId;
  std::thread Thread;

  void Stop();
  bool Stopped() const { return FStopped.load(); }
  // Pauses until AEnd; ends at once when the run is stopped. True when the pause ran out.
  bool PauseUntil(std::chrono::steady_clock::time_point AEnd);
  void Join() {
    if (Thread.joinable()) Thread.join();
  }
  bool Finished() const { return FFinished.load(); }
  void MarkFinished() { FFinished = true; }

 private:
  std::atomic<bool> FStopped{false};
  std::atomic<bool> FFinished{false};
  std::mutex FLock;
  std::condition_variable FWake;
};

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  static constexpr int ReceiveTimeoutMs = 1000;
  static constexpr int PauseMs = 1000;
  static constexpr int ListLimit = 100;

  explicit TForm1(QWidget* AParent = nullptr);
  ~TForm1() override;

  // The window's parts, in the window's order.
  QComboBox* ComboBox1;
  QListWidget* ListBox1;
  QPushButton* BitBtn1;
  std::unique_ptr<TIdIcmpClient> IdIcmpClient1;
  QTimer* Timer1;
  QLabel* StaticText1;
  TStatusBar* StatusBar1;

  void FormCreate();
  // The echo client's reply event, on the worker thread: copies the record and hands it over.
  void IdIcmpClient1Reply(TComponent& ASender, const TReplyStatus& AReplyStatus);
  void BitBtn1Click();
  void FormDestroy();
  void Timer1Timer();

  bool Running() const { return PingThread != nullptr; }
  // The current run's number (runs are numbered from 1); 0 while idle.
  std::uint64_t CurrentRun() const { return PingThread ? PingThread->RunId : 0; }
  std::int32_t Lost() const { return LostCount; }

 protected:
  // One ping of a cycle, on the worker thread: sets the echo client's Host and ReceiveTimeout and
  // calls Ping, which raises the reply event once. Tests put a fake engine here; a descendant that
  // overrides it calls FormDestroy in its own destructor, so that no worker outlives it.
  virtual void PingHost(const std::string& AHost);
  // The run whose ping is in progress (set on the worker, under the client lock).
  std::uint64_t PingingRun() const { return FPingingRun; }
  // Whether the echo client's raw socket is open (on the worker, under the client lock).
  virtual bool SocketOpen() const { return IdIcmpClient1 && IdIcmpClient1->BindingOpen(); }
  // Puts the window in the middle of the whole desktop.
  void CentreOnDesktop();

  void closeEvent(QCloseEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;
  bool event(QEvent* AEvent) override;
  // Enter in the host box and on the button.
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  // What a worker hands to the window, marked with its run.
  struct THandOver {
    enum TKind { Reply, Failure, Denied, ListTest } Kind;
    std::uint64_t RunId;
    TReplyFields Fields;
    QString Text;
  };

  void StartRun();
  void StopRun();
  void PingLoop(TPingThread* AThread);
  void HandOver(THandOver AItem);
  // Applies what the workers handed over, on the UI thread. Invoked by name, queued, so that the
  // hand-over itself allocates nothing across threads outside our own locked queue.
  Q_INVOKABLE void ApplyHandOvers();
  void ReportReply(const TReplyFields& AReply);
  void AppendLine(const QString& ALine);
  void ReapFinishedWorkers();
  // The theme's colours, made readable (Colours.h).
  void ApplyColours();
  // Centres again while the frame's size is still coming in from the window manager.
  void CentreWithFrame();
  // Takes back a maximised or full-screen state.
  void KeepNormalState();
  // Wayland: the steps back from a maximised state that the compositor has granted.
  void LeaveMaximised();

  std::unique_ptr<TPingThread> PingThread;                    // the current run's worker
  std::vector<std::unique_ptr<TPingThread>> FStoppedThreads;  // workers of stopped runs
  std::uint64_t FRunCounter = 0;
  std::int32_t LostCount = 0;
  bool FCentred = false;
  QTimer* FFrameTimer = nullptr;
  std::chrono::steady_clock::time_point FFrameWaitEnd;
  QMargins FCentredFrame{-1, -1, -1, -1};  // the frame the window was last centred with
  QTimer* FLeaveTimer = nullptr;
  enum class TLeave { None, AwaitSize, ShowFrame, AwaitNormal } FLeave = TLeave::None;
  int FLeaveTicks = 0;

  std::mutex FClientLock;  // one worker at a time on the echo client
  std::uint64_t FPingingRun = 0;
  // When the ping in progress came to its outcome: the reply event, or the failure (on the worker,
  // under the client lock). The pause is counted from here, not from when the worker got round to
  // pausing: the hand-over wakes the UI thread, which may take the worker's processor for a while.
  std::chrono::steady_clock::time_point FPingEnded;

  std::mutex FHostLock;  // the host box's text, kept for the workers
  std::u16string FHostText;

  std::mutex FInboxLock;  // hand-overs waiting for the UI thread, in order
  std::deque<THandOver> FInbox;
};
