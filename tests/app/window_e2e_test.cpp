// The real window with the real engine, inside the namespace lab of lab/run: answers
// from the preset 192.168.1.1, timeouts from a blackhole, and nothing after a stop; the history
// window over a run of mixed outcomes.
#include <QtTest>

#include "../support/InLab.h"
#include "HistoryWindow.h"
#include "ListLines.h"
#include "ReplyReport.h"
#include "Unit1.h"

class WindowEndToEnd : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    if (!InLab()) QSKIP("needs the namespace lab: run through lab/run --tool ICMP_LAB");
  }

  void presetAddressAnswers() {
    TForm1 form;
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("192.168.1.1"));
    form.BitBtn1Click();
    QTRY_VERIFY_WITH_TIMEOUT(form.ListBox1->count() >= 2, 5000);  // two cycles, a second apart
    for (const QString& line : Lines(form.ListBox1)) {
      QVERIFY2(line.startsWith(QStringLiteral("Reply from 192.168.1.1: bytes=32 TTL=64 Time")),
               qPrintable(line));
    }
    QCOMPARE(form.Lost(), 0);
    QCOMPARE(form.StatusBar1->Panel(0)->text(), QStringLiteral("掉包数: 0"));
    form.BitBtn1Click();
    const QStringList kept = Lines(form.ListBox1);
    QTest::qWait(2500);
    QCOMPARE(Lines(form.ListBox1), kept);
  }

  // A send the kernel refuses (a broadcast address without SO_BROADCAST: EACCES, 10013) is not a
  // refused raw socket: one line per cycle, and the run goes on.
  void refusedSendIsAnOrdinaryFailure() {
    TForm1 form;
    form.ComboBox1->setEditText(QStringLiteral("192.168.7.255"));
    form.BitBtn1Click();
    QTRY_VERIFY_WITH_TIMEOUT(form.ListBox1->count() >= 4, 5000);
    const QStringList lines = Lines(form.ListBox1);
    for (int i = 0; i + 1 < lines.size(); i += 2) {
      QCOMPARE(lines[i], QStringLiteral("Socket Error # 10013 Access denied."));
      QCOMPARE(lines[i + 1], FailureExplanation(10013));  // what a refused send means
    }
    QVERIFY(form.Running());
    QCOMPARE(form.BitBtn1->text(), QStringLiteral("停止"));
  }

  void silentHostTimesOutAndTheCountClimbs() {
    TForm1 form;
    form.ComboBox1->setEditText(QStringLiteral("10.12.0.5"));
    form.BitBtn1Click();
    QTRY_COMPARE_WITH_TIMEOUT(form.Lost(), 2, 6000);  // about one cycle every two seconds
    const QStringList lines = Lines(form.ListBox1);
    QCOMPARE(lines.size(), 4);
    for (int i = 0; i < 4; i += 2) {
      QVERIFY2(lines[i].startsWith(QStringLiteral("Reply from 0.0.0.0: bytes=0 TTL=0 Time=10")),
               qPrintable(lines[i]));
      QCOMPARE(lines[i + 1], QStringLiteral("服务器没有响应，超时了。"));
    }
    QCOMPARE(form.StatusBar1->Panel(0)->text(), QStringLiteral("掉包数: 2"));
    form.BitBtn1Click();
    QTest::qWait(2500);
    QCOMPARE(Lines(form.ListBox1), lines);
    QCOMPARE(form.Lost(), 2);
  }

  // One run over every kind of host in the lab, the history window open beside it: its statistics
  // agree with the list's lines and the status bar's count.
  void historyOfMixedOutcomes() {
    TForm1 form;
    form.show();
    form.ShowHistory();
    THistoryWindow* history = form.HistoryWindow();
    QVERIFY(QTest::qWaitForWindowExposed(history));
    form.BitBtn1Click();
    // Each host until its line is in the list: an answer, an unreachable report, a timeout, a
    // routing loop's time exceeded, a name that does not resolve.
    const std::pair<const char*, const char*> hosts[] = {
        {"192.168.1.1", "Reply from 192.168.1.1: bytes=32 TTL=64"},
        {"10.10.0.5", "错误的地址。"},
        {"10.12.0.5", "服务器没有响应，超时了。"},
        {"10.66.0.1", "TTL响应超时，网络状况很不好，建议不要传送。"},
        {"nosuch.invalid", "Socket Error # 11001"}};
    for (const auto& [host, line] : hosts) {
      form.ComboBox1->setEditText(QString::fromUtf8(host));
      QTRY_VERIFY_WITH_TIMEOUT(Lines(form.ListBox1).filter(QString::fromUtf8(line)).size() >= 1,
                               8000);
    }
    QCOMPARE(history->RunBox->count(), 1);
    QVERIFY(history->RunBox->itemText(0).contains(QStringLiteral("（进行中）")));
    form.BitBtn1Click();
    const QStringList lines = Lines(form.ListBox1);

    const TStatistics s = history->WholeRunStatistics();
    QCOMPARE(s.Lost, form.Lost());
    QVERIFY(s.Lost >= 1);
    QCOMPARE(s.Sent, int(lines.filter(QRegularExpression(QStringLiteral("^Reply from "))).size()));
    QCOMPARE(s.Answered,
             int(lines.filter(QRegularExpression(QStringLiteral("^Reply from 192\\.168\\.1\\.1:")))
                     .size()));
    QCOMPARE(s.FailedCycles, int(lines.filter(QStringLiteral("Socket Error # 11001")).size()));
    QCOMPARE(s.Failures.at(TFailureKind::Lookup), s.FailedCycles);
    QCOMPARE(s.ErrorReports.at(rsErrorUnreachable),
             int(lines.filter(QStringLiteral("错误的地址。")).size()));
    QCOMPARE(s.ErrorReports.at(rsErrorTTLExceeded),
             int(lines.filter(QStringLiteral("TTL响应超时")).size()));
    QVERIFY(s.RoundTrips && s.RoundTrips->Count == s.Answered);
    QVERIFY(!history->RunBox->itemText(0).contains(QStringLiteral("（进行中）")));
    // Every reply line of the list is the history's line of that outcome, in order.
    const THistoryRun& run = *history->Run();
    QStringList kept;
    for (const TOutcome& outcome : run.Outcomes)
      kept << history->Graph->MarkText(outcome).section(u'\n', 1);
    QCOMPARE(kept.join(u'\n'), lines.join(u'\n'));
  }
};

QTEST_MAIN(WindowEndToEnd)
#include "window_e2e_test.moc"
