// The run's history with a day of outcomes (Google Benchmark, Qt's offscreen platform):
//   BM_HistoryDay        a day kept: its heap bytes (counter "heap_bytes", from the allocator) and
//                        the store's own count ("bytes")
//   BM_GraphRedrawDay/N  one redraw of the graph over the whole day at N times scale, its columns
//                        counted anew
//   BM_StatisticsDay     the statistics of the whole day counted at once (a zoomed span's, or a run
//                        chosen anew; a run that grows is counted one outcome at a time)
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "HistoryDay.h"
#include "HistoryGraph.h"
#include "HistoryStatistics.h"

namespace {

constexpr std::int64_t kStart = 1'800'000'000'000;

void BM_HistoryDay(benchmark::State& AState) {
  std::size_t heap = 0;
  std::size_t bytes = 0;
  for (auto _ : AState) {
    const std::size_t before = mallinfo2().uordblks;
    {
      THistory history;
      AddDayOfHistory(history, kStart);
      heap = mallinfo2().uordblks - before;
      bytes = history.MemoryBytes();
      benchmark::DoNotOptimize(history.Runs().size());
    }
  }
  AState.counters["heap_bytes"] = static_cast<double>(heap);
  AState.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_HistoryDay)->Unit(benchmark::kMillisecond);

void BM_GraphRedrawDay(benchmark::State& AState) {
  THistory history;
  AddDayOfHistory(history, kStart);
  THistoryGraph graph(history);
  graph.resize(800, 320);
  graph.SetRun(&history.Runs().back());
  const qreal scale = static_cast<qreal>(AState.range(0));
  QImage image(QSize(801, 320) * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  int width = 800;
  for (auto _ : AState) {
    // A pixel wider or narrower each time: the day is counted into its columns again, as after a
    // zoom or a resize (a redraw of the same view reuses them).
    width = 1601 - width;
    graph.resize(width, 320);
    graph.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_GraphRedrawDay)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_StatisticsDay(benchmark::State& AState) {
  THistory history;
  AddDayOfHistory(history, kStart);
  for (auto _ : AState) {
    const TStatistics statistics = RunStatistics(history.Runs().back());
    benchmark::DoNotOptimize(statistics.Lost);
  }
}
BENCHMARK(BM_StatisticsDay)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
