// Packet records: objects that mirror a protocol header field by field and copy themselves to and
// from a byte buffer at an index that the caller holds and the record advances.
//
// Conventions of the whole family:
//  - A read or write starts at the index and leaves it just behind the last byte it covered (the
//    IPv4 header reader is the one exception: it leaves the index at the header length).
//  - Multi-byte values are copied in host order without conversion; our hosts are little-endian,
//    so the byte at the lower position is the low byte. Callers that need network order convert.
//  - WriteStruct first lengthens a short buffer to index + BytesLen (new bytes zero); it never
//    shortens one.
//  - ReadStruct raises EIdBufferTooShort when the buffer ends before the bytes it needs; it never
//    reads past the end.
//  - A record owns its sub-records; they are reached through accessors and never replaced.
//  - A new record is all zero.
#pragma once

#include <cstdint>

#include "IdGlobal.h"

class TIdStruct {
 public:
  TIdStruct() = default;
  virtual ~TIdStruct() = default;
  TIdStruct(const TIdStruct&) = delete;
  TIdStruct& operator=(const TIdStruct&) = delete;

  // The number of bytes the record occupies when written.
  virtual std::uint32_t BytesLen() const { return 0; }
  // Fills the record from ABytes at VIndex. The base reads nothing.
  virtual void ReadStruct(const TIdBytes& ABytes, std::uint32_t& VIndex);
  // Puts the record into VBytes at VIndex. The base makes room for BytesLen() bytes of the actual
  // record and leaves the index alone.
  virtual void WriteStruct(TIdBytes& VBytes, std::uint32_t& VIndex) const;

 protected:
  // Raises EIdBufferTooShort unless ABytes holds ACount bytes from AIndex on.
  static void RequireBytes(const TIdBytes& ABytes, std::uint32_t AIndex, std::uint64_t ACount);

  // Field copies at the index, which they advance. The caller has made sure of the room.
  static std::uint8_t TakeByte(const TIdBytes& ABytes, std::uint32_t& VIndex);
  static std::uint16_t TakeWord(const TIdBytes& ABytes, std::uint32_t& VIndex);
  static std::uint32_t TakeLongWord(const TIdBytes& ABytes, std::uint32_t& VIndex);
  static void PutByte(TIdBytes& VBytes, std::uint32_t& VIndex, std::uint8_t AValue);
  static void PutWord(TIdBytes& VBytes, std::uint32_t& VIndex, std::uint16_t AValue);
  static void PutLongWord(TIdBytes& VBytes, std::uint32_t& VIndex, std::uint32_t AValue);
};

// A short run of bytes seen through several overlapping views. Each concrete union fixes its width
// in its constructor; every view reads and writes only its own bytes.
class TIdUnion : public TIdStruct {
 public:
  std::uint32_t BytesLen() const override { return static_cast<std::uint32_t>(FBuffer.size()); }
  void ReadStruct(const TIdBytes& ABytes, std::uint32_t& VIndex) override;
  void WriteStruct(TIdBytes& VBytes, std::uint32_t& VIndex) const override;

 protected:
  // Sets the width; new bytes are zero.
  void SetBytesLen(std::uint32_t ABytesLen) { FBuffer.resize(ABytesLen); }

  // Views onto FBuffer at a byte position, low byte first.
  std::uint8_t GetByte(std::uint32_t APos) const { return FBuffer.at(APos); }
  std::uint16_t GetWord(std::uint32_t APos) const;
  std::uint32_t GetLongWord(std::uint32_t APos) const;
  void SetByte(std::uint32_t APos, std::uint8_t AValue) { FBuffer.at(APos) = AValue; }
  void SetWord(std::uint32_t APos, std::uint16_t AValue);
  void SetLongWord(std::uint32_t APos, std::uint32_t AValue);

  TIdBytes FBuffer;
};

// A four-byte union: the bytes, the two 16-bit halves and the 32-bit whole.
//
//   byte:   0      1      2      3
//         +------+------+------+------+
//         | s_b1 | s_b2 | s_b3 | s_b4 |
//         +------+------+------+------+
//         |    s_w1     |    s_w2     |
//         +-------------+-------------+
//         |            s_l            |
//         +---------------------------+
class TIdLongWord : public TIdUnion {
 public:
  TIdLongWord() { SetBytesLen(4); }

  std::uint8_t s_b1() const { return GetByte(0); }
  std::uint8_t s_b2() const { return GetByte(1); }
  std::uint8_t s_b3() const { return GetByte(2); }
  std::uint8_t s_b4() const { return GetByte(3); }
  std::uint16_t s_w1() const { return GetWord(0); }
  std::uint16_t s_w2() const { return GetWord(2); }
  std::uint32_t s_l() const { return GetLongWord(0); }

  void set_s_b1(std::uint8_t AValue) { SetByte(0, AValue); }
  void set_s_b2(std::uint8_t AValue) { SetByte(1, AValue); }
  void set_s_b3(std::uint8_t AValue) { SetByte(2, AValue); }
  void set_s_b4(std::uint8_t AValue) { SetByte(3, AValue); }
  void set_s_w1(std::uint16_t AValue) { SetWord(0, AValue); }
  void set_s_w2(std::uint16_t AValue) { SetWord(2, AValue); }
  void set_s_l(std::uint32_t AValue) { SetLongWord(0, AValue); }
};
