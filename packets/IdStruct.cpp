#include "IdStruct.h"

#include <algorithm>

#include "IdException.h"

void TIdStruct::ReadStruct(const TIdBytes& /*ABytes*/, std::uint32_t& /*VIndex*/) {}

void TIdStruct::WriteStruct(TIdBytes& VBytes, std::uint32_t& VIndex) const {
  // Computed in 64 bits: an index near the top of its range must not wrap into a short length.
  const std::uint64_t needed = std::uint64_t{VIndex} + BytesLen();
  if (VBytes.size() < needed) VBytes.resize(needed);
}

void TIdStruct::RequireBytes(const TIdBytes& ABytes, std::uint32_t AIndex, std::uint64_t ACount) {
  if (std::uint64_t{AIndex} + ACount > ABytes.size()) {
    throw EIdBufferTooShort(ACount, AIndex, ABytes.size());
  }
}

std::uint8_t TIdStruct::TakeByte(const TIdBytes& ABytes, std::uint32_t& VIndex) {
  return ABytes[VIndex++];
}

std::uint16_t TIdStruct::TakeWord(const TIdBytes& ABytes, std::uint32_t& VIndex) {
  const std::uint16_t value = static_cast<std::uint16_t>(ABytes[VIndex] | ABytes[VIndex + 1] << 8);
  VIndex += 2;
  return value;
}

std::uint32_t TIdStruct::TakeLongWord(const TIdBytes& ABytes, std::uint32_t& VIndex) {
  const std::uint32_t low = TakeWord(ABytes, VIndex);
  const std::uint32_t high = TakeWord(ABytes, VIndex);
  return low | high << 16;
}

void TIdStruct::PutByte(TIdBytes& VBytes, std::uint32_t& VIndex, std::uint8_t AValue) {
  VBytes[VIndex++] = AValue;
}

void TIdStruct::PutWord(TIdBytes& VBytes, std::uint32_t& VIndex, std::uint16_t AValue) {
  PutByte(VBytes, VIndex, static_cast<std::uint8_t>(AValue));
  PutByte(VBytes, VIndex, static_cast<std::uint8_t>(AValue >> 8));
}

void TIdStruct::PutLongWord(TIdBytes& VBytes, std::uint32_t& VIndex, std::uint32_t AValue) {
  PutWord(VBytes, VIndex, static_cast<std::uint16_t>(AValue));
  PutWord(VBytes, VIndex, static_cast<std::uint16_t>(AValue >> 16));
}

void TIdUnion::ReadStruct(const TIdBytes& ABytes, std::uint32_t& VIndex) {
  TIdStruct::ReadStruct(ABytes, VIndex);
  RequireBytes(ABytes, VIndex, FBuffer.size());
  std::copy_n(ABytes.begin() + VIndex, FBuffer.size(), FBuffer.begin());
  VIndex += BytesLen();
}

void TIdUnion::WriteStruct(TIdBytes& VBytes, std::uint32_t& VIndex) const {
  TIdStruct::WriteStruct(VBytes, VIndex);
  std::copy(FBuffer.begin(), FBuffer.end(), VBytes.begin() + VIndex);
  VIndex += BytesLen();
}

std::uint16_t TIdUnion::GetWord(std::uint32_t APos) const {
  std::uint32_t at = APos;
  return TakeWord(FBuffer, at);
}

std::uint32_t TIdUnion::GetLongWord(std::uint32_t APos) const {
  std::uint32_t at = APos;
  return TakeLongWord(FBuffer, at);
}

void TIdUnion::SetWord(std::uint32_t APos, std::uint16_t AValue) {
  std::uint32_t at = APos;
  PutWord(FBuffer, at, AValue);
}

void TIdUnion::SetLongWord(std::uint32_t APos, std::uint32_t AValue) {
  std::uint32_t at = APos;
  PutLongWord(FBuffer, at, AValue);
}
