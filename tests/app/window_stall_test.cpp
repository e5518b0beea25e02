// The real window and engine in the namespace lab with a name server that never answers
// (lab/run --dns silent, where a lookup lasts about 10 s): a lookup that
// the user no longer needs holds up neither a new run nor the end of the program.
//
// The same program is the window under test for the close cases:
//   window_stall_tests --probe HOST CLOSE_AFTER_MS
// starts the window, types HOST and presses Ping (HOST "-" leaves it idle), closes the window
// CLOSE_AFTER_MS later, printing "closing NS" (CLOCK_MONOTONIC) just before, and ends as the
// program does.
#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../support/InLab.h"
#include "ListLines.h"
#include "Unit1.h"

namespace {

using Clock = std::chrono::steady_clock;

long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

int Probe(int argc, char** argv) {
  if (argc != 4) return 2;
  QApplication application(argc, argv);
  TForm1 form;
  form.show();
  const QString host = QString::fromLocal8Bit(argv[2]);
  if (host != QStringLiteral("-")) {
    form.ComboBox1->setEditText(host);
    form.BitBtn1Click();
  }
  QTimer::singleShot(std::atoi(argv[3]), &form, [&form] {
    std::printf("closing %lld\n", NowNs());
    std::fflush(stdout);
    form.close();
  });
  return application.exec();
}

}  // namespace

class WindowStalls : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    const QByteArray dns = qgetenv("PINGTOOL_LAB_DNS");
    if (!InLab() || dns != "silent")
      QSKIP("needs the lab with a silent name server: lab/run --dns silent");
  }

  // Stop during a lookup, then Ping an answering address: the new run's first ping does not wait
  // for the old lookup.
  void stopThenPingIsNotHeldByTheOldLookup() {
    TForm1 form;
    form.ComboBox1->setEditText(QStringLiteral("nosuch.example"));
    form.BitBtn1Click();
    QTest::qWait(1000);
    QCOMPARE(form.ListBox1->count(), 0);  // still looking the name up
    form.BitBtn1Click();
    form.ComboBox1->setEditText(QStringLiteral("192.168.1.1"));
    const auto start = Clock::now();
    form.BitBtn1Click();
    QTRY_VERIFY_WITH_TIMEOUT(form.ListBox1->count() > 0, 15000);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    qInfo("first line of the new run after %lld ms", static_cast<long long>(ms.count()));
    QVERIFY2(ms < std::chrono::milliseconds(1000), "the new run waited for the old lookup");
    QVERIFY2(form.ListBox1->item(0)->text().startsWith(QStringLiteral("Reply from 192.168.1.1:")),
             qPrintable(form.ListBox1->item(0)->text()));
  }

  // A lookup that nobody stops still ends with the resolver's own error, and the run goes on.
  void aLookupLeftAloneEndsWithItsError() {
    TForm1 form;
    form.ComboBox1->setEditText(QStringLiteral("nosuch.example"));
    form.BitBtn1Click();
    QTRY_VERIFY_WITH_TIMEOUT(form.ListBox1->count() > 0, 20000);
    QCOMPARE(form.ListBox1->item(0)->text(),
             QStringLiteral("Socket Error # 11002 Name server did not answer; try again later."));
    QVERIFY(form.Running());
    form.BitBtn1Click();
  }

  void closeEndsTheProgramPromptly_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("closeAfterMs");
    QTest::newRow("idle") << "-" << 500;
    QTest::newRow("in a lookup") << "nosuch.example" << 2000;
    QTest::newRow("in the receive wait") << "10.12.0.5" << 300;
    QTest::newRow("in the pause") << "192.168.1.1" << 500;
    QTest::newRow("after a failure") << "192.168.7.255" << 500;
  }

  // From the close to the end of the process: the receive wait at most (1 s), never a lookup.
  void closeEndsTheProgramPromptly() {
    QFETCH(QString, host);
    QFETCH(int, closeAfterMs);
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--probe"), host, QString::number(closeAfterMs)});
    QVERIFY(probe.waitForStarted());
    QVERIFY(probe.waitForReadyRead(closeAfterMs + 10000));
    while (!probe.canReadLine())
      QVERIFY(probe.waitForReadyRead(5000));
    const QByteArray line = probe.readLine().trimmed();
    QVERIFY2(line.startsWith("closing "), line.constData());
    const long long closing = line.mid(8).toLongLong();
    QVERIFY(probe.waitForFinished(30000));
    const double ms = (NowNs() - closing) / 1e6;
    qInfo("%s: the process ended %.1f ms after the close", qPrintable(host), ms);
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    QVERIFY2(ms < 2500, qPrintable(QStringLiteral("%1 ms").arg(ms)));
  }
};

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--probe") return Probe(argc, argv);
  QApplication application(argc, argv);
  WindowStalls test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_stall_test.moc"
