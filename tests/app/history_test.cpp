// The run's history: the store, the statistics as pure functions of a table of outcomes, the
// graph checked by its pixels, and the window with the main window over a fake engine.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QTableWidget>
#include <QToolTip>
#include <QWheelEvent>
#include <QtTest>
#include <cmath>
#include <vector>

#include "Colours.h"
#include "FakeForm.h"
#include "History.h"
#include "HistoryGraph.h"
#include "HistoryStatistics.h"
#include "HistoryWindow.h"
#include "ListLines.h"

namespace {

// One outcome of a fixture: a reply (address, bytes, TTL, round trip, kind) or a failed cycle.
struct TFixture {
  enum { Reply, Failure, Refused } What;
  std::int32_t Bytes = 0;
  std::uint8_t Ttl = 0;
  std::uint32_t Rtt = 0;
  TReplyStatusTypes Kind = rsEcho;
  std::int32_t ErrorNumber = 0;
};

TFixture Echo(std::uint32_t ARtt) {
  return {TFixture::Reply, 32, 64, ARtt, rsEcho, 0};
}
TFixture Timeout() {
  return {TFixture::Reply, 0, 0, 1000, rsTimeOut, 0};
}
TFixture Report(TReplyStatusTypes AKind, std::int32_t ABytes = 28, std::uint8_t ATtl = 64) {
  return {TFixture::Reply, ABytes, ATtl, 3, AKind, 0};
}
TFixture Failure(std::int32_t AErrorNumber) {
  return {TFixture::Failure, 0, 0, 0, rsEcho, AErrorNumber};
}

constexpr std::int64_t kStart = 1'800'000'000'000;  // 2027-01-15

// A finished run of AOutcomes one second apart from kStart + 1 s.
void Fill(THistory& VHistory, const std::vector<TFixture>& AOutcomes, std::int64_t AStepMs = 1000) {
  VHistory.BeginRun("192.168.1.1", kStart);
  std::int64_t time = kStart;
  std::uint16_t sequence = 0;
  for (const TFixture& f : AOutcomes) {
    time += AStepMs;
    if (f.What == TFixture::Reply) {
      VHistory.AddReply(time, f.Kind == rsTimeOut ? "0.0.0.0" : "192.168.1.1", f.Bytes, f.Ttl,
                        f.Rtt, f.Kind, sequence++);
    } else {
      VHistory.AddFailure(time, f.ErrorNumber, "Socket Error # 11001 Host not found.",
                          f.What == TFixture::Refused);
    }
  }
  VHistory.EndRun(time);
}

using TKinds = std::map<TReplyStatusTypes, int>;
using TFailures = std::map<TFailureKind, int>;

}  // namespace

Q_DECLARE_METATYPE(std::vector<TFixture>)
Q_DECLARE_METATYPE(TKinds)
Q_DECLARE_METATYPE(TFailures)

class HistoryTest : public QObject {
  Q_OBJECT

 private slots:
  void statistics_data();
  void statistics();
  void spanStatistics();
  void storeKeepsTextsOnceAndTimesInOrder();
  void aDayCostsAtMostTenMegabytes();

  void graphMarksEachOutcomeAtItsTime();
  void graphZoomsAndHovers();
  void graphFollowsARunThatGoesOn();

  void openedThreeWays();
  void windowFollowsTheRunAndAgreesWithTheStatusBar();
  void copies();
  void readableAndAccessible();
};

void HistoryTest::statistics_data() {
  QTest::addColumn<std::vector<TFixture>>("outcomes");
  QTest::addColumn<int>("sent");
  QTest::addColumn<int>("answered");
  QTest::addColumn<int>("lost");
  QTest::addColumn<TKinds>("errors");
  QTest::addColumn<TFailures>("failures");
  // Round trips: -1 for none; else minimum, average, maximum, standard deviation, 95th percentile.
  QTest::addColumn<std::vector<double>>("trips");

  QTest::newRow("none") << std::vector<TFixture>{} << 0 << 0 << 0 << TKinds{} << TFailures{}
                        << std::vector<double>{-1};
  QTest::newRow("a single answer") << std::vector<TFixture>{Echo(7)} << 1 << 1 << 0 << TKinds{}
                                   << TFailures{} << std::vector<double>{7, 7, 7, 0, 7};
  QTest::newRow("a time of 0 is an answer")
      << std::vector<TFixture>{Echo(0), Echo(2)} << 2 << 2 << 0 << TKinds{} << TFailures{}
      << std::vector<double>{0, 1, 2, 1, 2};
  QTest::newRow("timeouts only") << std::vector<TFixture>{Timeout(), Timeout()} << 2 << 0 << 2
                                 << TKinds{} << TFailures{} << std::vector<double>{-1};
  // 1..20 ms: the 95th percentile by nearest rank is the 19th, and the deviation of the population.
  std::vector<TFixture> twenty;
  for (std::uint32_t i = 1; i <= 20; ++i)
    twenty.push_back(Echo(i));
  twenty.push_back(Timeout());
  QTest::newRow("twenty answers and a loss")
      << twenty << 21 << 20 << 1 << TKinds{} << TFailures{}
      << std::vector<double>{1, 10.5, 20, std::sqrt(399.0 / 12), 19};
  QTest::newRow("a spread of more than a minute")
      << std::vector<TFixture>{Echo(100000), Echo(1)} << 2 << 2 << 0 << TKinds{} << TFailures{}
      << std::vector<double>{1, 50000.5, 100000, 49999.5, 100000};
  // The status bar's rule: lost is no bytes or no TTL, whatever the kind; an error report with
  // both is not lost, and neither report is an answer.
  QTest::newRow("error reports by kind, lost by the rule")
      << std::vector<TFixture>{Echo(4),
                               Report(rsErrorUnreachable),
                               Report(rsErrorUnreachable),
                               Report(rsErrorTTLExceeded, 28, 0),
                               Report(rsRedirect, 0, 64),
                               Report(rsSKIP)}
      << 6 << 1 << 2
      << TKinds{{rsErrorUnreachable, 2}, {rsErrorTTLExceeded, 1}, {rsRedirect, 1}, {rsSKIP, 1}}
      << TFailures{} << std::vector<double>{4, 4, 4, 0, 4};
  QTest::newRow("an echo reply without TTL is lost, not answered")
      << std::vector<TFixture>{{TFixture::Reply, 32, 0, 5, rsEcho, 0}, Echo(9)} << 2 << 1 << 1
      << TKinds{} << TFailures{} << std::vector<double>{9, 9, 9, 0, 9};
  // Failed cycles sent nothing: they are neither sent nor lost.
  QTest::newRow("failed cycles by kind")
      << std::vector<TFixture>{Failure(11001), Failure(11004),
                               Echo(3),        Failure(10051),
                               Failure(0),     {TFixture::Refused, 0, 0, 0, rsEcho, 10013}}
      << 1 << 1 << 0 << TKinds{}
      << TFailures{{TFailureKind::Lookup, 2}, {TFailureKind::Socket, 2}, {TFailureKind::Other, 1}}
      << std::vector<double>{3, 3, 3, 0, 3};
}

void HistoryTest::statistics() {
  QFETCH(std::vector<TFixture>, outcomes);
  THistory history;
  Fill(history, outcomes);
  const TStatistics s = RunStatistics(history.Runs().back());
  QTEST(s.Sent, "sent");
  QTEST(s.Answered, "answered");
  QTEST(s.Lost, "lost");
  QTEST(s.ErrorReports, "errors");
  QTEST(s.Failures, "failures");
  int failed = 0;
  for (const auto& [kind, count] : s.Failures)
    failed += count;
  QCOMPARE(s.FailedCycles, failed);
  QCOMPARE(s.StartMs, kStart);
  QCOMPARE(s.DurationMs, std::int64_t{1000} * static_cast<std::int64_t>(outcomes.size()));
  QCOMPARE(s.LostPercent(), s.Sent ? 100.0 * s.Lost / s.Sent : 0.0);

  QFETCH(std::vector<double>, trips);
  if (trips.front() < 0) {
    QVERIFY(!s.RoundTrips);
    return;
  }
  QVERIFY(s.RoundTrips);
  QCOMPARE(s.RoundTrips->Count, s.Answered);
  QCOMPARE(double(s.RoundTrips->Minimum), trips[0]);
  QCOMPARE(s.RoundTrips->Average, trips[1]);
  QCOMPARE(double(s.RoundTrips->Maximum), trips[2]);
  QVERIFY2(std::abs(s.RoundTrips->StandardDeviation - trips[3]) < 1e-9,
           qPrintable(QString::number(s.RoundTrips->StandardDeviation)));
  QCOMPARE(double(s.RoundTrips->Percentile95), trips[4]);
}

// A span counts the outcomes whose times fall in it, both ends included.
void HistoryTest::spanStatistics() {
  THistory history;
  Fill(history, {Echo(1), Timeout(), Echo(50), Failure(11001), Echo(3)});  // at 1 s .. 5 s
  const THistoryRun& run = history.Runs().back();
  const TStatistics s = SpanStatistics(run, kStart + 2000, kStart + 4000);
  QCOMPARE(s.Sent, 2);
  QCOMPARE(s.Lost, 1);
  QCOMPARE(s.FailedCycles, 1);
  QCOMPARE(s.RoundTrips->Maximum, 50U);
  QCOMPARE(s.StartMs, kStart + 2000);
  QCOMPARE(s.DurationMs, 2000);
  QCOMPARE(SpanStatistics(run, kStart + 5001, kStart + 9000).Sent, 0);
  QCOMPARE(SpanStatistics(run, kStart, kStart + 5000).Sent, RunStatistics(run).Sent);
}

void HistoryTest::storeKeepsTextsOnceAndTimesInOrder() {
  THistory history;
  QVERIFY(history.Current() == nullptr);
  history.AddReply(kStart, "10.0.0.1", 32, 64, 1, rsEcho, 0);  // no run: not kept
  QVERIFY(history.Runs().empty());

  history.BeginRun("a", kStart);
  history.AddReply(kStart + 1000, "192.168.1.1", 32, 64, 1, rsEcho, 1);
  history.AddReply(kStart + 500, "192.168.1.1", 32, 64, 1, rsEcho, 2);  // the clock went back
  history.AddFailure(kStart + 2000, 11001, "Socket Error # 11001 Host not found.", false);
  const THistoryRun& first = history.Runs().front();
  QCOMPARE(first.Outcomes[0].Text, first.Outcomes[1].Text);  // one pooled address
  QCOMPARE(history.Text(first.Outcomes[1].Text), std::string("192.168.1.1"));
  QCOMPARE(first.Outcomes[1].TimeMs, kStart + 1000);  // held at the last time seen
  QCOMPARE(first.Outcomes[1].SequenceId, 2);
  QCOMPARE(history.Text(first.Outcomes[2].Text),
           std::string("Socket Error # 11001 Host not found."));
  // A packet too big keeps the MTU it names, and shows it as the list does.
  history.AddReply(kStart + 2500, "10.7.1.1", 56, 64, 1, rsErrorPacketTooBig, 3, 1280);
  QVERIFY(THistoryGraph(history).MarkText(first.Outcomes[3]).contains(QStringLiteral("1280")));

  // A new run ends the one going on; both stay, in their order and at their places.
  const std::uint64_t version = history.Version();
  history.BeginRun("b", kStart + 3000);
  QVERIFY(history.Version() > version);
  QCOMPARE(history.Runs().size(), std::size_t{2});
  QCOMPARE(&history.Runs().front(), &first);
  QCOMPARE(first.EndMs, kStart + 3000);
  QCOMPARE(history.Current(), &history.Runs().back());
  history.EndRun(kStart + 4000);
  QVERIFY(history.Current() == nullptr);
  QCOMPARE(history.Runs().back().EndMs, kStart + 4000);
}

// 86,400 outcomes (a day at one a second) from a handful of addresses and messages.
void HistoryTest::aDayCostsAtMostTenMegabytes() {
  THistory history;
  history.BeginRun("192.168.1.1", kStart);
  for (int i = 0; i < 86400; ++i) {
    const std::int64_t t = kStart + 1000LL * i;
    if (i % 100 == 7) {
      history.AddFailure(t, 11001, "Socket Error # 11001 Host not found.", false);
    } else if (i % 10 == 3) {
      history.AddReply(t, "0.0.0.0", 0, 0, 1000, rsTimeOut, static_cast<std::uint16_t>(i));
    } else {
      history.AddReply(t, i % 2 ? "192.168.1.1" : "10.0.0.1", 32, 64, i % 37, rsEcho,
                       static_cast<std::uint16_t>(i));
    }
  }
  QCOMPARE(history.Runs().back().Outcomes.size(), std::size_t{86400});
  QVERIFY2(history.MemoryBytes() <= 10'000'000, qPrintable(QString::number(history.MemoryBytes())));
  QVERIFY(history.MemoryBytes() >= 86400 * sizeof(TOutcome));
}

namespace {

QPalette LightPalette() {
  QPalette palette;
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  return palette;
}

QPalette DarkPalette() {
  QPalette palette;
  palette.setColor(QPalette::Base, QColor(30, 30, 30));
  palette.setColor(QPalette::Text, QColor(120, 120, 120));  // too faint: the graph's text is not
  return palette;
}

// A run with each kind of outcome at its own second: answers at 10, 20 and 60 s, a timeout at
// 30 s, an unreachable report at 40 s, a failed lookup at 50 s.
void MixedRun(THistory& VHistory) {
  VHistory.BeginRun("192.168.1.1", kStart);
  VHistory.AddReply(kStart + 10000, "192.168.1.1", 32, 64, 10, rsEcho, 0);
  VHistory.AddReply(kStart + 20000, "192.168.1.1", 32, 64, 20, rsEcho, 1);
  VHistory.AddReply(kStart + 30000, "0.0.0.0", 0, 0, 1000, rsTimeOut, 2);
  VHistory.AddReply(kStart + 40000, "10.12.0.1", 56, 64, 1, rsErrorUnreachable, 3);
  VHistory.AddFailure(kStart + 50000, 11001, "Socket Error # 11001\r\nHost not found.", false);
  VHistory.AddReply(kStart + 60000, "192.168.1.1", 32, 64, 40, rsEcho, 5);
  VHistory.EndRun(kStart + 60000);
}

QRgb Pixel(const QImage& AImage, int AX, int AY) {
  return AImage.pixel(AX, AY) & 0xFFFFFF;
}

}  // namespace

void HistoryTest::graphMarksEachOutcomeAtItsTime() {
  THistory history;
  MixedRun(history);
  for (const QPalette& palette : {LightPalette(), DarkPalette()}) {
    THistoryGraph graph(history);
    graph.setPalette(palette);
    graph.resize(660, 300);
    graph.SetRun(&history.Runs().back());
    const TGraphColours colours = graph.Colours();
    QVERIFY(ContrastRatio(colours.Text, colours.Background) >= MinimumContrast);
    const QImage image = graph.grab().toImage();
    QCOMPARE(image.size(), graph.size());
    QCOMPARE(graph.ScaleMs(), 50U);  // the highest answer, 40 ms, and a tenth: up to 50

    struct TMark {
      std::int64_t At;
      QRect Lane;
      QColor Colour;
    };
    const QRect losses = graph.LaneRect(TOutcomeKind::Reply, false);
    const QRect errors = graph.LaneRect(TOutcomeKind::Reply, true);
    const QRect failures = graph.LaneRect(TOutcomeKind::Failure, false);
    const TMark marks[] = {{30000, losses, colours.Loss},
                           {40000, errors, colours.ErrorReport},
                           {50000, failures, colours.Failure}};
    for (const TMark& mark : marks) {
      const int x = graph.XOf(kStart + mark.At);
      for (const QRect& lane : {losses, errors, failures}) {
        // Each mark in its own lane at its time, and nothing in the other lanes there.
        const QRgb expected = lane == mark.Lane ? mark.Colour.rgb() : colours.Background.rgb();
        QCOMPARE(Pixel(image, x, lane.center().y()), expected & 0xFFFFFF);
      }
      // Nothing marked five seconds before.
      QCOMPARE(Pixel(image, graph.XOf(kStart + mark.At - 5000), mark.Lane.center().y()),
               colours.Background.rgb() & 0xFFFFFF);
    }
    // The loss's faint band over the plot, and the answers at their heights.
    const int lossX = graph.XOf(kStart + 30000);
    const QRect plot = graph.PlotRect();
    QVERIFY(Pixel(image, lossX, plot.top() + plot.height() / 3) !=
            (colours.Background.rgb() & 0xFFFFFF));
    for (const auto& [at, rtt] : {std::pair{10000, 10U}, {20000, 20U}, {60000, 40U}}) {
      QCOMPARE(Pixel(image, graph.XOf(kStart + at), graph.YOf(rtt)),
               colours.RoundTrip.rgb() & 0xFFFFFF);
    }
    QCOMPARE(graph.YOf(0), plot.bottom());
    QCOMPARE(graph.YOf(50), plot.top());
  }
}

void HistoryTest::graphZoomsAndHovers() {
  THistory history;
  MixedRun(history);
  THistoryGraph graph(history);
  graph.resize(660, 300);
  graph.SetRun(&history.Runs().back());
  graph.show();
  QVERIFY(QTest::qWaitForWindowExposed(&graph));
  QCOMPARE(graph.ViewFromMs(), kStart);
  QCOMPARE(graph.ViewToMs(), kStart + 60000);
  QSignalSpy spans(&graph, &THistoryGraph::SpanChanged);

  // Hovering the timeout's mark: its time and its two lines.
  const QPoint loss(graph.XOf(kStart + 30000),
                    graph.LaneRect(TOutcomeKind::Reply, false).center().y());
  QCOMPARE(graph.OutcomeAt(loss), 2);
  QCOMPARE(graph.OutcomeAt(loss + QPoint(30, 0)), -1);
  QHelpEvent help(QEvent::ToolTip, loss, graph.mapToGlobal(loss));
  QApplication::sendEvent(&graph, &help);
  const QString tip = QToolTip::text();
  QVERIFY2(tip.contains(QStringLiteral("Reply from 0.0.0.0: bytes=0 TTL=0 Time=1000 ms\n"
                                       "服务器没有响应，超时了。")),
           qPrintable(tip));
  QVERIFY2(tip.contains(QLocale().toString(QDateTime::fromMSecsSinceEpoch(kStart + 30000).time(),
                                           QLocale::ShortFormat)),
           qPrintable(tip));
  // The failed cycle shows the list's line and its explanation.
  const QPoint failure(graph.XOf(kStart + 50000),
                       graph.LaneRect(TOutcomeKind::Failure, false).center().y());
  QVERIFY(
      graph
          .MarkText(
              history.Runs().back().Outcomes[static_cast<std::size_t>(graph.OutcomeAt(failure))])
          .contains(QStringLiteral("Socket Error # 11001 Host not found.")));

  // A drag from 25 s to 45 s zooms into that span.
  const int y = graph.PlotRect().center().y();
  QTest::mousePress(&graph, Qt::LeftButton, {}, QPoint(graph.XOf(kStart + 25000), y));
  QTest::mouseMove(&graph, QPoint(graph.XOf(kStart + 35000), y));
  QTest::mouseMove(&graph, QPoint(graph.XOf(kStart + 45000), y));
  QTest::mouseRelease(&graph, Qt::LeftButton, {}, QPoint(graph.XOf(kStart + 45000), y));
  QVERIFY(graph.Zoomed());
  QVERIFY(std::abs(graph.ViewFromMs() - (kStart + 25000)) <= 100);
  QVERIFY(std::abs(graph.ViewToMs() - (kStart + 45000)) <= 100);
  QCOMPARE(spans.size(), 1);
  // The loss now lies in the middle, the answers outside the view are gone from it.
  QVERIFY(std::abs(graph.XOf(kStart + 30000) -
                   (graph.PlotRect().left() + graph.PlotRect().width() / 4)) <= 2);

  // The wheel: a notch in about the pointer narrows the view around it, out again widens it.
  const QPoint at(graph.XOf(kStart + 30000), y);
  const auto wheel = [&](int ADelta) {
    QWheelEvent event(at, graph.mapToGlobal(at), {}, {0, ADelta}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&graph, &event);
  };
  const std::int64_t before = graph.ViewToMs() - graph.ViewFromMs();
  wheel(120);
  QVERIFY(graph.ViewToMs() - graph.ViewFromMs() < before);
  QVERIFY(graph.ViewFromMs() <= kStart + 30000 && kStart + 30000 <= graph.ViewToMs());
  for (int i = 0; i < 20; ++i)
    wheel(-120);  // never beyond the whole run
  QVERIFY(!graph.Zoomed());
  QCOMPARE(graph.ViewFromMs(), kStart);

  graph.SetSpan(kStart + 1000, kStart + 2000);
  QVERIFY(graph.Zoomed());
  QTest::mouseDClick(&graph, Qt::LeftButton, {}, QPoint(graph.XOf(kStart + 1500), y));
  QVERIFY(!graph.Zoomed());
  QCOMPARE(graph.ViewToMs(), kStart + 60000);
}

// A run going on: what comes after a redraw is drawn at its time, the scale follows the answers,
// and the view reaches a little past the last outcome.
void HistoryTest::graphFollowsARunThatGoesOn() {
  THistory history;
  history.BeginRun("192.168.1.1", kStart);
  history.AddReply(kStart + 1000, "192.168.1.1", 32, 64, 5, rsEcho, 0);
  THistoryGraph graph(history);
  graph.setPalette(LightPalette());
  graph.resize(660, 300);
  graph.SetRun(&history.Runs().back());
  QCOMPARE(graph.ViewToMs(), kStart + 60000);  // a young run over its first minute
  QCOMPARE(graph.ScaleMs(), 10U);
  graph.grab();

  history.AddReply(kStart + 2000, "0.0.0.0", 0, 0, 1000, rsTimeOut, 1);
  history.AddReply(kStart + 3000, "192.168.1.1", 32, 64, 40, rsEcho, 2);
  graph.Refresh();
  QCOMPARE(graph.ScaleMs(), 50U);
  const QImage image = graph.grab().toImage();
  const TGraphColours colours = graph.Colours();
  const QRect losses = graph.LaneRect(TOutcomeKind::Reply, false);
  QCOMPARE(Pixel(image, graph.XOf(kStart + 2000), losses.center().y()),
           colours.Loss.rgb() & 0xFFFFFF);
  QCOMPARE(Pixel(image, graph.XOf(kStart + 3000), graph.YOf(40)),
           colours.RoundTrip.rgb() & 0xFFFFFF);

  for (int i = 4; i <= 61; ++i)
    history.AddReply(kStart + 1000 * i, "192.168.1.1", 32, 64, 5, rsEcho, 3);
  graph.Refresh();
  QCOMPARE(graph.ViewToMs(), kStart + 120000);
  QCOMPARE(graph.XOf(kStart + 60000), graph.PlotRect().left() + (graph.PlotRect().width() - 1) / 2);
}

// From the list's context menu, with Ctrl+H where the focus is, and by a double click on the lost
// count; closing it leaves the run alone.
void HistoryTest::openedThreeWays() {
  FakeForm form(Answer);
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  QVERIFY(form.ListBox1->actions().contains(form.HistoryAction()));
  QVERIFY(form.HistoryWindow() == nullptr);

  const auto reopen = [&form](const std::function<void()>& AOpen) {
    if (form.HistoryWindow()) form.HistoryWindow()->close();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    AOpen();
    QVERIFY(form.HistoryWindow() != nullptr);
    QTRY_VERIFY(form.HistoryWindow()->isVisible());
  };
  reopen([&form] { form.HistoryAction()->trigger(); });
  form.BitBtn1Click();
  QTRY_VERIFY(form.ListBox1->count() >= 1);
  reopen([&form] {
    form.ComboBox1->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier);
  });
  QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("192.168.1.1"));  // no "h" typed
  reopen([&form] { QTest::mouseDClick(form.StatusBar1->Panel(0), Qt::LeftButton); });

  const std::uint64_t run = form.CurrentRun();
  form.HistoryWindow()->close();
  QVERIFY(form.Running());
  QCOMPARE(form.CurrentRun(), run);
  QCOMPARE(form.BitBtn1->text(), QStringLiteral("停止"));
}

// Mixed outcomes from the fake engine: the window lists the run first while it goes on, and its
// statistics agree with the list and with the status bar's count.
void HistoryTest::windowFollowsTheRunAndAgreesWithTheStatusBar() {
  FakeForm form([](FakeEngine& AEngine, const std::string&) {
    switch (AEngine.Pings() % 5) {
      case 1:
        AEngine.Reply("192.168.1.1", 32, 64, 3, rsEcho);
        break;
      case 2:
        AEngine.Reply("0.0.0.0", 0, 0, 1000, rsTimeOut);
        break;
      case 3:
        AEngine.Reply("10.12.0.1", 56, 64, 1, rsErrorUnreachable);
        break;
      case 4:
        throw EIdSocketError(11001, "Socket Error # 11001\r\nHost not found.");
      default:
        AEngine.Reply("192.168.1.1", 32, 0, 5, rsEcho);  // no TTL: lost by the rule
    }
  });
  form.show();
  form.ShowHistory();
  THistoryWindow* window = form.HistoryWindow();
  QVERIFY(QTest::qWaitForWindowExposed(window));
  QCOMPARE(window->RunBox->count(), 0);

  form.BitBtn1Click();
  QTRY_COMPARE(window->RunBox->count(), 1);
  QVERIFY(window->RunBox->itemText(0).contains(QStringLiteral("192.168.1.1（进行中）")));
  QTRY_VERIFY_WITH_TIMEOUT(form.Pings() >= 6, 15000);
  const QStringList lines = Lines(form.ListBox1);
  const TStatistics whole = window->WholeRunStatistics();
  QCOMPARE(whole.Lost, form.Lost());
  QCOMPARE(whole.Sent, int(lines.filter(QRegularExpression("^Reply from ")).size()));
  QCOMPARE(whole.FailedCycles, int(lines.filter(QStringLiteral("Socket Error")).size()));
  QCOMPARE(whole.ErrorReports.at(rsErrorUnreachable),
           int(lines.filter(QStringLiteral("错误的地址。")).size()));
  QCOMPARE(whole.Answered, int(lines.filter(QStringLiteral("bytes=32 TTL=64 ")).size()));
  QCOMPARE(whole.RoundTrips->Maximum, 3U);
  // The table shows the same, for the whole run and for the span in view (the whole run).
  const auto row = [window](const QString& AName) {
    for (int r = 0; r < window->Table->rowCount(); ++r) {
      if (window->Table->item(r, 0)->text() == AName) return r;
    }
    return -1;
  };
  const int lost = row(QStringLiteral("丢失"));
  QVERIFY(lost >= 0);
  QVERIFY(window->Table->item(lost, 1)->text().startsWith(QString::number(form.Lost()) + u' '));
  QCOMPARE(window->Table->item(lost, 2)->text(), window->Table->item(lost, 1)->text());
  QCOMPARE(window->Table->item(row(QStringLiteral("已发送")), 1)->text(),
           QString::number(whole.Sent));

  form.BitBtn1Click();  // stop
  QVERIFY(!window->RunBox->itemText(0).contains(QStringLiteral("进行中")));
  const std::int32_t firstLost = form.Lost();
  form.BitBtn1Click();  // a second run, listed first and shown
  QTRY_COMPARE(window->RunBox->count(), 2);
  QCOMPARE(window->RunBox->currentIndex(), 0);
  QCOMPARE(window->Run(), form.History().Current());
  QTRY_VERIFY(form.ListBox1->count() >= 1);
  form.BitBtn1Click();
  QCOMPARE(window->WholeRunStatistics().Lost, form.Lost());
  window->RunBox->setCurrentIndex(1);  // the first run, still there
  QCOMPARE(window->WholeRunStatistics().Lost, firstLost);
}

void HistoryTest::copies() {
  THistory history;
  MixedRun(history);
  THistoryWindow window(history);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QCOMPARE(window.Run(), &history.Runs().back());

  window.CopyTextButton->click();
  const QString text = QApplication::clipboard()->text();
  for (const char* part :
       {"整个运行：192.168.1.1", "已发送：5", "已接收：3", "丢失：1 (20.0% 丢失)",
        "错误回应：目标不可达 = 1", "失败的周期：1 (主机名解析失败 = 1)", "最短：10 ms",
        "最长：40 ms", "95% 分位：40 ms"}) {
    QVERIFY2(text.contains(QString::fromUtf8(part)), qPrintable(text));
  }
  QVERIFY(!text.contains(QStringLiteral("视图中的时间段")));  // not zoomed: one block
  window.Graph->SetSpan(kStart + 25000, kStart + 45000);
  window.CopyTextButton->click();
  QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("视图中的时间段")));

  window.CopyCsvButton->click();
  const QStringList rows =
      QApplication::clipboard()->text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  QCOMPARE(rows.size(), 7);
  QCOMPARE(rows[0],
           QStringLiteral("time,sequence,outcome,address,bytes,ttl,round_trip_ms,lost,error_number,"
                          "message"));
  const QStringList timeout = rows[3].split(u',');
  QCOMPARE(QDateTime::fromString(timeout[0], Qt::ISODateWithMs).toMSecsSinceEpoch(),
           kStart + 30000);
  QCOMPARE(timeout.mid(1),
           (QStringList{"2", "rsTimeOut", "0.0.0.0", "0", "0", "1000", "1", "", ""}));
  // The failure's message as the list shows it, on one line.
  QVERIFY2(
      rows[5].endsWith(QStringLiteral(",failure,,,,,,11001,Socket Error # 11001 Host not found.")),
      qPrintable(rows[5]));

  window.CopyImageButton->click();
  const QImage image = QApplication::clipboard()->image();
  QCOMPARE(image.size(), window.Graph->size() * window.Graph->devicePixelRatioF());
}

// In a dark theme whose pairs fall short, every text stands out 7 : 1; a screen reader reads the
// statistics cell by cell, with their row and column names.
void HistoryTest::readableAndAccessible() {
  const QPalette before = QApplication::palette();
  QPalette dark = DarkPalette();
  dark.setColor(QPalette::Window, QColor(45, 45, 45));
  dark.setColor(QPalette::WindowText, QColor(110, 110, 110));
  dark.setColor(QPalette::Button, QColor(50, 50, 50));
  dark.setColor(QPalette::ButtonText, QColor(100, 100, 100));
  QApplication::setPalette(dark);
  THistory history;
  MixedRun(history);
  THistoryWindow window(history);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  const QPalette palette = window.Table->palette();
  for (const auto& [text, background] : {std::pair{QPalette::Text, QPalette::Base},
                                         {QPalette::WindowText, QPalette::Window},
                                         {QPalette::ButtonText, QPalette::Button}}) {
    QVERIFY2(
        ContrastRatio(palette.color(text), palette.color(background)) >= MinimumContrast,
        qPrintable(QString::number(ContrastRatio(palette.color(text), palette.color(background)))));
  }
  const TGraphColours colours = window.Graph->Colours();
  QVERIFY(ContrastRatio(colours.Text, colours.Background) >= MinimumContrast);
  QApplication::setPalette(before);

  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(window.Table);
  QVERIFY(table && table->tableInterface());
  QCOMPARE(table->text(QAccessible::Name), QStringLiteral("统计信息"));
  QAccessibleTableInterface* cells = table->tableInterface();
  QCOMPARE(cells->columnCount(), 3);
  bool found = false;
  for (int r = 0; r < cells->rowCount(); ++r) {
    QAccessibleInterface* name = cells->cellAt(r, 0);
    if (name->text(QAccessible::Name) != QStringLiteral("丢失")) continue;
    found = true;
    QCOMPARE(cells->cellAt(r, 1)->text(QAccessible::Name), QStringLiteral("1 (20.0% 丢失)"));
    QCOMPARE(cells->columnDescription(1), QStringLiteral("整个运行"));
  }
  QVERIFY(found);
}

QTEST_MAIN(HistoryTest)
#include "history_test.moc"
