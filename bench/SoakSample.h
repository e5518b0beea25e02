// What a soak watches of its own process: resident memory, open descriptors and threads, read from
// /proc, and one sample line for them.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "BenchClock.h"

struct TSoakSample {
  long RssKb = -1;
  long Threads = -1;
  long Fds = -1;

  static TSoakSample Now() {
    TSoakSample sample;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) sample.RssKb = std::atol(line + 6);
        if (std::strncmp(line, "Threads:", 8) == 0) sample.Threads = std::atol(line + 8);
      }
      std::fclose(status);
    }
    if (DIR* fds = opendir("/proc/self/fd")) {
      long count = 0;
      while (const dirent* entry = readdir(fds)) {
        if (entry->d_name[0] != '.') ++count;
      }
      closedir(fds);
      sample.Fds = count - 1;  // the directory stream's own descriptor
    }
    return sample;
  }

  // "sample SECONDS RSS_KB FDS THREADS" and the caller's counters after it, one line.
  void Print(std::int64_t AStartNs, const char* ACounters) const {
    std::printf("sample %.1f %ld %ld %ld %s\n", (NowNs() - AStartNs) / 1e9, RssKb, Fds, Threads,
                ACounters);
    std::fflush(stdout);
  }
};
