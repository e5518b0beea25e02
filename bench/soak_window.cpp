// The real window pinging for a long time, for the soak (bench/soak). Run with
// QT_QPA_PLATFORM=offscreen, inside the lab:
//
//   bench_soak_window SECONDS SAMPLE_SECONDS SEGMENT_SECONDS HOST...
//
// Presses Ping, and every SEGMENT_SECONDS types the next HOST into the host box (round robin);
// every third segment it presses 停止 and Ping again on the way (a stop in the middle of whatever
// the run is doing, a lookup included). Every SAMPLE_SECONDS it prints a sample line
// (SoakSample.h) followed by "ANSWERS TIMEOUTS UNREACHABLE FAILURES" counted from the lines the
// window wrote so far.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "ReplyReport.h"
#include "SoakSample.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: bench_soak_window SECONDS SAMPLE_SECONDS SEGMENT_SECONDS HOST...\n");
    return 2;
  }
  QApplication application(argc, argv);
  const int seconds = std::atoi(argv[1]);
  const int sampleSeconds = std::atoi(argv[2]);
  const int segmentSeconds = std::atoi(argv[3]);
  QStringList hosts;
  for (int i = 4; i < argc; ++i)
    hosts << QString::fromLocal8Bit(argv[i]);

  TForm1 form;
  form.show();
  long answers = 0, timeouts = 0, unreachable = 0, failures = 0;
  const QString unreachableLine = ReplyExplanation(rsErrorUnreachable);
  QObject::connect(form.ListBox1->model(), &QAbstractItemModel::rowsInserted,
                   [&](const QModelIndex&, int AFirst, int ALast) {
                     for (int row = AFirst; row <= ALast; ++row) {
                       const QString line = form.ListBox1->item(row)->text();
                       if (line.startsWith(QStringLiteral("Reply from 0.0.0.0:")))
                         ++timeouts;
                       else if (line == unreachableLine)
                         ++unreachable;
                       else if (line.startsWith(QStringLiteral("Socket Error")))
                         ++failures;
                       else if (line.contains(QStringLiteral(" bytes=32 ")))
                         ++answers;
                     }
                   });

  const std::int64_t start = NowNs();
  auto sample = [&] {
    char counters[128];
    std::snprintf(counters, sizeof counters, "%ld %ld %ld %ld", answers, timeouts, unreachable,
                  failures);
    TSoakSample::Now().Print(start, counters);
  };

  int segment = 0;
  form.ComboBox1->setEditText(hosts[0]);
  form.BitBtn1->click();
  sample();
  QTimer segments;
  QObject::connect(&segments, &QTimer::timeout, [&] {
    ++segment;
    form.ComboBox1->setEditText(hosts[segment % hosts.size()]);
    if (segment % 3 == 0) {
      form.BitBtn1->click();  // 停止
      form.BitBtn1->click();  // Ping
    }
  });
  segments.start(segmentSeconds * 1000);
  QTimer samples;
  QObject::connect(&samples, &QTimer::timeout, sample);
  samples.start(sampleSeconds * 1000);
  QTimer::singleShot(seconds * 1000, [&] {
    sample();
    form.close();
  });
  return application.exec();
}
