#include "IdStack.h"

#include <memory>
#include <mutex>

#include "IdException.h"

TIdStack* GStack = nullptr;

namespace {

std::mutex gUsageLock;
int gUsageCount = 0;

}  // namespace

void TIdStack::IncUsage() {
  std::lock_guard lock(gUsageLock);
  if (gUsageCount++ == 0) GStack = new TIdStack();
}

void TIdStack::DecUsage() {
  std::lock_guard lock(gUsageLock);
  if (gUsageCount == 0) return;
  if (--gUsageCount == 0) {
    std::unique_ptr<TIdStack> last(GStack);
    GStack = nullptr;
  }
}

std::uint16_t TIdStack::CalcCheckSum(std::span<const std::uint8_t> AData) {
  // A 64-bit accumulator cannot overflow for any buffer that fits in memory; for every datagram
  // (at most 65535 bytes) it gives the same sum as a 32-bit one.
  std::uint64_t sum = 0;
  const std::size_t n = AData.size();
  std::size_t i = 0;
  for (; i + 1 < n; i += 2)
    sum += AData[i] | (static_cast<std::uint32_t>(AData[i + 1]) << 8);
  if (i < n) sum += AData[i];
  while (sum >> 16)
    sum = (sum >> 16) + (sum & 0xFFFF);
  return static_cast<std::uint16_t>(~sum);
}

void TIdStack::WriteChecksum(TIdStackSocketHandle /*ASocket*/, TIdBytes& VBuffer,
                             std::uint32_t AOffset, const std::string& /*AIP*/,
                             std::uint16_t /*APort*/, TIdIPVersion AIPVersion) {
  if (AIPVersion != Id_IPv4) return;
  if (std::uint64_t{AOffset} + 2 > VBuffer.size()) {
    throw EIdBufferTooShort(2, AOffset, VBuffer.size());
  }
  VBuffer[AOffset] = 0;
  VBuffer[AOffset + 1] = 0;
  const std::uint16_t sum = CalcCheckSum(VBuffer);
  VBuffer[AOffset] = static_cast<std::uint8_t>(sum);
  VBuffer[AOffset + 1] = static_cast<std::uint8_t>(sum >> 8);
}
