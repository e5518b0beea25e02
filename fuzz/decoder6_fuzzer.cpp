// Drives arbitrary ICMPv6 messages through the ICMPv6 decoder, as either socket hands them over:
// arbitrary awaited identifiers and sequence numbers, real lengths, and notes of the echo socket's
// error queue.
//
// Input: bytes 0-1   the awaited identifier, low byte first
//        bytes 2-3   the awaited sequence number, low byte first
//        byte  4     the real length: 0 means the message's own length; 1-254 add that many times
//                    16 bytes to it (the rest was cut off); 255 means a length of 0
//        byte  5     bit 0: a report from the echo socket's error queue (the message is then our
//                    own request), with the note's type (byte 6), code (byte 7) and info (bytes
//                    8-11, low byte first)
//        bytes 12-   the message, ICMPv6 header first
//
// The decoder never raises. Besides what the sanitizers catch, the harness checks what every
// outcome must leave behind, and that an answer stops being one for any other identifier.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "IdReplyDecoder.h"

namespace {

void Check(bool ACondition) {
  if (!ACondition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
  constexpr std::size_t Preamble = 12;
  if (ASize < Preamble) return 0;
  const auto identifier = static_cast<std::uint16_t>(AData[0] | AData[1] << 8);
  const auto sequence = static_cast<std::uint16_t>(AData[2] | AData[3] << 8);
  const std::uint8_t lengthMode = AData[4];
  const bool report = (AData[5] & 1) != 0;
  const std::uint32_t info = AData[8] | AData[9] << 8 | AData[10] << 16 |
                             static_cast<std::uint32_t>(AData[11]) << 24;
  const std::size_t messageSize = ASize - Preamble;

  // The receive buffer of the 44-byte request: 92 bytes, cleared, then what fits.
  TIdBytes held(92, 0);
  std::copy_n(AData + Preamble, std::min(messageSize, held.size()), held.begin());
  std::int64_t length = static_cast<std::int64_t>(messageSize);
  if (lengthMode == 255) {
    length = 0;
  } else {
    length += std::int64_t{lengthMode} * 16;
  }
  const TIdIcmp6Arrival arrival{.Held = held,
                                .Length = length,
                                .Report = report,
                                .Type = AData[6],
                                .Code = AData[7],
                                .Info = info,
                                .From = "fd07::1",
                                .To = "fd07::100",
                                .HopLimit = 64};
  constexpr std::uint32_t sent = 0xFFFFFFF8u;  // the tick counter wraps during the wait
  constexpr std::uint32_t arrived = sent + 11;
  TReplyStatus record;
  record.SetMsg("before");
  record.SetReplyStatusType(rsError);
  std::u16string replyData;
  try {
    if (DecodeReply6(arrival, identifier, sequence, sent, arrived, record, replyData)) {
      const TReplyStatusTypes kind = record.ReplyStatusType();
      Check(record.SequenceId() == sequence);
      Check(kind == rsEcho || kind == rsErrorUnreachable || kind == rsErrorPacketTooBig ||
            kind == rsErrorTTLExceeded || kind == rsErrorParameter);
      Check(kind == rsEcho || record.MsRoundTripTime() == 11);
      Check(record.NextHopMtu() == (kind == rsErrorPacketTooBig ? record.NextHopMtu() : 0u));
      Check(record.TimeToLive() == 64 && record.FromIpAddress() == "fd07::1");
      for (const std::uint16_t other : {0x0001, 0x0100, 0x8000, 0xFFFF}) {
        TReplyStatus foreign;
        std::u16string foreignData;
        Check(!DecodeReply6(arrival, static_cast<std::uint16_t>(identifier ^ other), sequence,
                            sent, arrived, foreign, foreignData));
      }
    } else {
      Check(record.Msg() == "before" && record.FromIpAddress().empty());
    }
    Check(replyData.size() <= held.size());
  } catch (...) {
    Check(false);  // the ICMPv6 decoder never raises
  }
  return 0;
}
