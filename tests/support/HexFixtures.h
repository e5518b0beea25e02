// Datagrams kept as hex files under tests/data.
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>

#include "HexBytes.h"

// A datagram kept as a hex file under tests/data ("# " lines are comments).
inline TIdBytes LoadHexFixture(const std::string& AName) {
  const std::string path = std::string(PINGTOOL_TEST_DATA_DIR) + "/" + AName;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::string line, hex;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') hex += line + ' ';
  }
  return Hex(hex);
}
