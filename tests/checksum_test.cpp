// The Internet checksum and its writer.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "HexBytes.h"
#include "IdComponent.h"
#include "IdStack.h"

namespace {

struct ChecksumCase {
  const char* name;
  TIdBytes data;
  std::uint16_t expected;  // as CalcCheckSum returns it: stored low byte first
};

void PrintTo(const ChecksumCase& ACase, std::ostream* AOut) {
  *AOut << ACase.name;
}

class CalcCheckSumTest : public testing::TestWithParam<ChecksumCase> {};

TEST_P(CalcCheckSumTest, GivesTheKnownSum) {
  const ChecksumCase& c = GetParam();
  EXPECT_EQ(TIdStack::CalcCheckSum(c.data), c.expected) << ToHex(c.data);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, CalcCheckSumTest,
    testing::Values(
        ChecksumCase{"OddLength", Hex("01 02 03"), 0xFDFB},
        ChecksumCase{"Abc", TIdBytes{'a', 'b', 'c'}, 0x9D3B}, ChecksumCase{"Empty", {}, 0xFFFF},
        // RFC 1071, section 3: the big-endian sum is DDF2, the checksum 220D, sent as 22 0D.
        ChecksumCase{"Rfc1071Example", Hex("00 01 F2 03 F4 F5 F6 F7"), 0x0D22},
        // Carries out of the low 16 bits must be folded back in, twice here.
        ChecksumCase{"EndAroundCarry", Hex("FF FF FF FF 01 00"), 0xFFFE},
        ChecksumCase{"AllOnes", TIdBytes(65535, 0xFF), 0xFF00}),
    [](const testing::TestParamInfo<ChecksumCase>& info) { return std::string(info.param.name); });

// RFC 1071 computed the way the RFC writes it: big-endian words, an odd last byte padded with a
// zero byte on its right, ones' complement of the folded sum, sent big-endian.
std::uint16_t Rfc1071(const TIdBytes& AData) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < AData.size(); i += 2) {
    const std::uint32_t high = AData[i];
    const std::uint32_t low = i + 1 < AData.size() ? AData[i + 1] : 0;
    sum += high << 8 | low;
  }
  while (sum > 0xFFFF)
    sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

TEST(CalcCheckSum, StoredLowByteFirstItIsTheRfc1071Checksum) {
  std::mt19937 random(20261216);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 1600);
  for (int round = 0; round < 500; ++round) {
    TIdBytes data(static_cast<std::size_t>(length(random)));
    if (round % 2 == 0 && data.size() % 2 == 0) data.push_back(0);  // odd and even lengths
    if (round < 20) {
      std::fill(data.begin(), data.end(), 0xFF);  // worst case for the carries
    } else {
      for (auto& b : data)
        b = static_cast<std::uint8_t>(byte(random));
    }
    const std::uint16_t ours = TIdStack::CalcCheckSum(data);
    const std::uint16_t rfc = Rfc1071(data);
    ASSERT_EQ(ours & 0xFF, rfc >> 8) << "length " << data.size();
    ASSERT_EQ(ours >> 8, rfc & 0xFF) << "length " << data.size();
  }
}

class WriteChecksumTest : public testing::Test {
 protected:
  TIdStack& Stack() { return *GStack; }

 private:
  TIdComponent FComponent;  // holds the global stack for the test
};

TEST_F(WriteChecksumTest, StoresTheSumLowByteFirstSoTheBufferSumsToZero) {
  TIdBytes message = Hex("08 00 00 00 01 00 02 00 61 62 63");
  Stack().WriteChecksum(Id_INVALID_SOCKET, message, 2, "127.0.0.1", 0, Id_IPv4);
  const std::uint16_t expected = TIdStack::CalcCheckSum(Hex("08 00 00 00 01 00 02 00 61 62 63"));
  EXPECT_EQ(message[2], expected & 0xFF);
  EXPECT_EQ(message[3], expected >> 8);
  EXPECT_EQ(TIdStack::CalcCheckSum(message), 0);
}

TEST_F(WriteChecksumTest, ABufferSentTwiceKeepsItsChecksum) {
  TIdBytes message = Hex("08 00 00 00 34 12 A1 0D 00 00 00 00");
  Stack().WriteChecksum(Id_INVALID_SOCKET, message, 2, "127.0.0.1", 0, Id_IPv4);
  const TIdBytes first = message;
  Stack().WriteChecksum(Id_INVALID_SOCKET, message, 2, "127.0.0.1", 0, Id_IPv4);
  EXPECT_EQ(ToHex(message), ToHex(first));
  EXPECT_EQ(TIdStack::CalcCheckSum(message), 0);
}

TEST_F(WriteChecksumTest, LeavesIPv6MessagesToTheKernel) {
  TIdBytes message = Hex("80 00 00 00 01 00 02 00");
  Stack().WriteChecksum(Id_INVALID_SOCKET, message, 2, "::1", 0, Id_IPv6);
  EXPECT_EQ(ToHex(message), "80 00 00 00 01 00 02 00");
}

TEST_F(WriteChecksumTest, LeavesBuffersTooShortForTheFieldAlone) {
  for (const std::uint32_t offset : {2u, 3u, 0xFFFFFFFFu}) {
    TIdBytes message = Hex("08 00 00");
    Stack().WriteChecksum(Id_INVALID_SOCKET, message, offset, "", 0, Id_IPv4);
    EXPECT_EQ(ToHex(message), "08 00 00") << "offset " << offset;
  }
  TIdBytes empty;
  Stack().WriteChecksum(Id_INVALID_SOCKET, empty, 2, "", 0, Id_IPv4);
  EXPECT_TRUE(empty.empty());
}

}  // namespace
