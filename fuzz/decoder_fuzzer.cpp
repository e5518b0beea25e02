// Drives arbitrary datagrams through the reply decoder, with arbitrary receive buffer sizes,
// awaited identifiers and sequence numbers and real lengths (a socket may have cut a longer
// datagram to the buffer).
//
// Input: bytes 0-1  PacketSize, a signed 16-bit value, low byte first (the receive buffer is
//                   PacketSize + 32 bytes long, at least 44, as the client sizes it)
//        bytes 2-3  the awaited sequence number, low byte first
//        byte  4    the real length: 0 means the datagram's own length; 1-254 add that many times
//                   16 bytes to it (the rest was cut off); 255 means a length of 0
//        bytes 5-6  the awaited identifier, low byte first
//        bytes 7-   the datagram, IPv4 header first
//
// Besides what the sanitizers catch, the harness checks what every outcome must leave behind, and
// that an answer stops being one for a request with any other identifier: another program's
// pings are never ours.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "IdException.h"
#include "IdReplyDecoder.h"

namespace {

void Check(bool ACondition) {
  if (!ACondition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  constexpr std::size_t Preamble = 7;
  if (ASize < Preamble) return 0;
  const auto packetSize = static_cast<std::int16_t>(AData[0] | AData[1] << 8);
  const auto sequence = static_cast<std::uint16_t>(AData[2] | AData[3] << 8);
  const std::uint8_t lengthMode = AData[4];
  const auto identifier = static_cast<std::uint16_t>(AData[5] | AData[6] << 8);
  const std::size_t datagramSize = ASize - Preamble;

  // The receive buffer as the wait leaves it: cleared, then the bytes that fit.
  TIdBytes held(static_cast<std::size_t>(std::max(std::int32_t{packetSize} + 32, 44)), 0);
  std::copy_n(AData + Preamble, std::min(datagramSize, held.size()), held.begin());
  std::int64_t length = static_cast<std::int64_t>(datagramSize);
  if (lengthMode == 255) {
    length = 0;
  } else {
    length += std::int64_t{lengthMode} * 16;
  }

  // The wrap of the tick counter lies between send and arrival.
  constexpr std::uint32_t sent = 0xFFFFFFF8u;
  constexpr std::uint32_t arrived = sent + 11;
  TReplyStatus record;
  record.SetReplyStatusType(rsError);
  std::u16string replyData;
  try {
    if (DecodeReply(held, length, identifier, sequence, sent, arrived, record, replyData)) {
      Check(record.SequenceId() == sequence);
      for (const std::uint16_t other : {0x0001, 0x0100, 0x8000, 0xFFFF}) {
        TReplyStatus foreign;
        std::u16string foreignData;
        Check(!DecodeReply(held, length, static_cast<std::uint16_t>(identifier ^ other), sequence,
                           sent, arrived, foreign, foreignData));
      }
      Check(record.ReplyStatusType() != rsError &&
            record.ReplyStatusType() != rsErrorPacketTooBig &&
            record.ReplyStatusType() != rsTimeOut);
      Check(record.ReplyStatusType() == rsEcho || record.MsRoundTripTime() == 11);
    }
    Check(replyData.size() <= held.size());
  } catch (const EIdIcmpException&) {
    Check(record.ReplyStatusType() == rsError);
  }
  return 0;
}
