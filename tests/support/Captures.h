// Captured receives (tests/data/*.txt): what one recvmsg returned, as the capture scripts wrote it.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "HexBytes.h"
#include "IdGlobal.h"

// One recvmsg as captured: the address it gave, the bytes and the control buffer, laid out again
// with the system's own macros.
struct TCaptured {
  std::array<std::uint8_t, 4> name{};  // the first four bytes of the address (IPv4)
  TIdBytes address;                    // all of it (IPv4 or IPv6)
  TIdBytes data;
  TIdBytes control;
};

inline TCaptured LoadCapture(const std::string& AName) {
  const std::string path = std::string(PINGTOOL_TEST_DATA_DIR) + "/" + AName;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  TCaptured c;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word, hex;
    words >> word;
    if (word == "name") {
      words >> hex;
      c.address = Hex(hex);
      std::copy_n(c.address.begin(), std::min<std::size_t>(4, c.address.size()), c.name.begin());
    } else if (word == "data") {
      words >> hex;
      c.data = Hex(hex);
    } else if (word == "cmsg") {
      int level = 0, type = 0;
      words >> level >> type >> hex;
      const TIdBytes payload = Hex(hex);
      const std::size_t at = c.control.size();
      c.control.resize(at + CMSG_SPACE(payload.size()), 0);
      cmsghdr header{};
      header.cmsg_len = CMSG_LEN(payload.size());
      header.cmsg_level = level;
      header.cmsg_type = type;
      std::memcpy(&c.control[at], &header, sizeof header);
      std::memcpy(&c.control[at] + CMSG_LEN(0), payload.data(), payload.size());
    }
  }
  return c;
}
