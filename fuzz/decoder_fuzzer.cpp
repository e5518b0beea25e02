// Drives arbitrary datagrams through the reply decoder, with arbitrary request sizes, awaited
// sequence numbers and real lengths (a raw socket may have cut a longer datagram to the buffer).
//
// Input: bytes 0-1  PacketSize, a signed 16-bit value, low byte first (the receive buffer is
//                   PacketSize + 32 bytes long, at least 44)
//        bytes 2-3  the awaited sequence number, low byte first
//        byte  4    the real length: 0 means the datagram's own length; 1-254 add that many times
//                   16 bytes to it (the rest was cut off); 255 means nothing arrived
//        bytes 5-   the datagram, IPv4 header first
//
// Besides what the sanitizers catch, the harness checks what every outcome must leave behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ClientProbe.h"
#include "IdException.h"
#include "IdSystemOverride.h"

namespace {

void Check(bool ACondition) {
  if (!ACondition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  if (ASize < 5) return 0;
  static TIdTickCountOverride ticks(0xFFFFFFF8u);  // the wrap lies within the first round trips
  const auto packetSize = static_cast<std::int16_t>(AData[0] | AData[1] << 8);
  const auto sequence = static_cast<std::uint16_t>(AData[2] | AData[3] << 8);
  const std::uint8_t lengthMode = AData[4];
  const TIdBytes datagram(AData + 5, AData + ASize);

  ClientProbe client;
  client.SetPacketSize(packetSize);
  client.SetSequence(sequence);
  client.BuildEchoRequest(u"");
  client.StartWait();
  ticks.Advance(3);

  std::int64_t length = static_cast<std::int64_t>(datagram.size());
  if (lengthMode == 255) {
    length = 0;
  } else {
    length += std::int64_t{lengthMode} * 16;
  }

  try {
    const bool answer = client.Arrive(datagram, length);
    const TReplyStatus& r = client.ReplyStatus();
    if (answer) {
      Check(r.SequenceId() == sequence);
      Check(r.ReplyStatusType() != rsError && r.ReplyStatusType() != rsErrorPacketTooBig);
      if (length == 0) Check(r.ReplyStatusType() == rsTimeOut);
    }
  } catch (const EIdIcmpException&) {
    Check(client.ReplyStatus().ReplyStatusType() == rsError);
  }
  return 0;
}
