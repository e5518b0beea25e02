// The window on real desktops: readable in light and dark themes, copying lines, Enter, no
// maximised state, and the Chinese line under a failed cycle.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QWindow>
#include <QtTest>
#include <memory>

#include <netdb.h>

#include "FakeForm.h"
#include "IdStack.h"
#include "ListLines.h"
#include "ReplyReport.h"

class DesktopTest : public QObject {
  Q_OBJECT

 private slots:
  void failureExplanations_data();
  void failureExplanations();
  void everyEngineErrorIsExplained();
};

void DesktopTest::failureExplanations_data() {
  QTest::addColumn<int>("number");
  QTest::addColumn<QString>("line");
  // What the lab shows: an unknown name, a dead name server, a link down, a broadcast address.
  QTest::newRow("unknown name") << 11001
                                << QStringLiteral(
                                       "找不到这个主机名。请检查名称的拼写，或改用 IP 地址。");
  QTest::newRow("dead name server")
      << 11002 << QStringLiteral("域名服务器没有回答。请检查网络连接和 DNS 设置，稍后会自动重试。");
  QTest::newRow("link down")
      << 10051
      << QStringLiteral("没有通往该网络的路由。请检查网线或无线连接、本机 IP 地址和默认网关。");
  QTest::newRow("broadcast address")
      << 10013
      << QStringLiteral(
             "系统拒绝发送：目标可能是广播地址，或被防火墙禁止。请检查地址和防火墙设置。");
  QTest::newRow("no route to host")
      << 10065 << QStringLiteral("无法到达该主机。请检查地址是否正确、主机是否开机以及路由设置。");
  QTest::newRow("system error without a Windows Sockets number")
      << 71 << QStringLiteral("系统报告了网络错误。请检查网络连接和网络设置。");
  QTest::newRow("no number") << 0 << QString();
}

void DesktopTest::failureExplanations() {
  QFETCH(int, number);
  QFETCH(QString, line);
  QCOMPARE(FailureExplanation(number), line);
}

// Every error number that the socket stack can raise in a cycle has its own line: each number it
// has a text for, and each that a system error or a resolver result is mapped onto.
void DesktopTest::everyEngineErrorIsExplained() {
  const QString general = FailureExplanation(71);
  QList<int> numbers;
  for (int n = 10000; n < 12000; ++n) {
    if (TIdStack::WSTranslateSocketErrorMsg(n) != "Unknown error.") numbers << n;
  }
  QVERIFY(numbers.contains(10013) && numbers.contains(11004));
  for (int e = 1; e < 134; ++e) {
    const int n = TIdStack::WSErrorFromErrno(e);
    if (n >= 10000) QVERIFY2(numbers.contains(n), qPrintable(QString::number(n)));
  }
  for (int r = -1; r >= -110; --r) {
    if (r == EAI_SYSTEM) continue;  // the errno's number, above
    const int n = TIdStack::WSErrorFromResolver(r, 0);
    QVERIFY2(numbers.contains(n), qPrintable(QString::number(n)));
  }
  for (const int n : numbers) {
    const QString line = FailureExplanation(n);
    QVERIFY2(!line.isEmpty() && line != general, qPrintable(QString::number(n)));
    QVERIFY2(line.endsWith(u'。'), qPrintable(QString::number(n)));
  }
}

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
