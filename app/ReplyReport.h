// What the user reads for each reply: the English reply line, a Chinese explanation for four kinds
// of outcome, and whether the reply counts as lost.
#pragma once

#include <QString>
#include <cstdint>

#include "IdIcmpClient.h"

// The five fields of a reply record that the window shows, copied on the worker thread; also the
// sequence number, which only the run's history keeps, and the MTU that a packet too big names.
struct TReplyFields {
  QString FromIpAddress;
  std::int32_t BytesReceived = 0;
  std::uint8_t TimeToLive = 0;
  std::uint32_t MsRoundTripTime = 0;
  TReplyStatusTypes ReplyStatusType = rsEcho;
  std::uint16_t SequenceId = 0;
  std::uint32_t NextHopMtu = 0;  // what a packet too big names

  static TReplyFields From(const TReplyStatus& AReplyStatus);
};

// "Reply from 192.168.1.1: bytes=32 TTL=64 Time<0 ms"
QString ReplyLine(const TReplyFields& AReply);
// The explanation under error reports and timeouts; empty for every other kind.
QString ReplyExplanation(TReplyStatusTypes AKind);
// The same for a reply: a packet too big names the MTU of the link it did not fit.
QString ReplyExplanation(const TReplyFields& AReply);
// A reply without bytes or without time-to-live counts as lost, whatever its kind. The status bar's
// count and the history's statistics both count by this rule.
bool IsLost(std::int32_t ABytesReceived, std::uint8_t ATimeToLive);
bool IsLost(const TReplyFields& AReply);
// Status panel 0: "掉包数: 3"
QString LostCountText(std::int32_t ALostCount);
// An engine failure as one list line: its "\r\n" shown as one blank.
QString FailureLine(const QString& AMessage);
// The Chinese line under a failed cycle's line, for the socket error number the failure carries
// (EIdSocketError::LastError): what went wrong and what to check. A system error without a
// Windows Sockets number gets a general line; empty for 0 and below (no number).
QString FailureExplanation(int AErrorNumber);
// Under a refused socket (neither the raw nor the echo socket may be opened): the two ways to
// give the program the right to ping, as commands to type.
QString GrantRightLine();
