// The ICMP echo client: one echo exchange with a host per ping, reported through one reply record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "IdGlobal.h"
#include "IdRawClient.h"
#include "IdSocketAddress.h"

// The kind of outcome of one ping. Stored in one byte; the order is fixed.
enum TReplyStatusTypes : std::uint8_t {
  rsEcho,                     // the answer is an echo message
  rsError,                    // a received datagram is being decoded; stays only if that fails
  rsTimeOut,                  // no answer within the receive timeout
  rsErrorUnreachable,         // destination unreachable
  rsErrorTTLExceeded,         // time exceeded (time-to-live or reassembly)
  rsErrorPacketTooBig,        // packet too big (not produced for IPv4)
  rsErrorParameter,           // parameter problem
  rsErrorDatagramConversion,  // datagram conversion error
  rsErrorSecurityFailure,     // security failure
  rsSourceQuench,             // source quench
  rsRedirect,                 // redirect
  rsTimeStamp,                // timestamp request or reply
  rsInfoRequest,              // information request or reply
  rsAddressMaskRequest,       // address mask request or reply
  rsTraceRoute,               // traceroute
  rsMobileHostReg,            // mobile host registration
  rsMobileHostRedir,          // mobile host redirect
  rsIPv6WhereAreYou,          // IPv6 where-are-you
  rsIPv6IAmHere,              // IPv6 I-am-here
  rsSKIP,                     // SKIP
};
static_assert(sizeof(TReplyStatusTypes) == 1 && rsSKIP == 19, "twenty kinds in one byte");

// The outcome of one ping. The client owns one record, refills it for every ping (a ping writes
// only the fields its outcome sets) and lends it to its reply event.
class TReplyStatus {
 public:
  // Data bytes of the answer; 0 for a timeout.
  std::int32_t BytesReceived() const { return FBytesReceived; }
  void SetBytesReceived(std::int32_t AValue) { FBytesReceived = AValue; }
  // Dotted source and destination addresses of the answer; "0.0.0.0" for a timeout.
  const std::string& FromIpAddress() const { return FFromIpAddress; }
  void SetFromIpAddress(std::string_view AValue) { FFromIpAddress.assign(AValue); }
  const std::string& ToIpAddress() const { return FToIpAddress; }
  void SetToIpAddress(std::string_view AValue) { FToIpAddress.assign(AValue); }
  // ICMP type and code of the answer.
  std::uint8_t MsgType() const { return FMsgType; }
  void SetMsgType(std::uint8_t AValue) { FMsgType = AValue; }
  std::uint8_t MsgCode() const { return FMsgCode; }
  void SetMsgCode(std::uint8_t AValue) { FMsgCode = AValue; }
  // Echo sequence number of the request that was answered (or not).
  std::uint16_t SequenceId() const { return FSequenceId; }
  void SetSequenceId(std::uint16_t AValue) { FSequenceId = AValue; }
  // Milliseconds from sending to the answer; for a timeout, the milliseconds waited.
  std::uint32_t MsRoundTripTime() const { return FMsRoundTripTime; }
  void SetMsRoundTripTime(std::uint32_t AValue) { FMsRoundTripTime = AValue; }
  // Time-to-live of the answer's IPv4 header; 0 for a timeout.
  std::uint8_t TimeToLive() const { return FTimeToLive; }
  void SetTimeToLive(std::uint8_t AValue) { FTimeToLive = AValue; }
  TReplyStatusTypes ReplyStatusType() const { return FReplyStatusType; }
  void SetReplyStatusType(TReplyStatusTypes AValue) { FReplyStatusType = AValue; }
  // Not set by the engine.
  std::int32_t PacketNumber() const { return FPacketNumber; }
  void SetPacketNumber(std::int32_t AValue) { FPacketNumber = AValue; }
  const std::string& HostName() const { return FHostName; }
  void SetHostName(std::string_view AValue) { FHostName.assign(AValue); }
  // Text for the answer's ICMP type and code.
  const std::string& Msg() const { return FMsg; }
  void SetMsg(std::string_view AValue) { FMsg.assign(AValue); }
  // Gateway address of a redirect.
  const std::string& RedirectTo() const { return FRedirectTo; }
  void SetRedirectTo(std::string_view AValue) { FRedirectTo.assign(AValue); }
  // The next hop's MTU that an ICMPv6 packet too big names; 0 for every other outcome.
  std::uint32_t NextHopMtu() const { return FNextHopMtu; }
  void SetNextHopMtu(std::uint32_t AValue) { FNextHopMtu = AValue; }

 protected:
  std::int32_t FBytesReceived = 0;
  std::string FFromIpAddress;
  std::string FToIpAddress;
  std::uint8_t FMsgType = 0;
  std::uint8_t FMsgCode = 0;
  std::uint16_t FSequenceId = 0;
  std::uint32_t FMsRoundTripTime = 0;
  std::uint8_t FTimeToLive = 0;
  TReplyStatusTypes FReplyStatusType = rsEcho;
  std::int32_t FPacketNumber = 0;
  std::string FHostName;
  std::string FMsg;
  std::string FRedirectTo;
  std::uint32_t FNextHopMtu = 0;
};

// The reply event: the client that raised it and its reply record, lent for reading.
using TOnReplyEvent = std::function<void(TComponent& ASender, const TReplyStatus& AReplyStatus)>;

// The machinery of the echo client.
//
// An echo request, as built into FBufIcmp (PacketSize + 12 bytes, at least 24). Multi-byte fields
// travel low byte first, identifier and sequence number included: the peer returns them unchanged
// and we read them back the same way.
//
//    0                   1                   2                   3
//    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
//   +---------------+---------------+-------------------------------+
//   |  type = 8     |   code = 0    |  checksum (written at send)   |  0
//   +---------------+---------------+-------------------------------+
//   |   echo_id (low 16 bits of pid)|      echo_seq (wSeqNo)        |  4
//   +-------------------------------+-------------------------------+
//   |                      12 zero bytes (icmp_dun)                 |  8
//   +---------------------------------------------------------------+
//   |                  send time (GetTickCount)                     | 20
//   +---------------------------------------------------------------+
//   |      payload: the payload text's bytes, then zeros            | 24
//   +---------------------------------------------------------------+
class TIdCustomIcmpClient : public TIdRawClient {
 public:
  static constexpr std::uint16_t DefaultSequence = 3489;
  static constexpr std::int32_t DefaultReceiveTimeout = 5000;
  static constexpr std::int32_t DefaultPacketSize = 1024;

  TIdCustomIcmpClient();

  // Payload bytes per request.
  std::int32_t PacketSize() const { return FPacketSize; }
  void SetPacketSize(std::int32_t AValue) { FPacketSize = AValue; }
  const TOnReplyEvent& OnReply() const { return FOnReply; }
  void SetOnReply(TOnReplyEvent AValue) { FOnReply = std::move(AValue); }
  // Data part of the last echo-type datagram decoded, a character per byte.
  const std::u16string& ReplyData() const { return FReplydata; }
  // The client's one reply record; the next ping overwrites it.
  const TReplyStatus& ReplyStatus() const { return FReplyStatus; }

  // Waits up to ATimeOut milliseconds for the answer to the request last built, skipping every
  // other datagram, and returns the reply record filled with the answer or as a timeout record.
  // One blocking wait per datagram; the whole wait stays within ATimeOut.
  const TReplyStatus& Receive(std::int32_t ATimeOut);

  // Completes the ICMP message in VBuffer with its checksum (in place; ICMPv6's the kernel
  // writes) and sends it to AAddress as one datagram. Every send of the client comes here.
  void SendTo(const TIdSocketAddress& AAddress, TIdBytes& VBuffer) override;

 protected:
  // Byte positions within the echo request.
  static constexpr std::uint32_t IdentifierOffset = 4;
  static constexpr std::uint32_t SendTimeOffset = 20;
  static constexpr std::uint32_t PayloadOffset = 24;
  // Room in front of the echoed request in the receive buffer: an IPv4 header without options.
  static constexpr std::uint32_t IPv4HeaderRoom = 20;

  // Writes the request for sequence number wSeqNo into FBufIcmp (checksum field 0; for the family
  // of the address being pinged), sizes FBufReceive to the request's length and the family's
  // room, and expects answers with the request's identifier. The
  // bytes of ABuffer (one per UTF-16 code unit, 0x3F for a unit above 0xFF) start the payload, cut
  // to the room there is. A PacketSize below 12 gives a 24-byte request, so that the send time
  // always fits.
  void BuildEchoRequest(const std::u16string& ABuffer);
  // Hands the reply record to OnReply, if set.
  virtual void FireReply();

  // What differs between pinging over IPv4 and over IPv6; one ping loop serves both.
  struct TFamily {
    TIdIPVersion Version;
    std::uint8_t EchoRequest;   // the request's type: 8, or ICMPv6's 128
    std::uint32_t ReceiveRoom;  // what the receive buffer holds beyond the request: an IPv4
                                // header, or a report's ICMPv6 header and quoted IPv6 header
    const char* Unspecified;    // the address a timeout shows
    bool (TIdCustomIcmpClient::*Parse)(std::int32_t AByteCount);
  };
  static const TFamily FamilyIPv4;
  static const TFamily FamilyIPv6;

  // One echo exchange with an address: open the socket, build, send, wait, close the socket,
  // report, advance the sequence number. A failure leaves by exception before the socket is closed:
  // no reply event, the sequence number stays, and an opened socket serves the next ping as it is.
  void PingOnce(const TIdSocketAddress& AAddress, const std::u16string& ABuffer,
                std::uint16_t SequenceID);
  void SendRequest(const TIdSocketAddress& AAddress);
  void AwaitReply();

  // Takes the outcome of one receive during the wait: AByteCount 0 (nothing came in the time
  // left) makes the record a timeout record and ends the wait; otherwise the datagram in
  // FBufReceive is decoded. True ends the wait.
  bool CheckResponse(std::int32_t AByteCount);
  // Decodes the datagram of AByteCount bytes (its real length) at the start of FBufReceive for the
  // current request (IdReplyDecoder.h): true when it answers it (it carries the identifier
  // FReplyIdentifier and the sequence number wSeqNo) and the reply record is filled; false for any
  // other datagram. Raises EIdIcmpException for a datagram too short for its own headers or of a
  // type we do not know.
  bool ParseIPv4Response(std::int32_t AByteCount);
  // The same for an ICMPv6 message as the socket handed it over (IdReplyDecoder.h); never raises.
  bool ParseIPv6Response(std::int32_t AByteCount);
  // The tick count the current request was sent at (written into it by BuildEchoRequest).
  std::uint32_t RequestSentTick() const;
  // Makes the reply record a timeout record: AElapsed milliseconds waited, no answer, Msg
  // "Timeout" (whether or not some other datagram arrived during the wait).
  void SetTimeoutRecord(std::uint32_t AElapsed);

  std::uint32_t FStartTime = 0;
  std::uint32_t FArrivalTick = 0;  // when the datagram in FBufReceive arrived
  std::int32_t FPacketSize = 0;
  TIdBytes FBufReceive;
  TIdBytes FBufIcmp;
  std::uint16_t wSeqNo = 0;
  // The identifier that answers to the current request carry, as the decoder reads it: the one the
  // request was built with, or, on an echo socket, the one the system wrote in its place.
  std::uint16_t FReplyIdentifier = 0;
  const TFamily* FFamily = &FamilyIPv4;  // of the address being pinged
  TReplyStatus FReplyStatus;
  TOnReplyEvent FOnReply;
  std::u16string FReplydata;
};

// The echo client.
class TIdIcmpClient : public TIdCustomIcmpClient {
 public:
  // One complete echo exchange with Host. ABuffer's bytes (one per UTF-16 code unit) start the
  // payload; a SequenceID other than 0 becomes the sequence number of this request and of those
  // that follow. The outcome is in ReplyStatus and has been handed to OnReply when Ping returns; a
  // timeout is an outcome. Raises EIdSocketError (11001 for a host that does not resolve, 10013
  // without the raw-socket right, ...), EIdPackageSizeTooBig, EIdNotAllBytesSent or
  // EIdIcmpException; EIdLookupAbandoned when StopToken is stopped during the lookup.
  void Ping(const std::u16string& ABuffer = u"", std::uint16_t SequenceID = 0);
};
