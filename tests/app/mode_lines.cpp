// Runs the real window (offscreen) over each host given, one run per host, and prints the lines the
// window wrote for the run's first cycle: the reply line and its explanation, or the failure line
// and its explanation (or the help line under a refused socket). Last, on standard error, comes
// "socket: raw" or "socket: echo", the kind of socket the pings went over ("socket: none" when no
// ping got a socket), for the caller to check which way it ran.
//
//   QT_QPA_PLATFORM=offscreen mode_lines HOST...
#include <QApplication>
#include <QDeadlineTimer>
#include <QListWidget>
#include <QPushButton>
#include <cstdio>

#include "Unit1.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  TForm1 form;
  int replies = 0;
  for (int i = 1; i < argc; ++i) {
    form.ComboBox1->setEditText(QString::fromLocal8Bit(argv[i]));
    form.BitBtn1Click();
    // A cycle's lines reach the list together; a refused socket ends the run by itself.
    const QDeadlineTimer deadline(10000);
    while (form.ListBox1->count() == 0 && form.Running() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (int row = 0; row < form.ListBox1->count(); ++row) {
      const QString line = form.ListBox1->item(row)->text();
      if (line.startsWith(QStringLiteral("Reply from "))) ++replies;
      std::printf("%s\n", line.toUtf8().constData());
    }
    if (form.Running()) form.BitBtn1Click();
  }
  std::fflush(stdout);
  const bool echo = form.IdIcmpClient1->RawRefused();
  std::fprintf(stderr, "socket: %s\n", echo ? "echo" : replies > 0 ? "raw" : "none");
  return 0;
}
