// Whether this process runs inside the project's lab (lab/run). The lab names its client's network
// namespace in PINGTOOL_LAB; a variable inherited outside the lab names another one.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

inline bool InLab() {
  const char* lab = std::getenv("PINGTOOL_LAB");
  char own[64];
  const ssize_t n = readlink("/proc/self/ns/net", own, sizeof own);
  return lab != nullptr && n > 0 && std::string(own, static_cast<std::size_t>(n)) == lab;
}
