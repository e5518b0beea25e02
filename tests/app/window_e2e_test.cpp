// The real window with the real engine, inside the namespace lab of lab/run: answers
// from the preset 192.168.1.1, timeouts from a blackhole, and nothing after a stop.
#include <QtTest>

#include "../support/InLab.h"
#include "ListLines.h"
#include "ReplyReport.h"
#include "Unit1.h"

class WindowEndToEnd : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    if (!InLab())
      QSKIP("needs the namespace lab: run through lab/run --tool ICMP_LAB");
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
};

QTEST_MAIN(WindowEndToEnd)
#include "window_e2e_test.moc"
