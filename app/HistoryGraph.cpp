/*
 * Draws one run of a THistory as a graph: round-trip time per pixel column, three lanes of marks
 * above the plot for losses, error reports and failed cycles, a time axis, a legend and tooltips
 * for the outcome under the pointer. Outcomes are folded into a per-column cache (Columns) that is
 * rebuilt when the run, the view's span or the plot's width changes, and otherwise takes in only
 * outcomes added since the last call. The view is either the whole run or a zoomed span
 * (FFromMs..FToMs) set by dragging or the wheel; SetRun and a double-click return to the whole
 * run. paintEvent does not recompute the vertical scale: FScaleMs changes only in UpdateScale,
 * which SetRun, SetSpan, ShowWholeRun and Refresh call.
 */
#include "HistoryGraph.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QImage>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "Clock.h"
#include "Colours.h"
#include "HistoryStatistics.h"
#include "ReplyReport.h"

namespace {

// Margins around the plot: the round-trip labels on the left, the legend and the three lanes of
// marks above, the time labels below; those with text grow with the font (LeftMargin, TextRow).
constexpr int kRight = 12;
// Each lane takes kLane + kLaneGap = 9 px, so the three lanes take 27 px above the plot.
constexpr int kLane = 7;
constexpr int kLaneGap = 2;
// The narrowest span a zoom may show; a finished run shorter than this is still drawn over one
// second.
constexpr std::int64_t kMinimumSpanMs = 1000;
constexpr std::int64_t kFirstSpanMs = 60000;  // a young run is drawn over its first minute
// Pixels searched left and right of the pointer for a tooltip; with kLane it also bounds the
// vertical distance.
constexpr int kHoverReach = 4;

// The lanes from the top: losses, error reports, failed cycles.
int LaneIndex(TOutcomeKind AKind, bool AErrorReport) {
  // Every non-reply (a failure or a refusal) shares the lowest lane.
  if (AKind != TOutcomeKind::Reply) return 2;
  return AErrorReport ? 1 : 0;
}

// 1, 2, 5, 10, 20, 50, ... at or above AValue.
std::uint32_t NiceCeiling(double AValue) {
  // Example: 37.4 is above 1, 2 and 5, so the step becomes 10 and 50 is returned; any value of 1
  // or less gives 1.
  double step = 1;
  for (;;) {
    for (const double factor : {1.0, 2.0, 5.0}) {
      if (step * factor >= AValue) return static_cast<std::uint32_t>(step * factor);
    }
    step *= 10;
  }
}

// Time steps of the axis, from a second to a day.
constexpr std::array<std::int64_t, 18> kSteps = {
    1000,   2000,   5000,    10000,   15000,   30000,    60000,    120000,   300000,
    600000, 900000, 1800000, 3600000, 7200000, 10800000, 21600000, 43200000, 86400000};

QColor Readable(const QColor& AText, const QColor& ABackground) {
  if (ContrastRatio(AText, ABackground) >= MinimumContrast) return AText;
  // A text colour below MinimumContrast falls back to black or white, split at luminance 0.18,
  // near where both contrast equally.
  return Luminance(ABackground) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
}

}  // namespace

TGraphColours TGraphColours::For(const QPalette& APalette) {
  TGraphColours c;
  c.Background = APalette.color(QPalette::Base);
  c.Text = Readable(APalette.color(QPalette::Text), c.Background);
  // Uses the same 0.18 threshold as Readable, so a background that gets white text also gets the
  // lighter set of mark colours.
  const bool dark = Luminance(c.Background) < 0.18;
  c.Grid = dark ? QColor(80, 88, 100) : QColor(200, 204, 210);
  c.RoundTrip = dark ? QColor(110, 170, 255) : QColor(0, 82, 204);
  c.Loss = dark ? QColor(255, 96, 96) : QColor(204, 0, 0);
  c.ErrorReport = dark ? QColor(255, 184, 64) : QColor(184, 102, 0);
  c.Failure = dark ? QColor(214, 150, 255) : QColor(128, 40, 176);
  return c;
}

THistoryGraph::THistoryGraph(const THistory& AHistory, QWidget* AParent)
    : QWidget(AParent), FHistory(AHistory) {
  setMouseTracking(true);
  setMinimumSize(320, 160);
  setAccessibleName(QStringLiteral("往返时间和丢包的图"));
  setAccessibleDescription(
      QStringLiteral("往返时间随时间变化的曲线；丢包、错误回应和失败的周期在上方各有一行标记。"
                     "拖动或滚轮放大，双击回到整个运行。"));
}

// The pointer is kept, not copied; this relies on THistory keeping each run at a fixed address. A
// null run shows an empty axis from 0 to one minute. Any zoom is dropped.
void THistoryGraph::SetRun(const THistoryRun* ARun) {
  FRun = ARun;
  FZoomed = false;
  Refresh();
  emit SpanChanged();
}

std::int64_t THistoryGraph::WholeFromMs() const {
  return FRun ? FRun->StartMs : 0;
}

std::int64_t THistoryGraph::WholeToMs() const {
  if (!FRun) return kFirstSpanMs;
  const std::int64_t last = FRun->LastMs();
  // A finished run spans start to end, at least one second.
  if (!FRun->Running()) return std::max(last, FRun->StartMs + kMinimumSpanMs);
  // A run going on is drawn up to a little past its last outcome: a minute, or the first time step
  // beyond a twentieth of its length. The view (and what is counted for it) stays put until the
  // run reaches its end, and the time axis does not creep.
  const std::int64_t elapsed = last - FRun->StartMs;
  // Example: 30 minutes elapsed is 1,800,000 ms; a twentieth, 90,000, picks the 120,000 step, and
  // the view ends at start + (15 + 1) × 120,000, that is 32 minutes. Beyond a day the step stays a
  // day.
  std::int64_t step = kSteps.back();
  for (const std::int64_t candidate : kSteps) {
    if (candidate >= elapsed / 20) {
      step = candidate;
      break;
    }
  }
  step = std::max(step, kFirstSpanMs);
  return FRun->StartMs + (elapsed / step + 1) * step;
}

std::int64_t THistoryGraph::ViewFromMs() const {
  return FZoomed ? FFromMs : WholeFromMs();
}

std::int64_t THistoryGraph::ViewToMs() const {
  return FZoomed ? FToMs : WholeToMs();
}

void THistoryGraph::SetSpan(std::int64_t AFromMs, std::int64_t AToMs) {
  if (!FRun) return;
  const std::int64_t wholeFrom = WholeFromMs();
  const std::int64_t wholeTo = WholeToMs();
  if (AToMs < AFromMs) std::swap(AFromMs, AToMs);
  // Spans under a second widen about their middle: 10,000..10,400 becomes 9,700..10,700.
  if (AToMs - AFromMs < kMinimumSpanMs) {
    const std::int64_t middle = AFromMs + (AToMs - AFromMs) / 2;
    AFromMs = middle - kMinimumSpanMs / 2;
    AToMs = AFromMs + kMinimumSpanMs;
  }
  // The span is clipped to the whole run; one that covers it all returns to the unzoomed view,
  // which keeps following a running run.
  AFromMs = std::max(AFromMs, wholeFrom);
  AToMs = std::min(AToMs, wholeTo);
  if (AFromMs <= wholeFrom && AToMs >= wholeTo) {
    ShowWholeRun();
    return;
  }
  FZoomed = true;
  FFromMs = AFromMs;
  // Keeps the span at least 1 ms even when clipping crossed its ends (a span lying wholly past the
  // run's end).
  FToMs = std::max(AToMs, AFromMs + 1);
  UpdateScale();
  update();
  emit SpanChanged();
}

void THistoryGraph::ShowWholeRun() {
  // SpanChanged is emitted only when the zoom was actually left.
  const bool was = FZoomed;
  FZoomed = false;
  UpdateScale();
  update();
  if (was) emit SpanChanged();
}

void THistoryGraph::Refresh() {
  UpdateScale();
  update();
}

// The highest round trip among columns with answers, plus 10 % headroom, rounded up on the 1, 2, 5
// series: 183 ms gives 201.3 and a 500 ms scale; no answers give 1.
void THistoryGraph::UpdateScale() {
  std::uint32_t highest = 0;
  for (const TColumn& column : Columns()) {
    if (column.Answers) highest = std::max(highest, column.High);
  }
  FScaleMs = NiceCeiling(std::max(1.0, highest * 1.1));
}

// The cache fields change inside this const method. Because WholeToMs moves only at step
// boundaries, a growing run usually keeps its cache and adds only new outcomes.
const std::vector<THistoryGraph::TColumn>& THistoryGraph::Columns() const {
  const int columns = PlotRect().width();
  const std::int64_t from = ViewFromMs();
  const std::int64_t to = ViewToMs();
  if (FRun != FColumnsRun || from != FColumnsFrom || to != FColumnsTo ||
      columns != static_cast<int>(FColumns.size())) {
    FColumns.assign(static_cast<std::size_t>(columns), TColumn{});
    FColumnsRun = FRun;
    FColumnsFrom = from;
    FColumnsTo = to;
    FColumnsDone = 0;
    FColumnsCount = 0;
  }
  if (!FRun) return FColumns;
  // Only what came since the last call: outcomes are kept in the order of their times.
  const TOutcomeRange range = OutcomesBetween(*FRun, from, to);
  // XOf, with what it asks for taken once (a day is 86,400 outcomes).
  const double perMs = (columns - 1) / static_cast<double>(std::max<std::int64_t>(1, to - from));
  // FColumnsDone is an index into the run's outcomes; starting there skips everything already
  // counted, which holds only while outcomes are only appended.
  for (std::size_t i = std::max(range.First, FColumnsDone); i < range.Last; ++i) {
    const TOutcome& outcome = FRun->Outcomes[i];
    // Example: a view of 0..60,000 ms over 601 columns gives perMs 0.01, so an outcome at 12,345
    // ms lands in column floor(123.45 + 0.5) = 123.
    const int c = std::clamp(static_cast<int>(std::floor((outcome.TimeMs - from) * perMs + 0.5)), 0,
                             columns - 1);
    TColumn& cell = FColumns[static_cast<std::size_t>(c)];
    ++FColumnsCount;
    // Failures only flag their column; they do not count as pings, so they do not change the depth
    // of the loss band.
    if (outcome.Kind != TOutcomeKind::Reply) {
      cell.Failure = true;
      continue;
    }
    ++cell.Pings;
    if (IsMarkedLoss(outcome)) ++cell.Losses;
    if (IsErrorReport(outcome)) cell.Error = true;
    if (IsAnswer(outcome)) {
      cell.Low = std::min(cell.Low, outcome.RoundTripMs);
      cell.High = std::max(cell.High, outcome.RoundTripMs);
      ++cell.Answers;
    }
  }
  // Taking the max keeps the mark from moving back when a later range ends earlier.
  FColumnsDone = std::max(FColumnsDone, range.Last);
  return FColumns;
}

int THistoryGraph::TextRow() const {
  return fontMetrics().height() + 6;
}

int THistoryGraph::LeftMargin() const {
  // At least 40 px, else the width of the scale's top label plus 10; a change of FScaleMs can
  // therefore change the plot's width and rebuild the column cache.
  return std::max(40, fontMetrics().horizontalAdvance(ScaleLabel(FScaleMs)) + 10);
}

QString THistoryGraph::ScaleLabel(std::uint32_t AMs) {
  return QLocale().toString(AMs) + QStringLiteral(" ms");
}

QRect THistoryGraph::PlotRect() const {
  // The top leaves a text row for the legend, the three lanes and 4 px; the bottom leaves a text
  // row for the time labels. Width and height are at least 1.
  const int top = TextRow() + 3 * (kLane + kLaneGap) + 4;
  const int left = LeftMargin();
  return QRect(left, top, std::max(1, width() - left - kRight),
               std::max(1, height() - top - TextRow()));
}

QRect THistoryGraph::LaneRect(TOutcomeKind AKind, bool AErrorReport) const {
  const int lane = LaneIndex(AKind, AErrorReport);
  return QRect(LeftMargin(), TextRow() + lane * (kLane + kLaneGap), PlotRect().width(), kLane);
}

int THistoryGraph::XOf(std::int64_t ATimeMs) const {
  const QRect plot = PlotRect();
  // Maps ViewFromMs to plot.left() and ViewToMs to plot.right(): with 601 columns over 60 s,
  // 30,000 ms lands 300 px right of the left edge.
  const double span = static_cast<double>(std::max<std::int64_t>(1, ViewToMs() - ViewFromMs()));
  return plot.left() +
         static_cast<int>(std::floor((ATimeMs - ViewFromMs()) * (plot.width() - 1) / span + 0.5));
}

std::int64_t THistoryGraph::TimeAt(int AX) const {
  const QRect plot = PlotRect();
  // The inverse of XOf, rounded to the millisecond.
  const double span = static_cast<double>(ViewToMs() - ViewFromMs());
  return ViewFromMs() + static_cast<std::int64_t>(std::llround((AX - plot.left()) * span /
                                                               std::max(1, plot.width() - 1)));
}

int THistoryGraph::YOf(std::uint32_t ARoundTripMs) const {
  const QRect plot = PlotRect();
  // Round trips above the scale are held at the top edge. Example: 250 ms on a 500 ms scale in a
  // plot 201 px high sits 100 px above the bottom.
  const double share = std::min(1.0, static_cast<double>(ARoundTripMs) / FScaleMs);
  return plot.bottom() - static_cast<int>(std::lround(share * (plot.height() - 1)));
}

int THistoryGraph::OutcomeAt(const QPoint& APoint) const {
  if (!FRun) return -1;
  // Only outcomes whose times fall within kHoverReach pixels left or right of the pointer are
  // searched.
  const TOutcomeRange range =
      OutcomesBetween(*FRun, std::max(ViewFromMs(), TimeAt(APoint.x() - kHoverReach)),
                      std::min(ViewToMs(), TimeAt(APoint.x() + kHoverReach)));
  int best = -1;
  int bestDistance = 0;
  for (std::size_t i = range.First; i < range.Last; ++i) {
    const TOutcome& outcome = FRun->Outcomes[i];
    int y;
    if (IsAnswer(outcome)) {
      y = YOf(outcome.RoundTripMs);
    } else {
      // Other outcomes are measured from the centre of their lane; an error report that is also a
      // marked loss sits in the loss lane.
      y = LaneRect(outcome.Kind, IsErrorReport(outcome) && !IsMarkedLoss(outcome)).center().y();
    }
    // The distance is horizontal plus vertical pixels; outcomes more than 11 px above or below are
    // skipped, and on equal distance the earlier outcome stays.
    const int distance = std::abs(XOf(outcome.TimeMs) - APoint.x()) + std::abs(y - APoint.y());
    if (std::abs(y - APoint.y()) > kHoverReach + kLane) continue;
    if (best < 0 || distance < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = distance;
    }
  }
  return best;
}

// The tooltip: the date and time, then the reply line or the failure line, then an explanation
// where there is one; refusals use GrantRightLine instead of the error number's explanation.
QString THistoryGraph::MarkText(const TOutcome& AOutcome) const {
  QString text = DateTimeText(AOutcome.TimeMs);
  const QString message = QString::fromStdString(FHistory.Text(AOutcome.Text));
  if (AOutcome.Kind == TOutcomeKind::Reply) {
    TReplyFields fields;
    fields.FromIpAddress = message;
    fields.BytesReceived = AOutcome.BytesReceived;
    fields.TimeToLive = AOutcome.TimeToLive;
    fields.MsRoundTripTime = AOutcome.RoundTripMs;
    fields.ReplyStatusType = AOutcome.ReplyStatusType;
    fields.NextHopMtu = static_cast<std::uint32_t>(AOutcome.Number);
    text += u'\n' + ReplyLine(fields);
    const QString explanation = ReplyExplanation(fields);
    if (!explanation.isEmpty()) text += u'\n' + explanation;
  } else {
    text += u'\n' + FailureLine(message);
    const QString explanation = AOutcome.Kind == TOutcomeKind::Refused
                                    ? GrantRightLine()
                                    : FailureExplanation(AOutcome.Number);
    if (!explanation.isEmpty()) text += u'\n' + explanation;
  }
  return text;
}

void THistoryGraph::paintEvent(QPaintEvent* /*AEvent*/) {
  const TGraphColours colours = Colours();
  QPainter painter(this);
  painter.fillRect(rect(), colours.Background);
  const QRect plot = PlotRect();
  const QLocale locale;
  const QFontMetrics metrics(font());

  // The legend.
  struct TEntry {
    QColor Colour;
    QString Text;
  };
  const TEntry legend[] = {{colours.RoundTrip, QStringLiteral("往返时间")},
                           {colours.Loss, QStringLiteral("丢失")},
                           {colours.ErrorReport, QStringLiteral("错误回应")},
                           {colours.Failure, QStringLiteral("失败的周期")}};
  const int row = TextRow();
  const int left = LeftMargin();
  int x = left;
  for (const TEntry& entry : legend) {
    // Each legend swatch is 10 px, centred in the text row; an entry takes 14 px, its text and 14
    // px more.
    painter.fillRect(QRect(x, (row - 10) / 2, 10, 10), entry.Colour);
    x += 14;
    painter.setPen(colours.Text);
    painter.drawText(QRect(x, 0, metrics.horizontalAdvance(entry.Text) + 2, row),
                     Qt::AlignLeft | Qt::AlignVCenter, entry.Text);
    x += metrics.horizontalAdvance(entry.Text) + 14;
  }

  // The round-trip axis: 0, half and the top of the scale.
  painter.setPen(colours.Grid);
  painter.drawRect(plot.adjusted(0, 0, -1, -1));
  for (const std::uint32_t ms : {0U, FScaleMs / 2, FScaleMs}) {
    const int y = YOf(ms);
    painter.setPen(colours.Grid);
    painter.drawLine(plot.left(), y, plot.right(), y);
    painter.setPen(colours.Text);
    painter.drawText(QRect(0, y - row / 2, left - 4, row), Qt::AlignRight | Qt::AlignVCenter,
                     ScaleLabel(ms));
  }

  // The time axis: steps at least 90 px apart, on whole local steps; labels in the locale's time.
  const std::int64_t from = ViewFromMs();
  const std::int64_t to = ViewToMs();
  // Picks the smallest step at least 90 px wide: 10 minutes over 600 px is 1,000 ms per pixel, so
  // 60,000 (60 px) is passed over and 120,000 (120 px) is taken.
  const double perPixel = static_cast<double>(to - from) / std::max(1, plot.width());
  std::int64_t step = kSteps.back();
  for (const std::int64_t candidate : kSteps) {
    if (candidate / perPixel >= 90) {
      step = candidate;
      break;
    }
  }
  // The local offset from UTC, taken at the view's start, so that ticks fall on whole local steps
  // rather than UTC ones.
  const std::int64_t offset =
      static_cast<std::int64_t>(QDateTime::fromMSecsSinceEpoch(from).offsetFromUtc()) * 1000;
  const QString timeFormat =
      step < 60000 ? LongTimeFormatWithoutZone(locale) : locale.timeFormat(QLocale::ShortFormat);
  // The first tick rounds the view's start, in local time, up to a whole step: with a step of
  // 60,000 and local start 125,000, it is 180,000 minus the offset.
  for (std::int64_t tick = ((from + offset + step - 1) / step) * step - offset; tick <= to;
       tick += step) {
    const int tx = XOf(tick);
    painter.setPen(colours.Grid);
    painter.drawLine(tx, plot.top(), tx, plot.bottom());
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(tick);
    QString label = locale.toString(time.time(), timeFormat);
    // The date is added when the view spans a day or more, or at local midnight.
    if (to - from >= 86400000 || time.time().msecsSinceStartOfDay() == 0)
      label = locale.toString(time.date(), QLocale::ShortFormat) + u' ' + label;
    painter.setPen(colours.Text);
    const int w = metrics.horizontalAdvance(label) + 4;
    // Labels near either edge are shifted to stay inside the widget.
    painter.drawText(
        QRect(std::clamp(tx - w / 2, 0, std::max(0, width() - w)), plot.bottom() + 3, w, row - 3),
        Qt::AlignHCenter | Qt::AlignTop, label);
  }

  if (FRun) {
    const std::vector<TColumn>& cells = Columns();
    const int columns = static_cast<int>(cells.size());
    // Losses also as a band over the plot, the deeper the larger their share of the column's
    // pings, so that a gap in the line shows its cause; the marks in their lanes, three pixels
    // wide. Each is a strip of one pixel's height stretched over its rectangle: one call each,
    // whatever the number of outcomes.
    const auto strip = [columns] {
      QImage image(columns, 1, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      return image;
    };
    QImage band = strip();
    QImage lanes[3] = {strip(), strip(), strip()};
    const QColor laneColours[3] = {colours.Loss, colours.ErrorReport, colours.Failure};
    auto* bandPixels = reinterpret_cast<QRgb*>(band.bits());
    for (int c = 0; c < columns; ++c) {
      const TColumn& cell = cells[static_cast<std::size_t>(c)];
      if (cell.Losses) {
        QColor faint = colours.Loss;
        // The band's alpha runs from 40 to 150 with the share of lost pings: one loss in four
        // pings gives 40 + 27 = 67.
        faint.setAlpha(40 + 110 * cell.Losses / std::max(1, cell.Pings));
        // The strip is premultiplied, so the translucent band colour is premultiplied; the lane
        // colours are opaque and need no conversion.
        bandPixels[c] = qPremultiply(faint.rgba());
      }
      const bool marks[3] = {cell.Losses > 0, cell.Error, cell.Failure};
      for (int lane = 0; lane < 3; ++lane) {
        if (!marks[lane]) continue;
        auto* pixels = reinterpret_cast<QRgb*>(lanes[lane].bits());
        // Each mark covers its column and one on either side, clipped to the strip.
        for (int m = std::max(0, c - 1); m <= std::min(columns - 1, c + 1); ++m)
          pixels[m] = laneColours[lane].rgba();
      }
    }
    painter.drawImage(QRect(plot.left(), plot.top(), columns, plot.height()), band);
    const QRect laneRects[3] = {LaneRect(TOutcomeKind::Reply, false),
                                LaneRect(TOutcomeKind::Reply, true),
                                LaneRect(TOutcomeKind::Failure, false)};
    for (int lane = 0; lane < 3; ++lane)
      painter.drawImage(laneRects[lane], lanes[lane]);

    // The answers: a line from one to the next (broken where a loss, an error report or a failure
    // falls between), each column's spread as a bar; a dot where they are few.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colours.RoundTrip, 1));
    // Sparse when there are fewer outcomes in view, of any kind, than a quarter of the columns;
    // then each answering column also gets a 3 × 3 dot at its lowest round trip.
    const bool sparse = static_cast<std::size_t>(columns) > 4 * FColumnsCount;
    std::vector<QLine> lines;
    lines.reserve(2 * static_cast<std::size_t>(columns));
    int lastX = -1, lastY = 0;
    for (int c = 0; c < columns; ++c) {
      const TColumn& cell = cells[static_cast<std::size_t>(c)];
      const int cx = plot.left() + c;
      // A loss, error report or failure in a column breaks the line before it; the column still
      // draws its own bar and starts the next line.
      if (cell.Losses || cell.Error || cell.Failure) lastX = -1;
      if (!cell.Answers) continue;
      const int high = YOf(cell.High);
      const int low = YOf(cell.Low);
      lines.emplace_back(cx, high, cx, low);
      if (sparse) painter.fillRect(QRect(cx - 1, low - 1, 3, 3), colours.RoundTrip);
      // Joins the previous answering column's highest point to this column's lowest.
      if (lastX >= 0) lines.emplace_back(lastX, lastY, cx, low);
      lastX = cx;
      lastY = high;
    }
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
  }

  // A drag's span.
  if (FDragFrom >= 0 && FDragTo >= 0) {
    // The drag's span as a translucent band over the plot.
    QColor band = colours.RoundTrip;
    band.setAlpha(50);
    painter.fillRect(QRect(QPoint(std::min(FDragFrom, FDragTo), plot.top()),
                           QPoint(std::max(FDragFrom, FDragTo), plot.bottom())),
                     band);
  }
}

bool THistoryGraph::event(QEvent* AEvent) {
  // Tooltip events are taken here: the nearest outcome's text is shown, or any tooltip is hidden
  // and the event ignored; true is returned either way.
  if (AEvent->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(AEvent);
    const int index = OutcomeAt(help->pos());
    if (index >= 0) {
      QToolTip::showText(help->globalPos(),
                         MarkText(FRun->Outcomes[static_cast<std::size_t>(index)]), this);
    } else {
      QToolTip::hideText();
      AEvent->ignore();
    }
    return true;
  }
  return QWidget::event(AEvent);
}

void THistoryGraph::mousePressEvent(QMouseEvent* AEvent) {
  // A drag starts only inside the plot; FDragFrom of -1 means no drag is going on.
  if (AEvent->button() == Qt::LeftButton && PlotRect().contains(AEvent->position().toPoint())) {
    FDragFrom = FDragTo = AEvent->position().toPoint().x();
  }
  QWidget::mousePressEvent(AEvent);
}

void THistoryGraph::mouseMoveEvent(QMouseEvent* AEvent) {
  if (FDragFrom >= 0) {
    const QRect plot = PlotRect();
    // The drag's end is held within the plot.
    FDragTo = std::clamp(AEvent->position().toPoint().x(), plot.left(), plot.right());
    update();
  }
  QWidget::mouseMoveEvent(AEvent);
}

void THistoryGraph::mouseReleaseEvent(QMouseEvent* AEvent) {
  if (AEvent->button() == Qt::LeftButton && FDragFrom >= 0) {
    const int from = FDragFrom;
    const int to = FDragTo;
    FDragFrom = FDragTo = -1;
    // Moves under 4 px count as a click: the band is only cleared.
    if (std::abs(to - from) >= 4) {
      SetSpan(TimeAt(std::min(from, to)), TimeAt(std::max(from, to)));
    } else {
      update();
    }
  }
  QWidget::mouseReleaseEvent(AEvent);
}

void THistoryGraph::mouseDoubleClickEvent(QMouseEvent* AEvent) {
  FDragFrom = FDragTo = -1;
  ShowWholeRun();
  QWidget::mouseDoubleClickEvent(AEvent);
}

void THistoryGraph::wheelEvent(QWheelEvent* AEvent) {
  // One notch is 120 units; smaller deltas divide to 0 and are ignored. Two notches away from the
  // user give 0.8² = 0.64.
  const int notches = AEvent->angleDelta().y() / 120;
  if (notches == 0 || !FRun) return;
  // Zooms about the time under the pointer: in by a fifth per notch away from the user, out by a
  // quarter per notch towards.
  const std::int64_t at = TimeAt(AEvent->position().toPoint().x());
  const double factor = std::pow(notches > 0 ? 0.8 : 1.25, std::abs(notches));
  const std::int64_t from = ViewFromMs();
  const std::int64_t to = ViewToMs();
  // The time under the pointer keeps its place: 0..100,000 ms zoomed in at 50,000 by 0.8 becomes
  // 10,000..90,000.
  SetSpan(at - static_cast<std::int64_t>((at - from) * factor),
          at + static_cast<std::int64_t>((to - at) * factor));
  AEvent->accept();
}
