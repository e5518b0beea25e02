// The main window: layout and settings, presets, clock, the reply report, the ping run.
#include <unistd.h>
#include <QAccessible>
#include <QScrollBar>
#include <QSignalSpy>

#include <QtTest>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "Clock.h"
#include "FakeForm.h"
#include "ListLines.h"
#include "ProgramIcon.h"
#include "ReplyReport.h"

namespace {

QString AccessibleName(QObject* AObject) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(AObject);
  return face ? face->text(QAccessible::Name) : QString();
}

// The widget that Tab moves to from AWidget: the next in the focus chain that takes Tab focus and
// is not a part of AWidget itself (an editable box's line edit).
QWidget* NextTabStop(QWidget* AWidget) {
  QWidget* next = AWidget->nextInFocusChain();
  while (next != AWidget &&
         (AWidget->isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus))) {
    next = next->nextInFocusChain();
  }
  return next;
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void layout_data();
  void layout();
  void settings();
  void presets();
  void accessibleNames();
  void iconComesAfterTheFirstPaint();
  void clock_data();
  void clock();
  void clockInEveryLocale();
  void report_data();
  void report();
  void longestAddressesStayReadable();
  void startAndStop();
  void pauseCountsFromThePingsOutcome();
  void stopDropsWhatTheRunHandsOverLater();
  void restartWaitsForTheOldWorker();
  void hostIsTrimmedAndReadEveryCycle();
  void listLimit_data();
  void listLimit();
  void failureLinesAndTheRunGoesOn();
  void refusedRawSocketEndsTheRun();
  void grantRightLineNamesBothRemedies();
  void closingWhileAPingWaits();
  void destroyedWhileAPingWaits();
};

void WindowTest::layout_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("geometry");
  QTest::newRow("label") << "StaticText1" << QRect(30, 8, 20, 20);
  QTest::newRow("host box") << "ComboBox1" << QRect(56, 8, 217, 24);
  QTest::newRow("button") << "BitBtn1" << QRect(287, 8, 66, 25);
  QTest::newRow("reply list") << "ListBox1" << QRect(0, 38, 366, 381);
  QTest::newRow("status bar") << "StatusBar1" << QRect(0, 419, 366, 19);
}

void WindowTest::layout() {
  QFETCH(QString, name);
  QFETCH(QRect, geometry);
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QWidget* control = form.findChild<QWidget*>(name);
  QVERIFY(control != nullptr);
  QCOMPARE(control->geometry(), geometry);
}

void WindowTest::settings() {
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QCOMPARE(form.windowTitle(), QStringLiteral("Ping  工具中文版   1.0     砚舟作品"));
  QCOMPARE(form.size(), QSize(366, 438));
  QCOMPARE(form.minimumSize(), form.maximumSize());  // cannot be resized
  QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
  QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);

  // Status panels: 200 px, then the rest to the right edge; empty at start.
  QCOMPARE(form.StatusBar1->Panel(0)->geometry(), QRect(0, 0, 200, 19));
  QCOMPARE(form.StatusBar1->Panel(1)->geometry(), QRect(200, 0, 166, 19));
  QCOMPARE(form.StatusBar1->Panel(0)->text(), QString());
  QCOMPARE(form.StatusBar1->Panel(1)->text(), QString());

  QCOMPARE(form.BitBtn1->text(), QStringLiteral("Ping"));
  QCOMPARE(form.ListBox1->count(), 0);
  QCOMPARE(form.ListBox1->selectionMode(), QAbstractItemView::ExtendedSelection);
  QCOMPARE(form.ListBox1->palette().color(QPalette::Base), QColor(215, 228, 242));
  QVERIFY(form.ComboBox1->isEditable());
  QCOMPARE(form.ComboBox1->maxVisibleItems(), 8);
  QCOMPARE(form.ComboBox1->font().pixelSize(), 13);
  QCOMPARE(form.StaticText1->font().pixelSize(), 13);
  QCOMPARE(form.BitBtn1->font().pixelSize(), 11);
  QCOMPARE(form.font().families().value(0), QStringLiteral("Tahoma"));
  QCOMPARE(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));

  // Lines are 13 px high, also a Chinese one.
  form.ListBox1->addItem(QStringLiteral("Reply from 192.168.1.1: bytes=32 TTL=64 Time<0 ms"));
  form.ListBox1->addItem(QStringLiteral("服务器没有响应，超时了。"));
  QCOMPARE(form.ListBox1->visualItemRect(form.ListBox1->item(0)).height(), 13);
  QCOMPARE(form.ListBox1->visualItemRect(form.ListBox1->item(1)).height(), 13);

  // Tab: host box, reply list, button; the label takes no focus.
  QCOMPARE(NextTabStop(form.ComboBox1), static_cast<QWidget*>(form.ListBox1));
  QCOMPARE(NextTabStop(form.ListBox1), static_cast<QWidget*>(form.BitBtn1));
  QCOMPARE(form.StaticText1->focusPolicy(), Qt::NoFocus);

  // Centred on the desktop.
  QRect desktop;
  for (const QScreen* screen : QGuiApplication::screens())
    desktop |= screen->geometry();
  QTRY_COMPARE(form.frameGeometry().left(),
               std::max(desktop.left(),
                        desktop.left() + desktop.width() / 2 - form.frameGeometry().width() / 2));
  QCOMPARE(form.frameGeometry().top(),
           std::max(desktop.top(),
                    desktop.top() + desktop.height() / 2 - form.frameGeometry().height() / 2));

  // The echo client as the window sets it up.
  QCOMPARE(form.IdIcmpClient1->PacketSize(), 32);
  QCOMPARE(form.IdIcmpClient1->Protocol(), 1);
  QCOMPARE(form.IdIcmpClient1->ProtocolIPv6(), 58);
  QCOMPARE(form.IdIcmpClient1->IPVersion(), Id_IPv4);
  QVERIFY(static_cast<bool>(form.IdIcmpClient1->OnReply()));
}

void WindowTest::presets() {
  TForm1 form;
  QCOMPARE(form.ComboBox1->count(), 4);
  QCOMPARE(form.ComboBox1->itemText(0), QStringLiteral("192.168.1.1"));
  QCOMPARE(form.ComboBox1->itemText(1), QStringLiteral("192.168.0.1"));
  for (int i = 2; i < 4; ++i) {
    QVERIFY(form.ComboBox1->itemText(i).contains(u'.'));
    QVERIFY(!form.ComboBox1->itemText(i).at(0).isDigit());  // host names
  }
  QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("192.168.1.1"));
  QCOMPARE(form.ComboBox1->currentIndex(), 0);
}

void WindowTest::accessibleNames() {
  FakeForm form(Answer);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
  QTRY_VERIFY(form.ListBox1->count() > 0);
  form.Timer1Timer();
  for (QWidget* w : {static_cast<QWidget*>(form.ComboBox1), static_cast<QWidget*>(form.BitBtn1),
                     static_cast<QWidget*>(form.ListBox1), static_cast<QWidget*>(form.StaticText1),
                     static_cast<QWidget*>(form.StatusBar1->Panel(0)),
                     static_cast<QWidget*>(form.StatusBar1->Panel(1))}) {
    QVERIFY2(!AccessibleName(w).isEmpty(), qPrintable(w->objectName()));
  }
  QCOMPARE(AccessibleName(form.BitBtn1), QStringLiteral("停止"));
  QCOMPARE(AccessibleName(form.StatusBar1->Panel(0)), QStringLiteral("掉包数: 0"));
  QVERIFY(AccessibleName(form.StatusBar1->Panel(1)).startsWith(QStringLiteral("时间: ")));
  // Every line of the list is read out.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(form.ListBox1);
  QVERIFY(list->childCount() > 0);
  QCOMPARE(list->child(0)->text(QAccessible::Name), form.ListBox1->item(0)->text());
}

void WindowTest::iconComesAfterTheFirstPaint() {
  QApplication::setWindowIcon(QIcon());
  bool paintedWithoutIcon = false;
  FakeForm form;
  SetProgramIconAfterFirstPaint(&form);
  // Sees the first paint before the icon's watcher does (application filters come first).
  struct Watch : QObject {
    QWidget* Window;
    bool* Seen;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override {
      if (AObject == Window && AEvent->type() == QEvent::Paint && !*Seen)
        *Seen = QApplication::windowIcon().isNull();
      return false;
    }
  } watch;
  watch.Window = &form;
  watch.Seen = &paintedWithoutIcon;
  qApp->installEventFilter(&watch);
  QVERIFY(QApplication::windowIcon().isNull());
  form.show();
  QTRY_VERIFY(!QApplication::windowIcon().isNull());
  qApp->removeEventFilter(&watch);
  QVERIFY(paintedWithoutIcon);
  const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
  for (const int size : {16, 24, 32, 48, 64, 128, 256})
    QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
  QCOMPARE(form.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
}

void WindowTest::clock_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QDateTime>("now");
  QTest::addColumn<QString>("text");
  const QDate day(2026, 12, 16);
  QTest::newRow("en_US") << "en_US" << QDateTime(day, QTime(13, 5, 9))
                         << QStringLiteral("时间: 12/16/26 1:05:09 PM");
  QTest::newRow("zh_CN") << "zh_CN" << QDateTime(day, QTime(13, 5, 9))
                         << QStringLiteral("时间: 2026/12/16 13:05:09");
  QTest::newRow("de_DE") << "de_DE" << QDateTime(day, QTime(7, 0, 0))
                         << QStringLiteral("时间: 16.12.26 07:00:00");
  QTest::newRow("midnight") << "zh_CN" << QDateTime(day, QTime(0, 0, 0, 0))
                            << QStringLiteral("时间: 2026/12/16");
  QTest::newRow("a millisecond after midnight") << "zh_CN" << QDateTime(day, QTime(0, 0, 0, 1))
                                                << QStringLiteral("时间: 2026/12/16 00:00:00");
  // Time zones left out with their brackets and separators; day periods kept as the locale writes
  // them ("B" in zh_TW is a day period that Qt cannot write).
  const QDateTime morning(day, QTime(3, 58, 3));
  const QDateTime afternoon(day, QTime(15, 58, 3));
  QTest::newRow("C") << "C" << afternoon << QStringLiteral("时间: 16 Dec 2026 15:58:03");
  QTest::newRow("en_US morning") << "en_US" << morning
                                 << QStringLiteral("时间: 12/16/26 3:58:03 AM");
  QTest::newRow("zh_TW morning") << "zh_TW" << morning
                                 << QStringLiteral("时间: 2026/12/16 上午3:58:03");
  QTest::newRow("zh_TW afternoon")
      << "zh_TW" << afternoon << QStringLiteral("时间: 2026/12/16 下午3:58:03");
  QTest::newRow("zh_HK") << "zh_HK" << morning << QStringLiteral("时间: 16/12/2026 上午3:58:03");
  QTest::newRow("ja_JP") << "ja_JP" << afternoon << QStringLiteral("时间: 2026/12/16 15時58分03秒");
  QTest::newRow("de_DE afternoon")
      << "de_DE" << afternoon << QStringLiteral("时间: 16.12.26 15:58:03");
  // Arabic digits; the date's parts are joined with right-to-left marks.
  QTest::newRow("ar_EG") << "ar_EG" << afternoon
                         << QStringLiteral("时间: ١٦\u200f/١٢\u200f/٢٠٢٦ ٣:٥٨:٠٣ م");
  QTest::newRow("be_BY: zone after a comma")
      << "be_BY" << afternoon << QStringLiteral("时间: 16.12.26 15:58:03");
  QTest::newRow("eu_ES: zone in brackets")
      << "eu_ES" << afternoon << QStringLiteral("时间: 26/12/16 15:58:03");
  QTest::newRow("fr_CA: quoted letters stay")
      << "fr_CA" << afternoon << QStringLiteral("时间: 2026-12-16 15 h 58 min 03 s");
}

void WindowTest::clock() {
  QFETCH(QString, locale);
  QFETCH(QDateTime, now);
  QFETCH(QString, text);
  QCOMPARE(ClockText(now, QLocale(locale)), text);
}

// Every locale Qt knows: a clean time, the day period kept where the locale's format has one.
void WindowTest::clockInEveryLocale() {
  const QDateTime afternoon(QDate(2026, 12, 16), QTime(15, 58, 3));
  int checked = 0;
  for (const QLocale& locale :
       QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
    const QString format = LongTimeFormatWithoutZone(locale);
    const QString time = locale.toString(afternoon.time(), format);
    const QString text = ClockText(afternoon, locale);
    const QString where = locale.name() + QStringLiteral(": ") + text;
    QString unquoted = format;
    unquoted.remove(QRegularExpression(QStringLiteral("'[^']*'")));
    QVERIFY2(!unquoted.contains(QRegularExpression(QStringLiteral("[tBb]"))), qPrintable(where));
    QVERIFY2(!time.contains(QRegularExpression(QStringLiteral("[\\[(（]\\s*[\\])）]"))),
             qPrintable(where));
    QVERIFY2(!text.contains(QStringLiteral("  ")) && text == text.trimmed(), qPrintable(where));
    QVERIFY2(!time.endsWith(u',') && !time.startsWith(u','), qPrintable(where));
    QVERIFY2(time.contains(locale.toString(58)), qPrintable(where));
    QString original = locale.timeFormat(QLocale::LongFormat);
    original.remove(QRegularExpression(QStringLiteral("'[^']*'")));
    if (original.contains(QRegularExpression(QStringLiteral("[aAbB]")))) {
      QVERIFY2(time.contains(locale.pmText(), Qt::CaseInsensitive), qPrintable(where));
    }
    ++checked;
  }
  QVERIFY(checked > 100);
}

void WindowTest::report_data() {
  QTest::addColumn<QString>("from");
  QTest::addColumn<int>("bytes");
  QTest::addColumn<int>("ttl");
  QTest::addColumn<uint>("rtt");
  QTest::addColumn<int>("kind");
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<int>("lost");
  const QString kAnswer = QStringLiteral("Reply from 192.168.1.1: bytes=32 TTL=64 Time");
  QTest::newRow("answer, 0 ms") << "192.168.1.1" << 32 << 64 << 0u << int{rsEcho}
                                << QStringList{kAnswer + "<0 ms"} << 0;
  QTest::newRow("answer, 1 ms") << "192.168.1.1" << 32 << 64 << 1u << int{rsEcho}
                                << QStringList{kAnswer + "=1 ms"} << 0;
  QTest::newRow("timeout") << "0.0.0.0" << 0 << 0 << 1000u << int{rsTimeOut}
                           << QStringList{QStringLiteral(
                                              "Reply from 0.0.0.0: bytes=0 TTL=0 Time=1000 ms"),
                                          QStringLiteral("服务器没有响应，超时了。")}
                           << 1;
  QTest::newRow("no TTL counts whatever the kind")
      << "10.0.0.1" << 28 << 0 << 3u << int{rsRedirect}
      << QStringList{QStringLiteral("Reply from 10.0.0.1: bytes=28 TTL=0 Time=3 ms")} << 1;
  QTest::newRow("unreachable")
      << "192.168.1.1" << 64 << 64 << 2u << int{rsErrorUnreachable}
      << QStringList{QStringLiteral("Reply from 192.168.1.1: bytes=64 TTL=64 Time=2 ms"),
                     QStringLiteral("错误的地址。")}
      << 0;
  QTest::newRow("time exceeded")
      << "10.7.1.2" << 64 << 63 << 0u << int{rsErrorTTLExceeded}
      << QStringList{QStringLiteral("Reply from 10.7.1.2: bytes=64 TTL=63 Time<0 ms"),
                     QStringLiteral("TTL响应超时，网络状况很不好，建议不要传送。")}
      << 0;
  QTest::newRow("error") << "1.2.3.4" << -4 << 128 << 5u << int{rsError}
                         << QStringList{QStringLiteral(
                                            "Reply from 1.2.3.4: bytes=-4 TTL=128 Time=5 ms"),
                                        QStringLiteral("收到错误的回应信息,网络状况有问题。")}
                         << 0;
  // Texts that look like placeholders are shown as they are, never filled in again.
  QTest::newRow("placeholders in the address")
      << "%1" << 64 << 255 << 5u << int{rsEcho}
      << QStringList{QStringLiteral("Reply from %1: bytes=64 TTL=255 Time=5 ms")} << 0;
  QTest::newRow("more placeholders")
      << "%5%4 %%2 %L1" << 8 << 2 << 0u << int{rsRedirect}
      << QStringList{QStringLiteral("Reply from %5%4 %%2 %L1: bytes=8 TTL=2 Time<0 ms")} << 0;
  // IPv6: the same lines, the hop limit in the TTL's place; a timeout from "::"; a packet too big
  // names the link's MTU.
  QTest::newRow("IPv6 answer") << "2001:db8::2" << 32 << 64 << 0u << int{rsEcho}
                               << QStringList{QStringLiteral(
                                      "Reply from 2001:db8::2: bytes=32 TTL=64 Time<0 ms")}
                               << 0;
  QTest::newRow("IPv6 link-local answer")
      << "fe80::1%eth0" << 32 << 64 << 3u << int{rsEcho}
      << QStringList{QStringLiteral("Reply from fe80::1%eth0: bytes=32 TTL=64 Time=3 ms")} << 0;
  QTest::newRow("IPv6 timeout") << "::" << 0 << 0 << 1000u << int{rsTimeOut}
                                << QStringList{QStringLiteral(
                                                   "Reply from ::: bytes=0 TTL=0 Time=1000 ms"),
                                               QStringLiteral("服务器没有响应，超时了。")}
                                << 1;
  QTest::newRow("IPv6 packet too big")
      << "fd07::1" << 84 << 64 << 1u << int{rsErrorPacketTooBig}
      << QStringList{QStringLiteral("Reply from fd07::1: bytes=84 TTL=64 Time=1 ms"),
                     QStringLiteral(
                         "报文太大，途中链路只能通过 1280 字节（MTU）。请检查路由器的 MTU 设置。")}
      << 0;
  for (const TReplyStatusTypes kind : {rsRedirect, rsSKIP}) {
    QTest::newRow(qPrintable(QStringLiteral("kind %1 has no second line").arg(int{kind})))
        << "10.0.0.1" << 8 << 1 << 7u << int{kind}
        << QStringList{QStringLiteral("Reply from 10.0.0.1: bytes=8 TTL=1 Time=7 ms")} << 0;
  }
}

// Through the window: the reply line, then its explanation, then the count.
void WindowTest::report() {
  QFETCH(QString, from);
  QFETCH(int, bytes);
  QFETCH(int, ttl);
  QFETCH(uint, rtt);
  QFETCH(int, kind);
  QFETCH(QStringList, lines);
  QFETCH(int, lost);
  FakeForm form([&](FakeEngine& AForm, const std::string&) {
    AForm.Reply(from.toStdString(), bytes, static_cast<std::uint8_t>(ttl), rtt,
                static_cast<TReplyStatusTypes>(kind), 1280);
  });
  form.BitBtn1Click();
  QTRY_COMPARE(form.ListBox1->count(), lines.size());
  QCOMPARE(Lines(form.ListBox1), lines);
  QCOMPARE(form.Lost(), lost);
  QCOMPARE(form.StatusBar1->Panel(0)->text(), LostCountText(lost));
}

// The longest IPv6 line is wider than the 366-pixel list: it is shown whole, and the list scrolls
// sideways to its end.
void WindowTest::longestAddressesStayReadable() {
  const std::string longest = "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff%enp0s31f6";
  FakeForm form(
      [&](FakeEngine& AForm, const std::string&) { AForm.Reply(longest, 32, 255, 1000, rsEcho); });
  form.BitBtn1Click();
  QTRY_VERIFY(form.ListBox1->count() >= 1);
  form.BitBtn1Click();  // stop
  form.ListBox1->doItemsLayout();
  QListWidgetItem* item = form.ListBox1->item(0);
  const QString line = item->text();
  QVERIFY(line.contains(QString::fromStdString(longest)));
  const int textWidth = form.ListBox1->fontMetrics().horizontalAdvance(line);
  const QRect shown = form.ListBox1->visualItemRect(item);
  QVERIFY2(shown.width() >= textWidth, "the line is cut short");
  QScrollBar* sideways = form.ListBox1->horizontalScrollBar();
  QVERIFY(textWidth > form.ListBox1->viewport()->width());
  QVERIFY2(sideways->maximum() + form.ListBox1->viewport()->width() >= textWidth,
           "the end of the line cannot be scrolled to");
}

void WindowTest::startAndStop() {
  std::atomic<int> timeouts{0};
  FakeForm form([&](FakeEngine& AForm, const std::string&) {
    ++timeouts;
    AForm.Reply("0.0.0.0", 0, 0, 1000, rsTimeOut);
  });
  form.ListBox1->addItem(QStringLiteral("left from before"));
  form.BitBtn1Click();
  // Cleared, caption and count set before the first line of the run.
  QCOMPARE(form.ListBox1->count(), 0);
  QCOMPARE(form.BitBtn1->text(), QStringLiteral("停止"));
  QCOMPARE(form.StatusBar1->Panel(0)->text(), QStringLiteral("掉包数: 0"));
  QTRY_COMPARE_WITH_TIMEOUT(form.Lost(), 2, 4000);  // a second cycle after the pause
  QCOMPARE(form.StatusBar1->Panel(0)->text(), QStringLiteral("掉包数: 2"));

  QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
  QCOMPARE(form.BitBtn1->text(), QStringLiteral("Ping"));
  QVERIFY(!form.Running());
  const QStringList kept = Lines(form.ListBox1);
  QTest::qWait(1500);
  QCOMPARE(Lines(form.ListBox1), kept);  // the list and the count stay as they were
  QCOMPARE(form.Lost(), 2);
  QCOMPARE(timeouts.load(), 2);  // no ping after the stop
}

// The pause runs from the reply event, not from the end of Ping: what follows the event inside a
// ping (closing the socket; the UI thread taking the processor after the hand-over) would
// otherwise lengthen every cycle.
void WindowTest::pauseCountsFromThePingsOutcome() {
  using Clock = std::chrono::steady_clock;
  std::mutex lock;
  std::vector<Clock::time_point> called, replied;
  std::atomic<int> pings{0};
  FakeForm form([&](FakeEngine& AForm, const std::string&) {
    {
      std::lock_guard guard(lock);
      called.push_back(Clock::now());
    }
    ++pings;
    AForm.Reply("192.168.1.1", 32, 64, 1, rsEcho);
    {
      std::lock_guard guard(lock);
      replied.push_back(Clock::now());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  });
  form.BitBtn1Click();
  QTRY_VERIFY_WITH_TIMEOUT(pings.load() >= 3, 6000);
  form.BitBtn1Click();
  std::lock_guard guard(lock);
  for (int i = 0; i < 2; ++i) {
    const auto gap = called[i + 1] - replied[i];
    QVERIFY2(gap >= std::chrono::milliseconds(900) && gap < std::chrono::milliseconds(1300),
             qPrintable(QStringLiteral("reply to next ping: %1 ms")
                            .arg(std::chrono::duration<double, std::milli>(gap).count())));
  }
}

// A click on stop while a ping waits: what that ping brings back is dropped.
void WindowTest::stopDropsWhatTheRunHandsOverLater() {
  std::atomic<bool> inPing{false};
  FakeForm form([&](FakeEngine& AForm, const std::string&) {
    inPing = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    AForm.Reply("192.168.1.1", 32, 64, 300, rsEcho);
  });
  form.BitBtn1Click();
  QTRY_VERIFY(inPing.load());
  form.BitBtn1Click();
  QTest::qWait(600);
  QCOMPARE(form.ListBox1->count(), 0);
  QCOMPARE(form.StatusBar1->Panel(0)->text(), QStringLiteral("掉包数: 0"));
}

// Stop and start at once: the new run's first ping waits for the old worker's, and nothing of the
// old one shows.
void WindowTest::restartWaitsForTheOldWorker() {
  std::atomic<int> inside{0};
  std::atomic<int> overlap{0};
  FakeForm form([&](FakeEngine& AForm, const std::string&) {
    if (++inside > 1) ++overlap;
    const std::string from = "run-" + std::to_string(AForm.Pinging());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    --inside;
    AForm.Reply(from, 32, 64, 200, rsEcho);
  });
  form.BitBtn1Click();
  QTRY_COMPARE(form.Pings(), 1);
  form.BitBtn1Click();
  form.BitBtn1Click();
  QCOMPARE(form.ListBox1->count(), 0);
  QCOMPARE(form.StatusBar1->Panel(0)->text(), QStringLiteral("掉包数: 0"));
  QTRY_COMPARE(form.ListBox1->count(), 1);
  QCOMPARE(form.ListBox1->item(0)->text(),
           QStringLiteral("Reply from run-%1: bytes=32 TTL=64 Time=200 ms").arg(form.CurrentRun()));
  QCOMPARE(overlap.load(), 0);
}

void WindowTest::hostIsTrimmedAndReadEveryCycle() {
  FakeForm form(Answer);
  form.ComboBox1->setEditText(QStringLiteral("  192.168.1.1\t"));
  form.BitBtn1Click();
  QTRY_COMPARE(form.Pings(), 1);
  form.ComboBox1->setEditText(QStringLiteral("\u3000far.lab\n"));
  QTRY_COMPARE_WITH_TIMEOUT(form.Pings(), 2, 4000);
  const std::vector<std::string> hosts = form.Hosts();
  QCOMPARE(QString::fromStdString(hosts[0]), QStringLiteral("192.168.1.1"));
  // Only codes up to 32 are trimmed: the ideographic space stays.
  QCOMPARE(QString::fromStdString(hosts[1]), QStringLiteral("\u3000far.lab"));
  QTRY_COMPARE(form.ListBox1->count(), 2);  // retargeting does not clear the list (the second
  // reply reaches the window a moment after the second ping began)
}

void WindowTest::listLimit_data() {
  QTest::addColumn<int>("lines");
  QTest::addColumn<int>("after");  // lines once the next cycle has reported
  QTest::newRow("100 stay") << 100 << 101;
  QTest::newRow("101 go") << 101 << 1;
  QTest::newRow("102 go") << 102 << 1;
}

// The first ping reports `lines` lost answers (a line each); after its pause the list test runs.
void WindowTest::listLimit() {
  QFETCH(int, lines);
  QFETCH(int, after);
  FakeForm form([lines](FakeEngine& AForm, const std::string&) {
    const int n = AForm.Pings() == 1 ? lines : 1;
    for (int i = 0; i < n; ++i)
      AForm.Reply("192.168.1.1", 0, 64, 1, rsEcho);
  });
  form.BitBtn1Click();
  QTRY_COMPARE(form.ListBox1->count(), lines);
  QTRY_COMPARE_WITH_TIMEOUT(form.Pings(), 2, 4000);
  QTRY_COMPARE(form.Lost(), lines + 1);
  QCOMPARE(form.ListBox1->count(), after);
  QCOMPARE(form.StatusBar1->Panel(0)->text(), LostCountText(lines + 1));
}

void WindowTest::failureLinesAndTheRunGoesOn() {
  FakeForm form([](FakeEngine& AForm, const std::string&) {
    if (AForm.Pings() == 1) throw EIdSocketError(11001, "Socket Error # 11001\r\nHost not found.");
    throw EIdIcmpException("Non-echo type response received");
  });
  form.BitBtn1Click();
  // A socket error gets its Chinese line under it; a failure without a number does not.
  QTRY_COMPARE_WITH_TIMEOUT(form.ListBox1->count(), 3, 4000);
  QVERIFY(!FailureExplanation(11001).isEmpty());
  QCOMPARE(
      Lines(form.ListBox1),
      (QStringList{QStringLiteral("Socket Error # 11001 Host not found."),
                   FailureExplanation(11001), QStringLiteral("Non-echo type response received")}));
  QVERIFY(form.Running());
  QCOMPARE(form.Lost(), 0);
}

void WindowTest::refusedRawSocketEndsTheRun() {
  FakeForm form([](FakeEngine&, const std::string&) {
    throw EIdSocketRefused(10013, "Socket Error # 10013\r\nAccess denied.");
  });
  form.BitBtn1Click();
  QTRY_COMPARE(form.BitBtn1->text(), QStringLiteral("Ping"));
  QVERIFY(!form.Running());
  QCOMPARE(form.ListBox1->count(), 2);
  QCOMPARE(form.ListBox1->item(0)->text(), QStringLiteral("Socket Error # 10013 Access denied."));
  QCOMPARE(form.ListBox1->item(1)->text(), GrantRightLine());
  QTest::qWait(1300);
  QCOMPARE(form.Pings(), 1);
}

// Both ways, as commands to copy: the capability for this very program file, and the echo socket
// opened to the user's own group (the range is "lowest highest" group id).
void WindowTest::grantRightLineNamesBothRemedies() {
  const QString line = GrantRightLine();
  const QString program = QCoreApplication::applicationFilePath();
  const QString group = QString::number(getgid());
  QCOMPARE(line,
           QStringLiteral("没有发送 ICMP 报文的权限。请在终端执行：sudo setcap cap_net_raw+ep ") +
               program +
               QStringLiteral(" ，然后重新启动本程序；或者执行：sudo sysctl -w "
                              "net.ipv4.ping_group_range=\"") +
               group + ' ' + group +
               QStringLiteral("\" ，向本用户组开放 ICMP 回显套接字，然后再次点击 Ping。"));
}

void WindowTest::closingWhileAPingWaits() {
  std::atomic<bool> inPing{false};
  auto form = std::make_unique<FakeForm>([&](FakeEngine& AForm, const std::string&) {
    inPing = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    AForm.Reply("0.0.0.0", 0, 0, 1000, rsTimeOut);
  });
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  form->BitBtn1Click();
  QTRY_VERIFY(inPing.load());
  QVERIFY(form->close());
  QTest::qWait(700);  // the ping has returned meanwhile
  QCOMPARE(form->ListBox1->count(), 0);
  const auto start = std::chrono::steady_clock::now();
  form.reset();  // waits for the worker, releases the client
  QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500));
}

// The window goes while a ping is still waiting: the reply that comes during the window's
// destruction is dropped, and nothing of the window is used after it went.
void WindowTest::destroyedWhileAPingWaits() {
  std::atomic<bool> inPing{false};
  std::chrono::steady_clock::time_point entered;
  auto form = std::make_unique<FakeForm>([&](FakeEngine& AForm, const std::string&) {
    entered = std::chrono::steady_clock::now();
    inPing = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    AForm.Reply("0.0.0.0", 0, 0, 1000, rsTimeOut);
  });
  form->BitBtn1Click();
  QTRY_VERIFY(inPing.load());
  form.reset();  // waits for the ping, whose reply event comes meanwhile
  QVERIFY(std::chrono::steady_clock::now() - entered >= std::chrono::milliseconds(590));
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"
