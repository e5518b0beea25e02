/*
 * Builds the history window and the text it shows or copies. Rows turns a TStatistics into fixed
 * rows of name and value, used by both the table and the clipboard text, and OutcomesCsv writes a
 * run's outcomes as CSV. THistoryWindow lists the runs newest first, hands the chosen one to the
 * graph and fills a three-column table with whole-run and span-in-view statistics. Refresh handles
 * history changes: it compares the history's Version, lists the runs again when their count
 * changed, and draws and counts again only when the shown run's outcome count or end moved.
 * Whole-run statistics come from a mutable gatherer that adds only the outcomes it has not seen.
 */
#include "HistoryWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <vector>

#include "Clock.h"
#include "Colours.h"
#include "ReplyReport.h"

namespace {

// "1:02:03": hours, minutes and seconds.
QString DurationText(std::int64_t AMs) {
  // Truncates to whole seconds, and hours do not wrap at a day: 90061000 ms gives "25:01:01".
  const std::int64_t seconds = AMs / 1000;
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600)
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString Ms(double AValue, int ADecimals) {
  // Uses the locale's decimal separator.
  return QLocale().toString(AValue, 'f', ADecimals) + QStringLiteral(" ms");
}

// The statistics' rows, as name and value.
std::vector<std::pair<QString, QString>> Rows(const TStatistics& AStatistics) {
  const QLocale locale;
  // The rows are the same in number and order for any statistics. FillTable pairs the whole-run
  // and span rows by index, and the constructor sizes the table from the rows of an empty
  // TStatistics.
  std::vector<std::pair<QString, QString>> rows;
  rows.emplace_back(QStringLiteral("开始"), DateTimeText(AStatistics.StartMs));
  rows.emplace_back(QStringLiteral("时长"), DurationText(AStatistics.DurationMs));
  rows.emplace_back(QStringLiteral("已发送"), locale.toString(AStatistics.Sent));
  rows.emplace_back(QStringLiteral("已接收"), locale.toString(AStatistics.Answered));
  rows.emplace_back(QStringLiteral("丢失"),
                    QStringLiteral("%1 (%2% 丢失)")
                        .arg(locale.toString(AStatistics.Lost),
                             locale.toString(AStatistics.LostPercent(), 'f', 1)));
  QStringList errors;
  // The map gives the kinds in enumeration order.
  for (const auto& [kind, count] : AStatistics.ErrorReports)
    errors << KindName(kind) + QStringLiteral(" = ") + locale.toString(count);
  rows.emplace_back(QStringLiteral("错误回应"),
                    errors.isEmpty() ? QStringLiteral("无") : errors.join(QStringLiteral("，")));
  QStringList failures;
  for (const auto& [kind, count] : AStatistics.Failures)
    failures << FailureKindName(kind) + QStringLiteral(" = ") + locale.toString(count);
  // With no failures the row shows just "0"; otherwise it shows the total followed by the count of
  // each kind.
  rows.emplace_back(QStringLiteral("失败的周期"),
                    failures.isEmpty()
                        ? QStringLiteral("0")
                        : locale.toString(AStatistics.FailedCycles) + QStringLiteral(" (") +
                              failures.join(QStringLiteral("，")) + u')');
  const auto& trips = AStatistics.RoundTrips;
  const QString none = QStringLiteral("—");
  // Without answers there are no RoundTrips, so each round-trip row shows the dash.
  rows.emplace_back(QStringLiteral("最短"), trips ? Ms(trips->Minimum, 0) : none);
  rows.emplace_back(QStringLiteral("平均"), trips ? Ms(trips->Average, 1) : none);
  rows.emplace_back(QStringLiteral("最长"), trips ? Ms(trips->Maximum, 0) : none);
  rows.emplace_back(QStringLiteral("标准差"), trips ? Ms(trips->StandardDeviation, 1) : none);
  rows.emplace_back(QStringLiteral("95% 分位"), trips ? Ms(trips->Percentile95, 0) : none);
  return rows;
}

// Quotes a field only if it holds a comma, a quote or a line break, doubling any quotes inside:
// a,b becomes "a,b", and say "hi" becomes "say ""hi""".
QString CsvField(QString AText) {
  if (!AText.contains(u',') && !AText.contains(u'"') && !AText.contains(u'\n') &&
      !AText.contains(u'\r'))
    return AText;
  AText.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + AText + u'"';
}

// Identifiers for the CSV's outcome column, indexed by the reply status value. The static_assert
// ties the array's length to rsSKIP + 1, so a new status without an identifier fails to compile.
const char* const kKindIds[] = {"rsEcho",
                                "rsError",
                                "rsTimeOut",
                                "rsErrorUnreachable",
                                "rsErrorTTLExceeded",
                                "rsErrorPacketTooBig",
                                "rsErrorParameter",
                                "rsErrorDatagramConversion",
                                "rsErrorSecurityFailure",
                                "rsSourceQuench",
                                "rsRedirect",
                                "rsTimeStamp",
                                "rsInfoRequest",
                                "rsAddressMaskRequest",
                                "rsTraceRoute",
                                "rsMobileHostReg",
                                "rsMobileHostRedir",
                                "rsIPv6WhereAreYou",
                                "rsIPv6IAmHere",
                                "rsSKIP"};
static_assert(std::size(kKindIds) == rsSKIP + 1);

}  // namespace

QString KindName(TReplyStatusTypes AKind) {
  static const char16_t* const kNames[] = {
      u"回显应答",     u"无法解读的回应", u"超时",           u"目标不可达",    u"TTL 超时",
      u"数据包过大",   u"参数问题",       u"数据报转换错误", u"安全失败",      u"源抑制",
      u"重定向",       u"时间戳",         u"信息请求",       u"地址掩码请求",  u"路由跟踪",
      u"移动主机注册", u"移动主机重定向", u"IPv6 你在哪里",  u"IPv6 我在这里", u"SKIP"};
  static_assert(std::size(kNames) == rsSKIP + 1);
  // A status past rsSKIP is shown as its number.
  return AKind <= rsSKIP ? QString::fromUtf16(kNames[AKind]) : QString::number(AKind);
}

QString FailureKindName(TFailureKind AKind) {
  switch (AKind) {
    case TFailureKind::Lookup:
      return QStringLiteral("主机名解析失败");
    case TFailureKind::Socket:
      return QStringLiteral("套接字错误");
    case TFailureKind::Other:
      break;
  }
  return QStringLiteral("其他错误");
}

QString RunTitle(const THistoryRun& ARun) {
  // The full-width suffix is added only while the run goes on, so the title changes once the run
  // ends.
  return DateTimeText(ARun.StartMs) + QStringLiteral("  ") + QString::fromStdString(ARun.Host) +
         (ARun.Running() ? QStringLiteral("（进行中）") : QString());
}

QString StatisticsText(const QString& ATitle, const THistoryRun& ARun,
                       const TStatistics& AStatistics) {
  // The title and host come first, then one indented line per row of Rows.
  QString text = ATitle + QStringLiteral("：") + QString::fromStdString(ARun.Host) + u'\n';
  for (const auto& [name, value] : Rows(AStatistics))
    text += QStringLiteral("    ") + name + QStringLiteral("：") + value + u'\n';
  return text;
}

QString OutcomesCsv(const THistory& AHistory, const THistoryRun& ARun) {
  QString csv = QStringLiteral(
      "time,sequence,outcome,address,bytes,ttl,round_trip_ms,lost,error_number,message\r\n");
  // Every row has the header's ten fields. Reply rows leave the error number and message empty.
  // Failed cycles leave the sequence and reply columns empty and fill in the error number and
  // FailureLine's text.
  for (const TOutcome& outcome : ARun.Outcomes) {
    // Local time with its offset from UTC: 2026-12-17T10:40:01.123+08:00.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(outcome.TimeMs);
    const QString text = QString::fromStdString(AHistory.Text(outcome.Text));
    // Converting to a fixed offset equal to the local one makes the ISO text end in that offset,
    // as in the example above.
    QStringList row{local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs)};
    if (outcome.Kind == TOutcomeKind::Reply) {
      row << QString::number(outcome.SequenceId)
          << QString::fromLatin1(kKindIds[outcome.ReplyStatusType]) << CsvField(text)
          << QString::number(outcome.BytesReceived) << QString::number(outcome.TimeToLive)
          << QString::number(outcome.RoundTripMs)
          << (IsLost(outcome.BytesReceived, outcome.TimeToLive) ? QStringLiteral("1")
                                                                : QStringLiteral("0"))
          << QString() << QString();
    } else {
      row << QString()
          << (outcome.Kind == TOutcomeKind::Refused ? QStringLiteral("refused")
                                                    : QStringLiteral("failure"))
          << QString() << QString() << QString() << QString() << QString()
          << QString::number(outcome.Number) << CsvField(FailureLine(text));
    }
    csv += row.join(u',') + QStringLiteral("\r\n");
  }
  return csv;
}

THistoryWindow::THistoryWindow(const THistory& AHistory, QWidget* AParent)
    : QWidget(AParent, Qt::Window), FHistory(AHistory) {
  setWindowTitle(QStringLiteral("Ping 历史记录"));
  // Closing it only hides it, so the widget, its chosen run and its zoom survive until it is shown
  // again.
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(720, 700);

  auto* runLabel = new QLabel(QStringLiteral("运行(&R)："), this);
  RunBox = new QComboBox(this);
  RunBox->setAccessibleName(QStringLiteral("运行"));
  runLabel->setBuddy(RunBox);
  RunBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);

  Graph = new THistoryGraph(FHistory, this);
  Graph->setMinimumHeight(260);

  Table = new QTableWidget(0, 3, this);
  Table->setHorizontalHeaderLabels(
      {QStringLiteral("项目"), QStringLiteral("整个运行"), QStringLiteral("视图中的时间段")});
  Table->verticalHeader()->hide();
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->setSelectionMode(QAbstractItemView::NoSelection);
  Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  Table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  Table->setAccessibleName(QStringLiteral("统计信息"));
  Table->setFocusPolicy(Qt::StrongFocus);
  // Every row in view without scrolling: the rows as high as the text needs.
  Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 8);
  // The row count comes from Rows of an empty TStatistics, since that count does not depend on the
  // values.
  Table->setMinimumHeight(Table->horizontalHeader()->sizeHint().height() +
                          static_cast<int>(Rows(TStatistics{}).size()) *
                              Table->verticalHeader()->defaultSectionSize() +
                          2 * Table->frameWidth());
  Table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  WholeRunButton = new QPushButton(QStringLiteral("整个运行(&W)"), this);
  CopyTextButton = new QPushButton(QStringLiteral("复制统计(&T)"), this);
  CopyImageButton = new QPushButton(QStringLiteral("复制图像(&I)"), this);
  CopyCsvButton = new QPushButton(QStringLiteral("复制 CSV(&C)"), this);

  auto* top = new QHBoxLayout;
  top->addWidget(runLabel);
  top->addWidget(RunBox, 1);
  top->addWidget(WholeRunButton);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(CopyTextButton);
  buttons->addWidget(CopyImageButton);
  buttons->addWidget(CopyCsvButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(Graph, 1);
  layout->addWidget(Table, 0);
  layout->addLayout(buttons);

  // A zoom or a return to the whole run reaches the table through the graph's SpanChanged. The
  // whole-run button calls the graph directly.
  connect(RunBox, &QComboBox::currentIndexChanged, this, &THistoryWindow::RunChosen);
  connect(Graph, &THistoryGraph::SpanChanged, this, &THistoryWindow::FillTable);
  connect(WholeRunButton, &QPushButton::clicked, Graph, &THistoryGraph::ShowWholeRun);
  connect(CopyTextButton, &QPushButton::clicked, this, &THistoryWindow::CopyText);
  connect(CopyImageButton, &QPushButton::clicked, this, &THistoryWindow::CopyImage);
  connect(CopyCsvButton, &QPushButton::clicked, this, &THistoryWindow::CopyCsv);
  ApplyColours();
}

void THistoryWindow::ApplyColours() {
  // Also called on each application palette change (see event), so the window follows the light or
  // dark scheme.
  setPalette(WindowPalette(QApplication::palette()));
}

bool THistoryWindow::event(QEvent* AEvent) {
  if (AEvent->type() == QEvent::ApplicationPaletteChange) ApplyColours();
  return QWidget::event(AEvent);
}

void THistoryWindow::showEvent(QShowEvent* AEvent) {
  QWidget::showEvent(AEvent);
  // Refresh does nothing while hidden, so showing the window catches up with what changed
  // meanwhile.
  Refresh();
}

void THistoryWindow::Refresh() {
  // The same Version means nothing changed since the last look.
  if (!isVisible() || FHistory.Version() == FSeenVersion) return;
  FSeenVersion = FHistory.Version();
  // A changed run count lists the runs again; otherwise only the newest title can differ, and it
  // is item 0 because runs are listed in reverse.
  if (FHistory.Runs().size() != FListedRuns) {
    FillRunBox();
  } else if (!FHistory.Runs().empty()) {
    // Only the newest run (listed first) may have ended since.
    RunBox->setItemText(0, RunTitle(FHistory.Runs().back()));
  }
  // A finished run shown as it was needs nothing more: only a run that grew or ended is drawn and
  // counted again.
  if (ShownState() == FShown) return;
  FShown = ShownState();
  Graph->Refresh();
  FillTable();
}

void THistoryWindow::FillRunBox() {
  const auto& runs = FHistory.Runs();
  // The newest run stays chosen as new runs come (the window follows the live run); an older one
  // chosen by the user stays chosen.
  const bool followNewest = RunBox->currentIndex() <= 0;
  const QVariant chosen = RunBox->currentData();
  // Keeps clear and addItem from calling RunChosen for each passing index; it is called once,
  // below.
  const QSignalBlocker block(RunBox);
  RunBox->clear();
  for (std::size_t i = runs.size(); i-- > 0;)
    RunBox->addItem(RunTitle(runs[i]), QVariant::fromValue<qulonglong>(i));
  FListedRuns = runs.size();
  // If the chosen run's data is no longer listed, findData gives -1 and no run is chosen.
  const int index = followNewest || !chosen.isValid() ? 0 : RunBox->findData(chosen);
  RunBox->setCurrentIndex(runs.empty() ? -1 : index);
  RunChosen(RunBox->currentIndex());
}

void THistoryWindow::RunChosen(int AIndex) {
  // Maps the list position back to the run through the item's data, since the list is reversed.
  const THistoryRun* run =
      AIndex < 0
          ? nullptr
          : &FHistory.Runs()[static_cast<std::size_t>(RunBox->itemData(AIndex).toULongLong())];
  // Only a different run is handed to the graph, so listing the runs again keeps the current zoom.
  if (run != Graph->Run()) Graph->SetRun(run);
  // Records what is now shown, so the next Refresh does not draw the same state again.
  FShown = ShownState();
  FillTable();
}

std::pair<std::size_t, std::int64_t> THistoryWindow::ShownState() const {
  const THistoryRun* run = Run();
  // No run gives (SIZE_MAX, 0), which differs from FShown's starting value.
  return run ? std::pair{run->Outcomes.size(), run->EndMs} : std::pair{SIZE_MAX, std::int64_t{0}};
}

TStatistics THistoryWindow::WholeRunStatistics() const {
  const THistoryRun* run = Run();
  if (!run) return {};
  // Gathered as the run grows: each outcome is counted once.
  if (run != FGatheredRun) {
    FGatherer = {};
    FGatheredRun = run;
    FGathered = 0;
  }
  // Adds only outcomes not yet seen: after 100, a run of 103 adds just the last three.
  for (; FGathered < run->Outcomes.size(); ++FGathered)
    FGatherer.Add(run->Outcomes[FGathered]);
  return RunStatistics(*run, FGatherer);
}

TStatistics THistoryWindow::SpanInViewStatistics() const {
  if (!Run()) return {};
  // Unzoomed, it reuses the incremental whole-run figures instead of a pass over a span.
  return Graph->Zoomed() ? SpanStatistics(*Run(), Graph->ViewFromMs(), Graph->ViewToMs())
                         : WholeRunStatistics();
}

void THistoryWindow::FillTable() {
  if (!Run()) {
    // No run leaves an empty table.
    Table->setRowCount(0);
    return;
  }
  // Not zoomed, the span in view is the whole run.
  const TStatistics whole = WholeRunStatistics();
  const auto wholeRows = Rows(whole);
  // Unzoomed, the span column repeats the whole run's rows without counting again.
  const auto spanRows = Graph->Zoomed() ? Rows(SpanInViewStatistics()) : wholeRows;
  Table->setRowCount(static_cast<int>(wholeRows.size()));
  for (std::size_t r = 0; r < wholeRows.size(); ++r) {
    const QString cells[] = {wholeRows[r].first, wholeRows[r].second, spanRows[r].second};
    for (int c = 0; c < 3; ++c) {
      QTableWidgetItem* item = Table->item(static_cast<int>(r), c);
      if (!item) {
        item = new QTableWidgetItem;
        Table->setItem(static_cast<int>(r), c, item);
      }
      // Cells are set only when their text changed, so a refresh leaves unchanged cells as they
      // are.
      if (item->text() != cells[c]) item->setText(cells[c]);
    }
  }
}

void THistoryWindow::CopyText() {
  if (!Run()) return;
  QString text = StatisticsText(QStringLiteral("整个运行"), *Run(), WholeRunStatistics());
  // The span's statistics follow after a blank line, and only when zoomed.
  if (Graph->Zoomed())
    text +=
        u'\n' + StatisticsText(QStringLiteral("视图中的时间段"), *Run(), SpanInViewStatistics());
  QApplication::clipboard()->setText(text);
}

void THistoryWindow::CopyImage() {
  // Captures the graph as it is drawn now, with its zoom and colours.
  QApplication::clipboard()->setImage(Graph->grab().toImage());
}

void THistoryWindow::CopyCsv() {
  if (!Run()) return;
  // The CSV always covers the whole run, whatever the zoom.
  QApplication::clipboard()->setText(OutcomesCsv(FHistory, *Run()));
}
