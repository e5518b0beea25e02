// The history window: the runs of the program's life, the chosen run's graph, its statistics for
// the whole run and for the span in view, and copies of them to the clipboard (text, image, CSV).
// Opened beside the main window; it follows the run going on, and closing it changes nothing.
#pragma once

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <cstdint>
#include <utility>

#include "History.h"
#include "HistoryGraph.h"
#include "HistoryStatistics.h"

// The statistics as lines of text (also the clipboard's copy), headed by ATitle.
QString StatisticsText(const QString& ATitle, const THistoryRun& ARun,
                       const TStatistics& AStatistics);
// The run's outcomes as CSV: a header, then one row per outcome with its time in ISO 8601.
QString OutcomesCsv(const THistory& AHistory, const THistoryRun& ARun);
// The Chinese name of a kind of reply, and of a kind of failed cycle.
QString KindName(TReplyStatusTypes AKind);
QString FailureKindName(TFailureKind AKind);
// How a run is listed: its start's date and time and its host; "（进行中）" while it goes on.
QString RunTitle(const THistoryRun& ARun);

class THistoryWindow : public QWidget {
  Q_OBJECT

 public:
  explicit THistoryWindow(const THistory& AHistory, QWidget* AParent = nullptr);

  QComboBox* RunBox;  // newest run first
  THistoryGraph* Graph;
  QTableWidget* Table;  // rows of statistics: the whole run, the span in view
  QPushButton* WholeRunButton;
  QPushButton* CopyTextButton;
  QPushButton* CopyImageButton;
  QPushButton* CopyCsvButton;

  // The history changed: the run list, the graph and the statistics follow (while shown).
  void Refresh();
  // The run shown, or null.
  const THistoryRun* Run() const { return Graph->Run(); }
  TStatistics WholeRunStatistics() const;
  // The span in view: the whole run's unless the graph is zoomed.
  TStatistics SpanInViewStatistics() const;

  void CopyText();
  void CopyImage();
  void CopyCsv();

 protected:
  void showEvent(QShowEvent* AEvent) override;
  bool event(QEvent* AEvent) override;

 private:
  void FillRunBox();
  void RunChosen(int AIndex);
  void FillTable();
  void ApplyColours();
  // What tells whether the run shown changed: its number of outcomes and its end.
  std::pair<std::size_t, std::int64_t> ShownState() const;

  const THistory& FHistory;
  std::uint64_t FSeenVersion = UINT64_MAX;
  std::size_t FListedRuns = 0;
  std::pair<std::size_t, std::int64_t> FShown{SIZE_MAX, -2};  // the shown run's outcomes and end
  // The shown run's statistics so far, and how many of its outcomes they hold.
  mutable TStatisticsGatherer FGatherer;
  mutable const THistoryRun* FGatheredRun = nullptr;
  mutable std::size_t FGathered = 0;
};
