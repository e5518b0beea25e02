// Real keys on a real X display: the window on Xvfb (tests/app/on_xvfb.sh), the keys pressed with
// xdotool through the X server, as a keyboard's would arrive.
#include <QApplication>
#include <QProcess>
#include <QtTest>

#include "FakeForm.h"

namespace {

// Presses AKey (an X key name) through the X server, at the window that has the input focus.
bool PressKey(const QString& AKey) {
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), AKey});
  return xdotool.waitForFinished(5000) && xdotool.exitStatus() == QProcess::NormalExit &&
         xdotool.exitCode() == 0;
}

}  // namespace

class X11Keys : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      QSKIP("needs an X display: run through tests/app/on_xvfb.sh");
  }

  void enterInTheHostBox_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("Return") << QStringLiteral("Return");
    QTest::newRow("keypad Enter") << QStringLiteral("KP_Enter");
  }

  // The host box has the focus; the key from the X server starts a run as a click on Ping would.
  void enterInTheHostBox() {
    QFETCH(QString, key);
    FakeForm form(Answer);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.ComboBox1->setEditText(QStringLiteral("router.test"));
    form.ComboBox1->setFocus();
    QTRY_VERIFY(form.ComboBox1->hasFocus());
    QVERIFY(PressKey(key));
    QTRY_VERIFY(form.Running());
    QTRY_COMPARE(form.ListBox1->count(), 1);
    QCOMPARE(QString::fromStdString(form.Hosts().at(0)), QStringLiteral("router.test"));
  }

  // Typed keys still reach the host box's text: the box takes only Enter for itself.
  void typingStillEdits() {
    FakeForm form(Answer);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.ComboBox1->setEditText(QString());
    form.ComboBox1->setFocus();
    QTRY_VERIFY(form.ComboBox1->hasFocus());
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("10.0.0.7")});
    QVERIFY(xdotool.waitForFinished(5000));
    QTRY_COMPARE(form.ComboBox1->currentText(), QStringLiteral("10.0.0.7"));
    QVERIFY(!form.Running());
  }
};

QTEST_MAIN(X11Keys)
#include "x11_keys_test.moc"
