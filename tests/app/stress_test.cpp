// Rapid stop/start toggles against a fake engine that answers at random moments: no line of a
// stopped run may ever reach the list, and a stopped run's list stays as it was.
#include <QtTest>
#include <chrono>
#include <random>
#include <thread>

#include "FakeForm.h"

class StressTest : public QObject {
  Q_OBJECT

 private slots:
  void rapidToggles();
};

void StressTest::rapidToggles() {
  FakeForm form([](FakeEngine& AForm, const std::string&) {
    thread_local std::mt19937 random(std::random_device{}());
    const std::string tag = "run-" + std::to_string(AForm.Pinging());
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
    if (random() % 8 == 0) throw EIdIcmpException(tag + " failed");
    const int replies = 1 + static_cast<int>(random() % 3);  // more hand-overs per cycle
    for (int i = 0; i < replies; ++i)
      AForm.Reply(tag, 32, 64, 1, rsEcho);
  });

  std::mt19937 random(20261216);
  int checks = 0;
  for (int round = 0; round < 400; ++round) {
    form.BitBtn1Click();
    const bool running = form.Running();
    const QString expected = running ? QStringLiteral("run-%1").arg(form.CurrentRun()) : QString();
    QStringList before;
    for (int i = 0; i < form.ListBox1->count(); ++i)
      before << form.ListBox1->item(i)->text();

    QTest::qWait(static_cast<int>(random() % 30));

    for (int i = 0; i < form.ListBox1->count(); ++i) {
      const QString line = form.ListBox1->item(i)->text();
      if (running) {
        QVERIFY2(line.contains(expected + u' ') || line.contains(expected + u':'),
                 qPrintable(line + " in " + expected));
      } else {
        QCOMPARE(line, before.value(i));
      }
      ++checks;
    }
    if (!running) QCOMPARE(form.ListBox1->count(), static_cast<int>(before.size()));
  }
  QVERIFY2(checks > 100, qPrintable(QString::number(checks)));  // the toggles did see lines
}

QTEST_MAIN(StressTest)
#include "stress_test.moc"
