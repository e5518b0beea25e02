// Running the lab tool in the lab's other hosts, for end-to-end tests (see lab/run).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "InLab.h"

inline std::string LabEnv(const char* AName) {
  const char* value = std::getenv(AName);
  if (value == nullptr) throw std::runtime_error(std::string(AName) + " is not set");
  return value;
}

// The lab tool running in a host's namespace; its output is read line by line.
class LabCommand {
 public:
  // AHostEnv: PINGTOOL_LAB_ROUTER or PINGTOOL_LAB_FAR.
  LabCommand(const char* AHostEnv, const std::string& AArguments) {
    const std::string command = "exec nsenter --net=" + LabEnv(AHostEnv) + " " +
                                LabEnv("PINGTOOL_LAB_TOOL") + " " + AArguments;
    FPipe = popen(command.c_str(), "r");
    if (FPipe == nullptr) throw std::runtime_error("cannot run " + command);
  }
  ~LabCommand() { Wait(); }
  LabCommand(const LabCommand&) = delete;
  LabCommand& operator=(const LabCommand&) = delete;

  // The next line of output without its line end; empty at the end.
  std::string ReadLine() {
    char line[512];
    if (FPipe == nullptr || std::fgets(line, sizeof line, FPipe) == nullptr) return "";
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
    return text;
  }
  // Waits for the tool to end and returns its exit status.
  int Wait() {
    if (FPipe == nullptr) return FStatus;
    FStatus = pclose(FPipe);
    FPipe = nullptr;
    return FStatus;
  }

 private:
  FILE* FPipe = nullptr;
  int FStatus = -1;
};
