// The record base: making room, unions and their overlapping views, reading within the buffer.
#include <gtest/gtest.h>

#include "HexBytes.h"
#include "IdException.h"
#include "IdStruct.h"
#include "Records.h"

namespace {

// A bare TIdStruct reports zero length, so writing it neither grows the buffer nor advances the
// index.
TEST(Struct, BareRecordTakesNoRoom) {
  TIdStruct record;
  TIdBytes buffer;
  std::uint32_t index = 0;
  EXPECT_EQ(record.BytesLen(), 0u);
  record.WriteStruct(buffer, index);
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(index, 0u);
}

// A write lengthens a short buffer with zeros up to the record's end and never shortens one.
TEST(Struct, WriteMakesRoomOnlyWhereNeeded) {
  // Each case starts from a buffer of length bytes filled with 0xAA and writes the four bytes 11
  // 22 33 44 at index.
  struct Case {
    std::size_t length;
    std::uint32_t index;
    const char* after;
  };
  const Case cases[] = {
      {3, 6, "AA AA AA 00 00 00 11 22 33 44"},  // lengthened: gap zeroed
      {0, 0, "11 22 33 44"},
      {6, 2, "AA AA 11 22 33 44"},     // ends exactly at the end: unchanged length
      {7, 0, "11 22 33 44 AA AA AA"},  // longer buffer: only the record's bytes change
  };
  for (const Case& c : cases) {
    TIdLongWord word;
    word.set_s_l(0x44332211);
    TIdBytes buffer(c.length, 0xAA);
    std::uint32_t index = c.index;
    word.WriteStruct(buffer, index);
    EXPECT_EQ(ToHex(buffer), c.after);
    // In every case the index moves past the four written bytes, whether or not the buffer grew.
    EXPECT_EQ(index, c.index + 4);
  }
  // A fresh word writes four zero bytes; the fifth byte keeps its 0xAA and the size stays 50.
  TIdLongWord word;
  TIdBytes fifty(50, 0xAA);
  std::uint32_t index = 0;
  word.WriteStruct(fifty, index);
  EXPECT_EQ(fifty.size(), 50u);
  EXPECT_EQ(ToHex(TIdBytes(fifty.begin(), fifty.begin() + 5)), "00 00 00 00 AA");
}

TEST(LongWord, ViewsShareTheFourBytesLowByteFirst) {
  const TIdBytes buffer = Hex("10 20 30 40 50 60");
  TIdLongWord word;
  std::uint32_t index = 2;
  word.ReadStruct(buffer, index);
  EXPECT_EQ(index, 6u);
  EXPECT_EQ(word.s_b1(), 0x30);
  EXPECT_EQ(word.s_b2(), 0x40);
  EXPECT_EQ(word.s_b3(), 0x50);
  EXPECT_EQ(word.s_b4(), 0x60);
  EXPECT_EQ(word.s_w1(), 0x4030);
  EXPECT_EQ(word.s_w2(), 0x6050);
  // s_l takes s_w1 as its low half and s_w2 as its high half: 0x4030 + 65536 * 0x6050 =
  // 0x60504030.
  EXPECT_EQ(word.s_l(), 0x4030u + 65536u * 0x6050u);
}

TEST(LongWord, EachSetterChangesOnlyItsOwnBytes) {
  TIdLongWord word;
  std::uint32_t index = 0;
  word.ReadStruct(Hex("01 02 03 04"), index);
  word.set_s_w2(0xBEEF);
  EXPECT_EQ(Written(word), "01 02 EF BE");
  word.set_s_b2(0x77);
  EXPECT_EQ(Written(word), "01 77 EF BE");
  word.set_s_w1(0x1234);
  EXPECT_EQ(Written(word), "34 12 EF BE");
  word.set_s_b4(0x00);
  EXPECT_EQ(Written(word), "34 12 EF 00");
  word.set_s_l(1);
  EXPECT_EQ(Written(word), "01 00 00 00");
  // 256 lands in the second byte, which shows the whole word is stored low byte first.
  word.set_s_l(256);
  EXPECT_EQ(Written(word), "00 01 00 00");
}

TEST(LongWord, ReadThenWriteReproducesTheBytes) {
  const TIdBytes original = Hex("DE AD BE EF 01 02 03 04 05");
  TIdBytes copy(original.size(), 0);
  // Only whole four-byte words are copied, at offsets 0 and 4; at 8, 8 + 4 exceeds 9, so the loop
  // stops and byte 8 is copied by hand below.
  for (std::uint32_t at = 0; at + 4 <= original.size(); at += 4) {
    TIdLongWord word;
    std::uint32_t in = at, out = at;
    word.ReadStruct(original, in);
    word.WriteStruct(copy, out);
    EXPECT_EQ(in, out);
  }
  copy[8] = original[8];
  EXPECT_EQ(ToHex(copy), ToHex(original));
}

TEST(LongWord, ReadingPastTheEndRaisesAndChangesNothing) {
  struct Case {
    std::size_t length;
    std::uint32_t index;
  };
  // The cases cover a buffer shorter than four bytes, fewer than four bytes left after index,
  // index at the end, and an index where index + 4 wraps past 2^32.
  for (const Case& c : {Case{3, 0}, Case{4, 1}, Case{4, 3}, Case{4, 4}, Case{4, 0xFFFFFFFEu}}) {
    TIdLongWord word;
    word.set_s_l(0x01020304);
    const TIdBytes buffer(c.length, 0xAA);
    std::uint32_t index = c.index;
    EXPECT_THROW(word.ReadStruct(buffer, index), EIdBufferTooShort)
        << c.length << " bytes, from " << c.index;
    // A failed read must leave both the index and the word's value as they were.
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(word.s_l(), 0x01020304u);
  }
}

}  // namespace
