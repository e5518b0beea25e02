#include "IdReplyDecoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "IdException.h"
#include "IdRawHeaders.h"
#include "IdResourceStrings.h"
#include "IdSystem.h"

namespace {

// Where a kind of message carries the identifier and sequence number that match it to our
// request.
enum class TSeqSource : std::uint8_t {
  Echo,     // its own echo_id and echo_seq (echo and timestamp messages)
  Carried,  // the copy of the reported datagram that it carries
};

// Texts by code; an empty entry (and every code past the end) has none, so Msg keeps its text.
constexpr std::string_view kUnreachable[] = {
    RSICMPNetUnreachable,      RSICMPHostUnreachable,
    RSICMPProtUnReachable,     {},  // port unreachable: no text
    RSICMPFragmentNeeded,      RSICMPSourceRouteFailed,
    RSICMPDestNetUnknown,      RSICMPDestHostUnknown,
    RSICMPSourceIsolated,      RSICMPDestNetProhibitted,
    RSICMPDestHostProhibitted, RSICMPTOSNetUnreach,
    RSICMPTOSHostUnreach,      RSICMPAdminProhibitted,
    RSICMPHostPrecViolation,   RSICMPPrecedenceCutoffInEffect};
constexpr std::string_view kRedirect[] = {RSICMPRedirNet, RSICMPRedirHost, RSICMPRedirTOSNet,
                                          RSICMPRedirTOSHost};
constexpr std::string_view kTimeExceeded[] = {RSICMPTTLExceeded, RSICMPFragAsmExceeded};
constexpr std::string_view kTraceroute[] = {RSICMPTracePacketForwarded, RSICMPTraceNoRoute};
constexpr std::string_view kConversion[] = {RSICMPTracePacketForwarded,
                                            RSICMPTraceNoRoute,
                                            RSICMPConvUnknownMandOptPresent,
                                            RSICMPConvKnownUnsupportedOptionPresent,
                                            RSICMPConvUnsupportedTransportProtocol,
                                            RSICMPConvOverallLengthExceeded,
                                            RSICMPConvIPHeaderLengthExceeded,
                                            RSICMPConvTransportProtocol_255,
                                            RSICMPConvPortConversionOutOfRange,
                                            RSICMPConvTransportHeaderLengthExceeded,
                                            RSICMPConv32BitRolloverMissingAndACKSet,
                                            RSICMPConvUnknownMandatoryTransportOptionPresent};
constexpr std::string_view kSecurity[] = {
    RSICMPSecBadSPI,           RSICMPSecAuthenticationFailed, RSICMPSecDecompressionFailed,
    RSICMPSecDecryptionFailed, RSICMPSecNeedAuthentication,   RSICMPSecNeedAuthorization};

// Everything the decoder knows of one ICMP type.
struct TTypeRow {
  TIdIcmpType type;
  TReplyStatusTypes kind;
  TSeqSource seq;
  std::string_view anyCode;                  // the text for every code, or
  std::span<const std::string_view> byCode;  // the texts by code
};

using enum TSeqSource;
constexpr TTypeRow kTypes[] = {
    {Id_ICMP_ECHOREPLY, rsEcho, Echo, RSICMPEcho, {}},
    // Our own request, when we ping one of our addresses over a raw socket.
    {Id_ICMP_ECHO, rsEcho, Echo, RSICMPEcho, {}},
    {Id_ICMP_UNREACH, rsErrorUnreachable, Carried, {}, kUnreachable},
    {Id_ICMP_SOURCEQUENCH, rsSourceQuench, Carried, RSICMPSourceQuenchMsg, {}},
    {Id_ICMP_REDIRECT, rsRedirect, Carried, {}, kRedirect},
    {Id_ICMP_TIMXCEED, rsErrorTTLExceeded, Carried, {}, kTimeExceeded},
    {Id_ICMP_PARAMPROB, rsErrorParameter, Carried, RSICMPParamError, {}},
    {Id_ICMP_TSTAMP, rsTimeStamp, Echo, RSICMPTimeStamp, {}},
    {Id_ICMP_TSTAMPREPLY, rsTimeStamp, Echo, RSICMPTimeStamp, {}},
    {Id_ICMP_IREQ, rsInfoRequest, Carried, RSICMPTimeStamp, {}},
    {Id_ICMP_IREQREPLY, rsInfoRequest, Carried, RSICMPTimeStamp, {}},
    {Id_ICMP_MASKREQ, rsAddressMaskRequest, Carried, RSICMPMaskRequest, {}},
    {Id_ICMP_MASKREPLY, rsAddressMaskRequest, Carried, RSICMPMaskRequest, {}},
    {Id_ICMP_TRACEROUTE, rsTraceRoute, Carried, {}, kTraceroute},
    {Id_ICMP_DATAGRAM_CONV, rsErrorDatagramConversion, Carried, {}, kConversion},
    {Id_ICMP_MOB_REDIRECT, rsMobileHostRedir, Carried, RSICMPMobileHostRedirect, {}},
    {Id_ICMP_IPV6_WHEREAREYOU, rsIPv6WhereAreYou, Carried, RSICMPIPv6WhereAreYou, {}},
    {Id_ICMP_IPV6_IAMHERE, rsIPv6IAmHere, Carried, RSICMPIPv6IAmHere, {}},
    {Id_ICMP_MOB_REGREQUEST, rsMobileHostReg, Carried, RSICMPIPv6IAmHere, {}},
    {Id_ICMP_MOB_REGREPLY, rsMobileHostReg, Carried, RSICMPIPv6IAmHere, {}},
    {Id_ICMP_SKIP, rsSKIP, Carried, RSICMPSKIP, {}},
    {Id_ICMP_PHOTURIS, rsErrorSecurityFailure, Carried, {}, kSecurity},
};

// The row of every type, found in one step.
constexpr std::array<const TTypeRow*, 256> kRowOfType = [] {
  std::array<const TTypeRow*, 256> rows{};
  for (const TTypeRow& row : kTypes)
    rows[row.type] = &row;
  return rows;
}();

template <class TRow>
std::string_view MessageText(const TRow& ARow, std::uint8_t ACode) {
  if (!ARow.anyCode.empty()) return ARow.anyCode;
  return ACode < ARow.byCode.size() ? ARow.byCode[ACode] : std::string_view{};
}

// Four address bytes in wire order as dotted text: C0 A8 01 01 gives "192.168.1.1".
class TDotted {
 public:
  TDotted(std::uint8_t AB1, std::uint8_t AB2, std::uint8_t AB3, std::uint8_t AB4) {
    for (const std::uint8_t b : {AB1, AB2, AB3, AB4}) {
      if (FEnd != FText) *FEnd++ = '.';
      FEnd = std::to_chars(FEnd, FText + sizeof FText, b).ptr;
    }
  }
  explicit TDotted(const TIdInAddr& AAddr)
      : TDotted(AAddr.s_b1(), AAddr.s_b2(), AAddr.s_b3(), AAddr.s_b4()) {}
  TDotted(const TDotted&) = delete;
  TDotted& operator=(const TDotted&) = delete;
  operator std::string_view() const { return {FText, static_cast<std::size_t>(FEnd - FText)}; }

 private:
  char FText[16];
  char* FEnd = FText;  // into FText: the object is never copied
};

}  // namespace

bool DecodeReply(const TIdBytes& AHeld, std::int64_t ALength, std::uint16_t AIdentifier,
                 std::uint16_t ASequence, std::uint32_t ASentTick, std::uint32_t AArrivalTick,
                 TReplyStatus& VRecord, std::u16string& VReplyData) {
  const std::uint64_t n = static_cast<std::uint64_t>(std::max<std::int64_t>(ALength, 0));
  const std::uint64_t held = AHeld.size();
  if (held == 0) return false;

  const std::uint32_t headerLen = (AHeld[0] & 0x0Fu) * 4;
  if (n < headerLen + 8) throw EIdIcmpException(std::string(RSICMPNotEnoughtBytes));
  if (headerLen >= held) return false;  // the ICMP message was cut off whole

  const std::uint8_t type = AHeld[headerLen];
  const TTypeRow* row = kRowOfType[type];
  if (row == nullptr) throw EIdIcmpException(std::string(RSICMPNonEchoResponse));
  VRecord.SetReplyStatusType(row->kind);

  // An echo's data: from behind the ICMP header record to the end of the bytes held.
  const std::size_t dataStart = headerLen + 20;
  if (row->kind == rsEcho) {
    VReplyData.resize(dataStart < held ? held - dataStart : 0);
    if (dataStart < held) std::copy(AHeld.begin() + dataStart, AHeld.end(), VReplyData.begin());
  }
  // Both header records must lie within the bytes held: the IPv4 header (its 20 fixed bytes and
  // first options word) and the 20-byte ICMP header record behind it, which ends at dataStart.
  if (dataStart > held) return false;

  TIdIPv4_ICMP record;
  std::uint32_t index = 0;
  record.ReadStruct(AHeld, index);
  const TIdICMPHdr& icmp = record.icmp_hdr();

  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
  std::uint32_t sent = ASentTick;
  if (row->seq == Echo) {
    identifier = icmp.icmp_hun().echo_id();
    sequence = icmp.icmp_hun().echo_seq();
    if (row->kind == rsEcho) {
      if (dataStart + 4 > held) return false;   // its send time was cut off
      sent = GetLongWordLE(&AHeld[dataStart]);  // an echo brings its request's send time back
    }
  } else {
    const std::uint64_t carried = headerLen + 8;
    if (n == carried || carried >= held) return false;  // no copy, or none within the bytes held
    const std::uint64_t carriedIcmp = carried + (AHeld[carried] & 0x0Fu) * 4;
    if (n < carriedIcmp + 8 || carriedIcmp + 8 > held) return false;
    identifier = GetWordLE(&AHeld[carriedIcmp + 4]);
    sequence = GetWordLE(&AHeld[carriedIcmp + 6]);
  }
  if (identifier != AIdentifier || sequence != ASequence) return false;

  const TIdIPHdr& ip = record.ip_hdr();
  const std::int64_t overhead = row->kind == rsEcho ? 32 : 28;
  VRecord.SetBytesReceived(static_cast<std::int32_t>(static_cast<std::int64_t>(n) - overhead));
  VRecord.SetFromIpAddress(TDotted(ip.ip_src()));
  VRecord.SetToIpAddress(TDotted(ip.ip_dst()));
  VRecord.SetMsgType(type);
  VRecord.SetMsgCode(icmp.icmp_code());
  VRecord.SetSequenceId(sequence);
  VRecord.SetMsRoundTripTime(TicksBetween(sent, AArrivalTick));
  VRecord.SetTimeToLive(ip.ip_ttl());

  const TIdicmp_hun& hun = icmp.icmp_hun();
  if (type == Id_ICMP_REDIRECT) {
    VRecord.SetRedirectTo(
        TDotted(hun.gateway_s_b1(), hun.gateway_s_b2(), hun.gateway_s_b3(), hun.gateway_s_b4()));
  }
  const std::string_view text = MessageText(*row, icmp.icmp_code());
  if (type == Id_ICMP_PARAMPROB) {
    char filled[48];
    const int length = std::snprintf(filled, sizeof filled, text.data(), int{hun.gateway_s_b1()});
    VRecord.SetMsg(std::string_view(filled, length > 0 ? static_cast<std::size_t>(length) : 0));
  } else if (!text.empty()) {
    VRecord.SetMsg(text);
  }
  return true;
}

namespace {

constexpr std::string_view kUnreachable6[] = {
    RSICMP6NoRoute,         RSICMP6AdminProhibited, RSICMP6BeyondScope, RSICMP6AddressUnreachable,
    RSICMP6PortUnreachable, RSICMP6SourcePolicy,    RSICMP6RejectRoute};
constexpr std::string_view kTimeExceeded6[] = {RSICMP6HopLimitExceeded, RSICMPFragAsmExceeded};

// Everything the decoder knows of one ICMPv6 type.
struct TType6Row {
  TIdIcmp6Type type;
  TReplyStatusTypes kind;
  TSeqSource seq;
  std::string_view anyCode;
  std::span<const std::string_view> byCode;
};

constexpr TType6Row kTypes6[] = {
    {Id_ICMP6_ECHO_REPLY, rsEcho, Echo, RSICMPEcho, {}},
    {Id_ICMP6_DST_UNREACH, rsErrorUnreachable, Carried, {}, kUnreachable6},
    {Id_ICMP6_PACKET_TOO_BIG, rsErrorPacketTooBig, Carried, RSICMP6PacketTooBig, {}},
    {Id_ICMP6_TIME_EXCEEDED, rsErrorTTLExceeded, Carried, {}, kTimeExceeded6},
    {Id_ICMP6_PARAM_PROB, rsErrorParameter, Carried, RSICMPParamError, {}},
};

const TType6Row* RowOfType6(std::uint8_t AType) {
  for (const TType6Row& row : kTypes6) {
    if (row.type == AType) return &row;
  }
  return nullptr;
}

constexpr std::size_t IPv6HeaderLength = 40;
constexpr std::uint8_t NextHeaderIcmp6 = 58;

std::uint32_t GetLongWordBE(const std::uint8_t* AAt) {
  return std::uint32_t{AAt[0]} << 24 | std::uint32_t{AAt[1]} << 16 | std::uint32_t{AAt[2]} << 8 |
         AAt[3];
}

}  // namespace

bool DecodeReply6(const TIdIcmp6Arrival& AArrival, std::uint16_t AIdentifier,
                  std::uint16_t ASequence, std::uint32_t ASentTick, std::uint32_t AArrivalTick,
                  TReplyStatus& VRecord, std::u16string& VReplyData) {
  const TIdBytes& held = AArrival.Held;
  const std::uint64_t n = static_cast<std::uint64_t>(std::max<std::int64_t>(AArrival.Length, 0));
  const std::uint64_t kept = std::min<std::uint64_t>(n, held.size());
  if (!AArrival.Report && (n < 8 || kept < 8)) return false;
  const std::uint8_t type = AArrival.Report ? AArrival.Type : held[0];
  const std::uint8_t code = AArrival.Report ? AArrival.Code : held[1];
  const TType6Row* row = RowOfType6(type);
  if (row == nullptr) return false;
  VRecord.SetReplyStatusType(row->kind);

  // Where the identifier and sequence number are: the echo's own, or the quoted request's.
  std::uint64_t at = 0;
  std::int64_t bytes = 0;
  std::uint32_t sent = ASentTick;
  std::uint32_t info = 0;
  if (row->seq == Echo) {
    constexpr std::size_t dataStart = 20;  // behind the header, where the send time comes back
    VReplyData.resize(dataStart < kept ? kept - dataStart : 0);
    if (dataStart < kept)
      std::copy(held.begin() + dataStart, held.begin() + kept, VReplyData.begin());
    if (kept < dataStart + 4) return false;  // its send time was cut off
    sent = GetLongWordLE(&held[dataStart]);
    bytes = static_cast<std::int64_t>(n) - 12;
  } else if (AArrival.Report) {
    info = AArrival.Info;
    bytes = static_cast<std::int64_t>(n + IPv6HeaderLength);  // the system keeps the header back
  } else {
    info = GetLongWordBE(&held[4]);
    constexpr std::uint64_t quoted = 8;
    if (kept < quoted + IPv6HeaderLength || (held[quoted] >> 4) != 6 ||
        held[quoted + 6] != NextHeaderIcmp6) {
      return false;  // no IPv6 header of an ICMPv6 request quoted (or one with extension headers)
    }
    at = quoted + IPv6HeaderLength;
    bytes = static_cast<std::int64_t>(n) - 8;
  }
  if (at + 8 > kept) return false;
  if (GetWordLE(&held[at + 4]) != AIdentifier || GetWordLE(&held[at + 6]) != ASequence)
    return false;

  VRecord.SetBytesReceived(static_cast<std::int32_t>(bytes));
  VRecord.SetFromIpAddress(AArrival.From);
  VRecord.SetToIpAddress(AArrival.To);
  VRecord.SetMsgType(type);
  VRecord.SetMsgCode(code);
  VRecord.SetSequenceId(ASequence);
  VRecord.SetMsRoundTripTime(TicksBetween(sent, AArrivalTick));
  VRecord.SetTimeToLive(static_cast<std::uint8_t>(std::clamp(AArrival.HopLimit, 0, 255)));
  VRecord.SetNextHopMtu(type == Id_ICMP6_PACKET_TOO_BIG ? info : 0);

  const std::string_view text = MessageText(*row, code);
  char filled[64];
  if (type == Id_ICMP6_PACKET_TOO_BIG) {
    const int length = std::snprintf(filled, sizeof filled, text.data(), info);
    VRecord.SetMsg(std::string_view(filled, length > 0 ? static_cast<std::size_t>(length) : 0));
  } else if (type == Id_ICMP6_PARAM_PROB) {
    const int length = std::snprintf(filled, sizeof filled, text.data(), static_cast<int>(info));
    VRecord.SetMsg(std::string_view(filled, length > 0 ? static_cast<std::size_t>(length) : 0));
  } else if (!text.empty()) {
    VRecord.SetMsg(text);
  }
  return true;
}
