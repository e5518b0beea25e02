// The real window under faults, for bench/faults. Run with QT_QPA_PLATFORM=offscreen in the lab:
//
//   bench_fault_window HOST
//
// Types HOST, presses Ping, and prints every line the window writes and every change of the
// button's caption, each after the seconds since the start. Reads commands on standard input, one
// a line:
//   host TEXT   types TEXT into the host box        click    presses the button
//   eatfds      opens descriptors until none is left freefds  closes them again
//   quit        closes the window
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSocketNotifier>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_fault_window HOST\n");
    return 2;
  }
  QApplication application(argc, argv);
  const std::int64_t start = NowNs();
  auto say = [start](const QString& AText) {
    std::printf("%7.2f %s\n", (NowNs() - start) / 1e9, qPrintable(AText));
    std::fflush(stdout);
  };

  TForm1 form;
  form.show();
  QObject::connect(form.ListBox1->model(), &QAbstractItemModel::rowsInserted,
                   [&](const QModelIndex&, int AFirst, int ALast) {
                     for (int row = AFirst; row <= ALast; ++row)
                       say(QStringLiteral("line ") + form.ListBox1->item(row)->text());
                   });
  QObject::connect(form.BitBtn1, &QPushButton::clicked,
                   [&] { say(QStringLiteral("button ") + form.BitBtn1->text()); });
  std::vector<int> eaten;
  QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&commands, &QSocketNotifier::activated, [&] {
    char buffer[512];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer - 1);
    if (n <= 0) {
      commands.setEnabled(false);
      return;
    }
    buffer[n] = 0;
    for (const QString& line : QString::fromLocal8Bit(buffer).split(u'\n', Qt::SkipEmptyParts)) {
      say(QStringLiteral("command ") + line);
      if (line.startsWith(QStringLiteral("host "))) {
        form.ComboBox1->setEditText(line.mid(5));
      } else if (line == QStringLiteral("click")) {
        form.BitBtn1->click();
      } else if (line == QStringLiteral("eatfds")) {
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
          eaten.push_back(fd);
        say(QStringLiteral("ate %1 descriptors").arg(eaten.size()));
      } else if (line == QStringLiteral("freefds")) {
        for (const int fd : eaten)
          close(fd);
        eaten.clear();
      } else if (line == QStringLiteral("quit")) {
        form.close();
      }
    }
  });

  form.ComboBox1->setEditText(QString::fromLocal8Bit(argv[1]));
  form.BitBtn1->click();
  return application.exec();
}
