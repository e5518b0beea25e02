// The graph of a run: round-trip time against wall-clock time, losses, error reports and failed
// cycles marked at their times, each in a colour of its own. Hovering a mark shows its time and its
// line; a drag or the wheel zooms into a span, a double click goes back to the whole run.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "History.h"

// The graph's colours, for a light or a dark background.
struct TGraphColours {
  QColor Background, Text, Grid, RoundTrip, Loss, ErrorReport, Failure;
  static TGraphColours For(const QPalette& APalette);
};

class THistoryGraph : public QWidget {
  Q_OBJECT

 public:
  explicit THistoryGraph(const THistory& AHistory, QWidget* AParent = nullptr);

  // The run drawn (one of the history's), or none; the view goes back to the whole run.
  void SetRun(const THistoryRun* ARun);
  const THistoryRun* Run() const { return FRun; }

  // The span in view, in ms since 1970: the whole run (which grows while it goes on) unless zoomed.
  std::int64_t ViewFromMs() const;
  std::int64_t ViewToMs() const;
  bool Zoomed() const { return FZoomed; }
  // Zooms into a span (kept within the run, at least a second); the whole run again when it
  // covers it.
  void SetSpan(std::int64_t AFromMs, std::int64_t AToMs);
  void ShowWholeRun();
  // The history changed: draws again (the whole run's view follows a run that goes on).
  void Refresh();

  // Where the round trips are drawn, and the lanes of the marks above them.
  QRect PlotRect() const;
  QRect LaneRect(TOutcomeKind AKind, bool AErrorReport) const;
  // The x of a time in the widget, and the time at an x.
  int XOf(std::int64_t ATimeMs) const;
  std::int64_t TimeAt(int AX) const;
  // The y of a round trip in the widget.
  int YOf(std::uint32_t ARoundTripMs) const;
  std::uint32_t ScaleMs() const { return FScaleMs; }

  // The outcome drawn nearest to APoint (within a few pixels), as an index into the run's
  // outcomes; -1 for none.
  int OutcomeAt(const QPoint& APoint) const;
  // What hovering an outcome shows: its time, then its line(s) as the reply list has them.
  QString MarkText(const TOutcome& AOutcome) const;

  TGraphColours Colours() const { return TGraphColours::For(palette()); }

 signals:
  // The span in view changed: a zoom, or back to the whole run.
  void SpanChanged();

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  bool event(QEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void wheelEvent(QWheelEvent* AEvent) override;

 private:
  // Per column of pixels in the plot: the answers' lowest and highest round trip, and the marks
  // that fall there.
  struct TColumn {
    std::uint32_t Low = UINT32_MAX, High = 0;
    int Answers = 0, Pings = 0, Losses = 0;
    bool Error = false, Failure = false;
  };
  // The view's columns, made again when the run, the span or the width change; a run that grows
  // adds only its new outcomes.
  const std::vector<TColumn>& Columns() const;
  void UpdateScale();
  // The height of a row of text (the legend, the time labels) and the width of the round-trip
  // labels, from the font.
  int TextRow() const;
  int LeftMargin() const;
  static QString ScaleLabel(std::uint32_t AMs);
  std::int64_t WholeFromMs() const;
  std::int64_t WholeToMs() const;

  const THistory& FHistory;
  const THistoryRun* FRun = nullptr;
  bool FZoomed = false;
  std::int64_t FFromMs = 0, FToMs = 0;  // the zoomed span
  std::uint32_t FScaleMs = 1;           // the round-trip axis goes from 0 to this
  int FDragFrom = -1, FDragTo = -1;     // a drag's x while it goes on
  mutable std::vector<TColumn> FColumns;
  mutable const THistoryRun* FColumnsRun = nullptr;
  mutable std::int64_t FColumnsFrom = 0, FColumnsTo = 0;
  mutable std::size_t FColumnsDone = 0;   // the run's outcomes counted so far (index past the last)
  mutable std::size_t FColumnsCount = 0;  // how many of them fall in the view
};
