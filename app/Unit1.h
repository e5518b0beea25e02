// The main window: host box, Ping/停止 button, reply list, status bar with the lost-reply count and
// a clock. The ping run that the button starts and stops is TPingRun; the window reacts to it.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <memory>

#include "History.h"
#include "IdIcmpClient.h"
#include "PingRun.h"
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

class THistoryWindow;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  static constexpr int ReceiveTimeoutMs = 1000;
  static constexpr int PauseMs = 1000;
  static constexpr int ListLimit = 100;

  // The window with its echo client as the run's engine.
  explicit TForm1(QWidget* AParent = nullptr);
  // The window with another engine in the run (tests); the echo client is made all the same.
  explicit TForm1(TPingRun::TEngine AEngine, QWidget* AParent = nullptr);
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
  // The echo client's reply event, on the worker thread: the run copies the record and hands it
  // over.
  void IdIcmpClient1Reply(TComponent& ASender, const TReplyStatus& AReplyStatus);
  void BitBtn1Click();
  void FormDestroy();
  void Timer1Timer();

  bool Running() const { return PingRun && PingRun->Running(); }
  // The current run's number (runs are numbered from 1); 0 while idle.
  std::uint64_t CurrentRun() const { return PingRun ? PingRun->CurrentRun() : 0; }
  // The run whose ping is in progress (on the worker thread, inside a ping).
  std::uint64_t PingingRun() const { return PingRun ? PingRun->PingingRun() : 0; }
  std::int32_t Lost() const { return LostCount; }

  // The run's history: every outcome of every run since the program started.
  const THistory& History() const { return FHistory; }
  THistory& History() { return FHistory; }
  // Opens the history window (or brings it forward): the list's context menu, Ctrl+H, or a double
  // click on the lost count.
  void ShowHistory();
  QAction* HistoryAction() const { return FHistoryAction; }
  // The history window once opened, or null.
  THistoryWindow* HistoryWindow() const { return FHistoryWindow; }

 protected:
  // Puts the window in the middle of the whole desktop.
  void CentreOnDesktop();

  void closeEvent(QCloseEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;
  bool event(QEvent* AEvent) override;
  // Enter in the host box and on the button; a double click on the lost count.
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

 private:
  // The echo client as the run's engine: Host, ReceiveTimeout and the stop token, then Ping.
  TPingRun::TEngine ClientEngine();
  void StopRun();
  void ReportReply(const TReplyFields& AReply);
  void ReportFailure(int AErrorNumber, const QString& AMessage);
  void ReportRefused(const QString& AMessage);
  void AppendLine(const QString& ALine);
  // The history window, if open, follows what was just kept.
  void HistoryChanged();
  // The theme's colours, made readable (Colours.h).
  void ApplyColours();
  // Centres again while the frame's size is still coming in from the window manager.
  void CentreWithFrame();
  // Takes back a maximised or full-screen state.
  void KeepNormalState();
  // Wayland: the steps back from a maximised state that the compositor has granted.
  void LeaveMaximised();

  std::unique_ptr<TPingRun> PingRun;  // the ping run and its workers
  std::int32_t LostCount = 0;
  THistory FHistory;
  QAction* FHistoryAction = nullptr;
  THistoryWindow* FHistoryWindow = nullptr;
  bool FCentred = false;
  QTimer* FFrameTimer = nullptr;
  std::chrono::steady_clock::time_point FFrameWaitEnd;
  QMargins FCentredFrame{-1, -1, -1, -1};  // the frame the window was last centred with
  QTimer* FLeaveTimer = nullptr;
  enum class TLeave { None, AwaitSize, ShowFrame, AwaitNormal } FLeave = TLeave::None;
  int FLeaveTicks = 0;
};
