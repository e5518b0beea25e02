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
  const std::uint16_t value = GetWordLE(&ABytes[VIndex]);
  VIndex += 2;
  return value;
}

std::uint32_t TIdStruct::TakeLongWord(const TIdBytes& ABytes, std::uint32_t& VIndex) {
  const std::uint32_t value = GetLongWordLE(&ABytes[VIndex]);
  VIndex += 4;
  return value;
}

void TIdStruct::PutByte(TIdBytes& VBytes, std::uint32_t& VIndex, std::uint8_t AValue) {
  VBytes[VIndex++] = AValue;
}

void TIdStruct::PutWord(TIdBytes& VBytes, std::uint32_t& VIndex, std::uint16_t AValue) {
  SetWordLE(&VBytes[VIndex], AValue);
  VIndex += 2;
}

void TIdStruct::PutLongWord(TIdBytes& VBytes, std::uint32_t& VIndex, std::uint32_t AValue) {
  SetLongWordLE(&VBytes[VIndex], AValue);
  VIndex += 4;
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

// View positions are constants of each union, within its width.
std::uint16_t TIdUnion::GetWord(std::uint32_t APos) const {
  return GetWordLE(FBuffer.data() + APos);
}

std::uint32_t TIdUnion::GetLongWord(std::uint32_t APos) const {
  return GetLongWordLE(FBuffer.data() + APos);
}

void TIdUnion::SetWord(std::uint32_t APos, std::uint16_t AValue) {
  SetWordLE(FBuffer.data() + APos, AValue);
}

void TIdUnion::SetLongWord(std::uint32_t APos, std::uint32_t AValue) {
  SetLongWordLE(FBuffer.data() + APos, AValue);
}
