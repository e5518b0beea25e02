#include "IdIcmpClient.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "IdException.h"
#include "IdRawHeaders.h"
#include "IdResourceStrings.h"
#include "IdStack.h"
#include "IdSystem.h"

namespace {

constexpr std::uint8_t Id_ICMP_ECHOREPLY = 0;
constexpr std::uint8_t Id_ICMP_ECHO = 8;
constexpr std::uint8_t Id_ICMP_REDIRECT = 5;
constexpr std::uint8_t Id_ICMP_PARAMPROB = 12;
constexpr std::int32_t Id_IPPROTO_ICMP = 1;
constexpr std::int32_t Id_IPPROTO_ICMPV6 = 58;

// Where a kind of message carries the sequence number that matches it to our request.
enum class TSeqSource : std::uint8_t {
  Unknown,  // not a type we know: the datagram cannot be decoded
  Echo,     // its own echo_seq (echo and timestamp messages)
  Carried,  // the copy of the reported datagram that it carries
};

struct TKind {
  TReplyStatusTypes kind = rsError;
  TSeqSource seq = TSeqSource::Unknown;
};

constexpr std::array<TKind, 256> kKinds = [] {
  std::array<TKind, 256> k{};
  const auto set = [&k](std::uint8_t AType, TReplyStatusTypes AKind, TSeqSource ASeq) {
    k[AType] = TKind{AKind, ASeq};
  };
  using enum TSeqSource;
  set(0, rsEcho, Echo);  // echo reply
  set(8, rsEcho, Echo);  // echo request: our own, when we ping one of our addresses
  set(3, rsErrorUnreachable, Carried);
  set(4, rsSourceQuench, Carried);
  set(5, rsRedirect, Carried);
  set(11, rsErrorTTLExceeded, Carried);
  set(12, rsErrorParameter, Carried);
  set(13, rsTimeStamp, Echo);
  set(14, rsTimeStamp, Echo);
  set(15, rsInfoRequest, Carried);
  set(16, rsInfoRequest, Carried);
  set(17, rsAddressMaskRequest, Carried);
  set(18, rsAddressMaskRequest, Carried);
  set(30, rsTraceRoute, Carried);
  set(31, rsErrorDatagramConversion, Carried);
  set(32, rsMobileHostRedir, Carried);
  set(33, rsIPv6WhereAreYou, Carried);
  set(34, rsIPv6IAmHere, Carried);
  set(35, rsMobileHostReg, Carried);
  set(36, rsMobileHostReg, Carried);
  set(39, rsSKIP, Carried);
  set(40, rsErrorSecurityFailure, Carried);
  return k;
}();

// Picks the text for a code from a type's list; none beyond the list's end.
template <std::size_t N>
std::string_view ByCode(const std::string_view (&ATexts)[N], std::uint8_t ACode) {
  return ACode < N ? ATexts[ACode] : std::string_view{};
}

// The message text for an ICMP type and code; empty where there is none, so that Msg keeps the
// text it held. The parameter problem's text is a format, filled in by the caller.
std::string_view MessageText(std::uint8_t AType, std::uint8_t ACode) {
  static constexpr std::string_view kUnreachable[] = {
      RSICMPNetUnreachable,      RSICMPHostUnreachable,
      RSICMPProtUnReachable,     {},  // port unreachable: no text
      RSICMPFragmentNeeded,      RSICMPSourceRouteFailed,
      RSICMPDestNetUnknown,      RSICMPDestHostUnknown,
      RSICMPSourceIsolated,      RSICMPDestNetProhibitted,
      RSICMPDestHostProhibitted, RSICMPTOSNetUnreach,
      RSICMPTOSHostUnreach,      RSICMPAdminProhibitted,
      RSICMPHostPrecViolation,   RSICMPPrecedenceCutoffInEffect};
  static constexpr std::string_view kRedirect[] = {RSICMPRedirNet, RSICMPRedirHost,
                                                   RSICMPRedirTOSNet, RSICMPRedirTOSHost};
  static constexpr std::string_view kTimeExceeded[] = {RSICMPTTLExceeded, RSICMPFragAsmExceeded};
  static constexpr std::string_view kTraceroute[] = {RSICMPTracePacketForwarded,
                                                     RSICMPTraceNoRoute};
  static constexpr std::string_view kConversion[] = {
      RSICMPTracePacketForwarded,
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
  static constexpr std::string_view kSecurity[] = {
      RSICMPSecBadSPI,           RSICMPSecAuthenticationFailed, RSICMPSecDecompressionFailed,
      RSICMPSecDecryptionFailed, RSICMPSecNeedAuthentication,   RSICMPSecNeedAuthorization};

  switch (AType) {
    case 0:
    case 8:
      return RSICMPEcho;
    case 3:
      return ByCode(kUnreachable, ACode);
    case 4:
      return RSICMPSourceQuenchMsg;
    case 5:
      return ByCode(kRedirect, ACode);
    case 11:
      return ByCode(kTimeExceeded, ACode);
    case 12:
      return RSICMPParamError;
    case 13:
    case 14:
    case 15:
    case 16:
      return RSICMPTimeStamp;
    case 17:
    case 18:
      return RSICMPMaskRequest;
    case 30:
      return ByCode(kTraceroute, ACode);
    case 31:
      return ByCode(kConversion, ACode);
    case 32:
      return RSICMPMobileHostRedirect;
    case 33:
      return RSICMPIPv6WhereAreYou;
    case 34:
    case 35:
    case 36:
      return RSICMPIPv6IAmHere;
    case 39:
      return RSICMPSKIP;
    case 40:
      return ByCode(kSecurity, ACode);
    default:
      return {};
  }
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

TIdCustomIcmpClient::TIdCustomIcmpClient() {
  // The reply record exists from here on (a member, all zero).
  SetProtocol(Id_IPPROTO_ICMP);
  SetProtocolIPv6(Id_IPPROTO_ICMPV6);
  wSeqNo = DefaultSequence;
  SetReceiveTimeout(DefaultReceiveTimeout);
  SetPacketSize(DefaultPacketSize);
}

void TIdCustomIcmpClient::BuildEchoRequest(const std::u16string& ABuffer) {
  const std::int64_t asked = std::int64_t{FPacketSize} + 12;
  const auto length = static_cast<std::size_t>(std::max<std::int64_t>(asked, PayloadOffset));
  FBufIcmp.assign(length, 0);
  FBufReceive.resize(length + IPv4HeaderRoom);

  std::uint32_t index = 0;
  {
    TIdICMPHdr header;
    header.set_icmp_type(Id_ICMP_ECHO);
    header.set_icmp_code(0);
    header.set_icmp_sum(0);
    header.icmp_hun().set_echo_id(static_cast<std::uint16_t>(GetCurrentProcessId()));
    header.icmp_hun().set_echo_seq(wSeqNo);
    header.WriteStruct(FBufIcmp, index);
  }

  SetLongWordLE(&FBufIcmp[SendTimeOffset], GetTickCount());

  if (!ABuffer.empty()) {
    // The payload text in the 8-bit encoding, cut to the room behind the send time.
    const TIdBytes payload = ToBytes(ABuffer, TIdTextEncoding::EightBit);
    const std::size_t n = std::min(payload.size(), length - PayloadOffset);
    std::copy_n(payload.begin(), n, FBufIcmp.begin() + PayloadOffset);
  }
  // The checksum field stays 0 until the request is sent.
}

void TIdIcmpClient::Ping(const std::u16string& ABuffer, std::uint16_t SequenceID) {
  const std::string address = GStack->ResolveHost(FHost, FBinding->IPVersion(), FStopToken);
  PingOnce(address, ABuffer, SequenceID);
}

void TIdCustomIcmpClient::PingOnce(const std::string& AAddress, const std::u16string& ABuffer,
                                   std::uint16_t SequenceID) {
  if (SequenceID != 0) wSeqNo = SequenceID;
  BuildEchoRequest(ABuffer);
  SendRequest(AAddress);
  AwaitReply();
  FBinding->CloseSocket();
  FireReply();
  ++wSeqNo;  // wraps from 65535 to 0
}

void TIdCustomIcmpClient::SendRequest(const std::string& AAddress) {
  Send(AAddress, 0, FBufIcmp);
}

void TIdCustomIcmpClient::AwaitReply() {
  Receive(FReceiveTimeout);
}

void TIdCustomIcmpClient::Send(TIdBytes& VBuffer) {
  Send(FHost, FPort, VBuffer);
}

void TIdCustomIcmpClient::Send(const std::string& AHost, std::uint16_t APort, TIdBytes& VBuffer) {
  const std::string ip = GStack->ResolveHost(AHost, FBinding->IPVersion(), FStopToken);
  TIdSocketHandle& binding = Binding();
  GStack->WriteChecksum(binding.Handle(), VBuffer, 2, ip, APort, binding.IPVersion());
  binding.SendTo(ip, APort, VBuffer, binding.IPVersion());
}

const TReplyStatus& TIdCustomIcmpClient::Receive(std::int32_t ATimeOut) {
  std::fill(FBufReceive.begin(), FBufReceive.end(), 0);
  FStartTime = GetTickCount();
  std::int64_t timeLeft = ATimeOut;
  for (;;) {
    const std::int32_t n = ReceiveBuffer(FBufReceive, static_cast<std::int32_t>(timeLeft));
    FArrival = n > 0 ? FBinding->LastArrival() : 0;
    if (CheckResponse(n)) break;
    // Not the answer: wait on for what is left of the time.
    const std::uint32_t elapsed = TicksBetween(FStartTime, GetTickCount());
    timeLeft = std::int64_t{ATimeOut} - elapsed;
    SetTimeoutRecord(elapsed);
    if (timeLeft <= 0) break;
  }
  return FReplyStatus;
}

void TIdCustomIcmpClient::FireReply() {
  if (FOnReply) FOnReply(*this, FReplyStatus);
}

std::uint32_t TIdCustomIcmpClient::TicksSince(std::uint32_t ASent) const {
  const std::uint32_t now = TicksBetween(ASent, GetTickCount());
  if (FArrival <= 0) return now;
  // A step of the real-time clock can put the stamp's tick before the send (the difference then
  // wraps) or after now: the round trip never counts more than the time since the send.
  return std::min(TicksBetween(ASent, GetTickCountAt(FArrival)), now);
}

bool TIdCustomIcmpClient::CheckResponse(std::int32_t AByteCount) {
  if (AByteCount <= 0) {
    SetTimeoutRecord(TicksBetween(FStartTime, GetTickCount()));
    return true;
  }
  FReplyStatus.SetReplyStatusType(rsError);
  return ParseIPv4Response(AByteCount);
}

void TIdCustomIcmpClient::SetTimeoutRecord(std::uint32_t AElapsed) {
  FReplyStatus.SetMsRoundTripTime(AElapsed);
  FReplyStatus.SetBytesReceived(0);
  FReplyStatus.SetFromIpAddress("0.0.0.0");
  FReplyStatus.SetToIpAddress("0.0.0.0");
  FReplyStatus.SetMsgType(0);
  FReplyStatus.SetSequenceId(wSeqNo);
  FReplyStatus.SetTimeToLive(0);
  FReplyStatus.SetReplyStatusType(rsTimeOut);
  FReplyStatus.SetMsg(RSICMPTimeout);
}

// Positions in a received datagram (H: its IPv4 header length; C = H + 8: where the copy of a
// reported datagram begins; H2: that copy's header length):
//
//   0       ip_verlen            H      icmp_type          H + 8   carried IPv4 header
//   8       ip_ttl               H + 1  icmp_code          C + H2  carried ICMP message, whose
//   12..15  ip_src               H + 4  parameter pointer,         echo_seq is at C + H2 + 6
//   16..19  ip_dst                      redirect gateway
//                                H + 6  echo_seq
//                                H + 20 an echo's send time, then its data
//
// A raw socket may deliver a datagram longer than FBufReceive: it keeps the bytes that fit, and
// AByteCount is the real length. Every read here stays within the buffer.
bool TIdCustomIcmpClient::ParseIPv4Response(std::int32_t AByteCount) {
  const TIdBytes& buf = FBufReceive;
  const std::uint64_t n = static_cast<std::uint64_t>(std::max<std::int32_t>(AByteCount, 0));
  const std::uint64_t held = buf.size();
  if (held == 0) return false;

  const std::uint32_t headerLen = (buf[0] & 0x0Fu) * 4;
  if (n < headerLen + 8) throw EIdIcmpException(std::string(RSICMPNotEnoughtBytes));
  if (headerLen >= held) return false;  // the ICMP message was cut off whole

  const std::uint8_t type = buf[headerLen];
  const TKind kind = kKinds[type];
  if (kind.seq == TSeqSource::Unknown) {
    throw EIdIcmpException(std::string(RSICMPNonEchoResponse));
  }
  FReplyStatus.SetReplyStatusType(kind.kind);

  // An echo's data: from behind the ICMP header record to the end of the buffer.
  const std::size_t dataStart = headerLen + 20;
  if (type == Id_ICMP_ECHOREPLY || type == Id_ICMP_ECHO) {
    FReplydata.resize(dataStart < held ? held - dataStart : 0);
    if (dataStart < held) {
      std::copy(buf.begin() + static_cast<std::ptrdiff_t>(dataStart), buf.end(),
                FReplydata.begin());
    }
  }
  // Both header records must lie within the buffer: the IPv4 header (its 20 fixed bytes and first
  // options word) and the 20-byte ICMP header record behind it, which ends at dataStart.
  if (dataStart > held) return false;

  TIdIPv4_ICMP record;
  std::uint32_t index = 0;
  record.ReadStruct(buf, index);
  const TIdICMPHdr& icmp = record.icmp_hdr();

  // Our request's send time, for kinds whose own bytes do not bring it back.
  const auto sinceRequestSent = [this] {
    const std::uint32_t sent =
        FBufIcmp.size() >= SendTimeOffset + 4 ? GetLongWordLE(&FBufIcmp[SendTimeOffset]) : 0;
    return TicksSince(sent);
  };

  std::uint16_t sequence = 0;
  std::uint32_t roundTrip = 0;
  if (kind.seq == TSeqSource::Echo) {
    sequence = icmp.icmp_hun().echo_seq();
    if (kind.kind == rsEcho) {
      if (dataStart + 4 > held) return false;  // its send time was cut off
      roundTrip = TicksSince(GetLongWordLE(&buf[dataStart]));
    } else {
      roundTrip = sinceRequestSent();
    }
  } else {
    const std::uint64_t carried = headerLen + 8;
    if (n == carried || carried >= held) return false;  // no copy, or none within the buffer
    const std::uint64_t carriedIcmp = carried + (buf[carried] & 0x0Fu) * 4;
    if (n < carriedIcmp + 8 || carriedIcmp + 8 > held) return false;
    sequence = GetWordLE(&buf[carriedIcmp + 6]);
    roundTrip = sinceRequestSent();
  }
  if (sequence != wSeqNo) return false;

  const TIdIPHdr& ip = record.ip_hdr();
  const std::int64_t overhead = kind.kind == rsEcho ? 32 : 28;
  FReplyStatus.SetBytesReceived(static_cast<std::int32_t>(static_cast<std::int64_t>(n) - overhead));
  FReplyStatus.SetFromIpAddress(TDotted(ip.ip_src()));
  FReplyStatus.SetToIpAddress(TDotted(ip.ip_dst()));
  FReplyStatus.SetMsgType(type);
  FReplyStatus.SetMsgCode(icmp.icmp_code());
  FReplyStatus.SetSequenceId(sequence);
  FReplyStatus.SetMsRoundTripTime(roundTrip);
  FReplyStatus.SetTimeToLive(ip.ip_ttl());

  const TIdicmp_hun& hun = icmp.icmp_hun();
  if (type == Id_ICMP_REDIRECT) {
    FReplyStatus.SetRedirectTo(
        TDotted(hun.gateway_s_b1(), hun.gateway_s_b2(), hun.gateway_s_b3(), hun.gateway_s_b4()));
  }
  const std::string_view text = MessageText(type, icmp.icmp_code());
  if (type == Id_ICMP_PARAMPROB) {
    char filled[48];
    const int length = std::snprintf(filled, sizeof filled, text.data(), int{hun.gateway_s_b1()});
    FReplyStatus.SetMsg(
        std::string_view(filled, length > 0 ? static_cast<std::size_t>(length) : 0));
  } else if (!text.empty()) {
    FReplyStatus.SetMsg(text);
  }
  return true;
}
