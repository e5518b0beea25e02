// A packet record as the hex text of the bytes it writes at index 0 of an empty buffer.
#pragma once

#include <string>

#include "HexBytes.h"
#include "IdStruct.h"

inline std::string Written(const TIdStruct& ARecord) {
  TIdBytes bytes;
  std::uint32_t index = 0;
  ARecord.WriteStruct(bytes, index);
  return ToHex(bytes);
}
