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

#include "Colours.h"
#include "FakeForm.h"
#include "IdStack.h"
#include "ListLines.h"
#include "ReplyList.h"
#include "ReplyReport.h"

namespace {

// A theme's palette from its main colours (the roles the window draws with).
struct TThemeColours {
  QRgb Window, WindowText, Button, ButtonText, Base, Text, Highlight, HighlightedText;
};

QPalette ThemePalette(const TThemeColours& AColours) {
  QPalette palette(QColor::fromRgb(AColours.Button), QColor::fromRgb(AColours.Window));
  const auto set = [&palette](QPalette::ColorRole ARole, QRgb AColour) {
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      palette.setColor(group, ARole, QColor::fromRgb(AColour));
  };
  set(QPalette::Window, AColours.Window);
  set(QPalette::WindowText, AColours.WindowText);
  set(QPalette::Button, AColours.Button);
  set(QPalette::ButtonText, AColours.ButtonText);
  set(QPalette::Base, AColours.Base);
  set(QPalette::Text, AColours.Text);
  set(QPalette::Highlight, AColours.Highlight);
  set(QPalette::HighlightedText, AColours.HighlightedText);
  return palette;
}

// Qt's Fusion style in its own light colours.
QPalette FusionLight() {
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  return fusion->standardPalette();
}

struct TPair {
  QPalette::ColorRole Text, Background;
  const char* Name;
};

// The text and background pairs that the window's controls draw with.
constexpr TPair kPairs[] = {
    {QPalette::WindowText, QPalette::Window, "window text"},
    {QPalette::ButtonText, QPalette::Button, "button text"},
    {QPalette::Text, QPalette::Base, "box and list text"},
    {QPalette::HighlightedText, QPalette::Highlight, "selected text"},
};

// The strongest contrast between a row's pixels and the row's background (its right end): the
// contrast of the text as drawn.
double DrawnContrast(const QImage& AImage, const QRect& ARow) {
  const QColor background = AImage.pixelColor(ARow.right() - 2, ARow.center().y());
  double best = 1;
  for (int y = ARow.top(); y <= ARow.bottom(); ++y) {
    for (int x = ARow.left(); x <= ARow.right(); ++x)
      best = std::max(best, ContrastRatio(AImage.pixelColor(x, y), background));
  }
  return best;
}

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void contrast_data();
  void contrast();
  void themeChangeWhileOpen();
  void copying();
  void contextMenu();
  void enterInTheHostBox_data();
  void enterInTheHostBox();
  void enterOnTheButton();
  void maximiseIsTakenBack();
  void failureExplanations_data();
  void failureExplanations();
  void everyEngineErrorIsExplained();

 private:
  QPalette FAppPalette;
};

void DesktopTest::init() {
  FAppPalette = QApplication::palette();
}

void DesktopTest::cleanup() {
  QApplication::setPalette(FAppPalette);
}

void DesktopTest::contrast_data() {
  QTest::addColumn<QPalette>("theme");
  QTest::addColumn<bool>("dark");
  QTest::newRow("Fusion light") << FusionLight() << false;
  // Window, window text, button, button text, base, text, highlight, highlighted text.
  QTest::newRow("Breeze Dark") << ThemePalette({0xff31363b, 0xffeff0f1, 0xff31363b, 0xffeff0f1,
                                                0xff232629, 0xffeff0f1, 0xff3daee9, 0xffeff0f1})
                               << true;
  QTest::newRow("Adwaita dark") << ThemePalette({0xff353535, 0xffeeeeec, 0xff353535, 0xffeeeeec,
                                                 0xff2d2d2d, 0xffeeeeec, 0xff15539e, 0xffffffff})
                                << true;
  QTest::newRow("qt6ct darker") << ThemePalette({0xff222020, 0xffffffff, 0xff424245, 0xffffffff,
                                                 0xff3d3d3d, 0xffffffff, 0xff12608a, 0xfff9f9f9})
                                << true;
  QTest::newRow("grey on grey") << ThemePalette({0xff808080, 0xff9a9a9a, 0xff7a7a7a, 0xff969696,
                                                 0xff8a8a8a, 0xff707070, 0xff888888, 0xff999999})
                                << false;
  QTest::newRow("light grey texts")
      << ThemePalette({0xffefefef, 0xff8c8c8c, 0xffefefef, 0xff909090, 0xffffffff, 0xff999999,
                       0xff308cc6, 0xffffffff})
      << false;
}

// Every text of the window against its background, in its palette and as the list draws it.
void DesktopTest::contrast() {
  QFETCH(QPalette, theme);
  QFETCH(bool, dark);
  QApplication::setPalette(theme);
  TForm1 form;
  form.ListBox1->addItems({QStringLiteral("Reply from 192.168.1.1: bytes=32 TTL=64 Time<0 ms"),
                           QStringLiteral("TTL响应超时，网络状况很不好，建议不要传送。")});
  form.ListBox1->item(1)->setSelected(true);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));

  for (QWidget* widget :
       {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.ComboBox1),
        static_cast<QWidget*>(form.ListBox1), static_cast<QWidget*>(form.BitBtn1),
        static_cast<QWidget*>(form.StaticText1), static_cast<QWidget*>(form.StatusBar1->Panel(0)),
        static_cast<QWidget*>(form.StatusBar1->Panel(1))}) {
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      for (const TPair& pair : kPairs) {
        const double ratio = ContrastRatio(widget->palette().color(group, pair.Text),
                                           widget->palette().color(group, pair.Background));
        QVERIFY2(ratio >= MinimumContrast, qPrintable(QStringLiteral("%1, %2, group %3: %4 : 1")
                                                          .arg(widget->objectName(), pair.Name)
                                                          .arg(int{group})
                                                          .arg(ratio, 0, 'f', 2)));
      }
    }
  }
  // The list keeps its light blue in a light theme and turns dark in a dark one.
  QCOMPARE(form.ListBox1->palette().color(QPalette::Base).rgb(),
           dark ? ListDarkBackground : ListLightBackground);

  // As drawn: an unselected and a selected line.
  const QImage image = form.ListBox1->viewport()->grab().toImage();
  for (int row = 0; row < 2; ++row) {
    const QRect rect = form.ListBox1->visualItemRect(form.ListBox1->item(row));
    const double drawn = DrawnContrast(image, rect);
    QVERIFY2(drawn >= MinimumContrast,
             qPrintable(QStringLiteral("line %1 drawn at %2 : 1").arg(row).arg(drawn)));
  }
}

void DesktopTest::themeChangeWhileOpen() {
  QApplication::setPalette(FusionLight());
  TForm1 form;
  QCOMPARE(form.ListBox1->palette().color(QPalette::Base).rgb(), ListLightBackground);
  QApplication::setPalette(ThemePalette({0xff31363b, 0xffeff0f1, 0xff31363b, 0xffeff0f1, 0xff232629,
                                         0xffeff0f1, 0xff3daee9, 0xffeff0f1}));
  QTRY_COMPARE(form.ListBox1->palette().color(QPalette::Base).rgb(), ListDarkBackground);
  QVERIFY(ContrastRatio(form.ListBox1->palette().color(QPalette::Text),
                        form.ListBox1->palette().color(QPalette::Base)) >= MinimumContrast);
  QCOMPARE(form.palette().color(QPalette::Window), QColor(0x31363b));  // the button face
}

// Ctrl+C copies every selected line in list order, whatever order they were selected in.
void DesktopTest::copying() {
  TForm1 form;
  const QStringList lines{QStringLiteral("Reply from 0.0.0.0: bytes=0 TTL=0 Time=1000 ms"),
                          QStringLiteral("服务器没有响应，超时了。"),
                          QStringLiteral("Reply from 192.168.1.1: bytes=32 TTL=64 Time<0 ms"),
                          QStringLiteral("Socket Error # 11001 Host not found.")};
  form.ListBox1->addItems(lines);
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  form.ListBox1->setFocus();
  QApplication::clipboard()->setText(QStringLiteral("before"));

  // Nothing selected: the clipboard stays as it was.
  form.ListBox1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
  QTest::keyClick(form.ListBox1, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));

  // Clicked from the bottom up, with the focus on the last one clicked.
  QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, Qt::NoModifier,
                    form.ListBox1->visualItemRect(form.ListBox1->item(3)).center());
  QTest::mouseClick(form.ListBox1->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    form.ListBox1->visualItemRect(form.ListBox1->item(1)).center());
  QCOMPARE(form.ListBox1->selectedItems().size(), 2);
  QTest::keyClick(form.ListBox1, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), lines[1] + u'\n' + lines[3]);

  QTest::keyClick(form.ListBox1, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(form.ListBox1, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), lines.join(u'\n'));
}

void DesktopTest::contextMenu() {
  TForm1 form;
  auto* list = qobject_cast<TReplyList*>(form.ListBox1);
  QVERIFY(list != nullptr);
  QCOMPARE(list->contextMenuPolicy(), Qt::ActionsContextMenu);
  QStringList texts;
  for (const QAction* action : list->actions())
    texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
  QCOMPARE(texts, (QStringList{QStringLiteral("复制"), QStringLiteral("全选"), QStringLiteral("-"),
                               QStringLiteral("历史记录...")}));

  list->addItems({QStringLiteral("a %1"), QStringLiteral("b"), QStringLiteral("c")});
  QVERIFY(!list->CopyAction()->isEnabled());  // nothing to copy yet
  list->SelectAllAction()->trigger();
  QVERIFY(list->CopyAction()->isEnabled());
  list->CopyAction()->trigger();
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a %1\nb\nc"));
  list->clearSelection();
  QVERIFY(!list->CopyAction()->isEnabled());
}

void DesktopTest::enterInTheHostBox_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::newRow("Enter") << int{Qt::Key_Return} << int{Qt::NoModifier};
  QTest::newRow("keypad Enter") << int{Qt::Key_Enter} << int{Qt::KeypadModifier};
}

// Enter in the host box starts a run like a click on Ping; while it goes on, Enter changes nothing.
// The key goes where a keyboard's goes: to the focus widget.
void DesktopTest::enterInTheHostBox() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  FakeForm form(Answer);
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  form.ComboBox1->setEditText(QStringLiteral("router.test"));
  form.ComboBox1->setFocus();
  QWidget* focus = QApplication::focusWidget();
  QVERIFY(focus == form.ComboBox1 || focus == form.ComboBox1->lineEdit());
  QTest::keyClick(focus, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
  QVERIFY(form.Running());
  QCOMPARE(form.BitBtn1->text(), QStringLiteral("停止"));
  QTRY_COMPARE(form.ListBox1->count(), 1);
  QCOMPARE(QString::fromStdString(form.Hosts().at(0)), QStringLiteral("router.test"));

  const std::uint64_t run = form.CurrentRun();
  QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key),
                  Qt::KeyboardModifiers(modifiers));
  QCOMPARE(form.CurrentRun(), run);
  QCOMPARE(form.BitBtn1->text(), QStringLiteral("停止"));
  QCOMPARE(form.ListBox1->count(), 1);  // not a new run: the list stays
  QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("router.test"));
}

void DesktopTest::enterOnTheButton() {
  FakeForm form(Answer);
  form.show();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  form.BitBtn1->setFocus();
  QSignalSpy clicks(form.BitBtn1, &QPushButton::clicked);
  QTest::keyClick(form.BitBtn1, Qt::Key_Return);
  QVERIFY(form.Running());
  QTest::keyClick(form.BitBtn1, Qt::Key_Enter, Qt::KeypadModifier);
  QVERIFY(!form.Running());
  QCOMPARE(form.BitBtn1->text(), QStringLiteral("Ping"));
  QCOMPARE(clicks.size(), 2);
}

// A maximise request, from a title bar's button or the window manager, is taken back at once; the
// window keeps its size and place.
void DesktopTest::maximiseIsTakenBack() {
  TForm1 form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QTest::qWait(100);  // centred with its frame
  const QRect frame = form.frameGeometry();

  form.windowHandle()->setWindowStates(Qt::WindowMaximized);
  QCOMPARE(form.windowHandle()->windowStates(), Qt::WindowStates(Qt::WindowNoState));
  QTest::qWait(50);
  QVERIFY(!form.isMaximized());
  QCOMPARE(form.frameGeometry(), frame);

  form.showMaximized();
  QTest::qWait(50);
  QVERIFY(!form.isMaximized());
  QCOMPARE(form.windowHandle()->windowStates(), Qt::WindowStates(Qt::WindowNoState));
  QCOMPARE(form.frameGeometry(), frame);

  form.showFullScreen();
  QTest::qWait(50);
  QVERIFY(!form.isFullScreen());
  QCOMPARE(form.frameGeometry(), frame);
}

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
