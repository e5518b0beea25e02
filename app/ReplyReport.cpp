#include "ReplyReport.h"

TReplyFields TReplyFields::From(const TReplyStatus& AReplyStatus) {
  TReplyFields f;
  f.FromIpAddress = QString::fromStdString(AReplyStatus.FromIpAddress());
  f.BytesReceived = AReplyStatus.BytesReceived();
  f.TimeToLive = AReplyStatus.TimeToLive();
  f.MsRoundTripTime = AReplyStatus.MsRoundTripTime();
  f.ReplyStatusType = AReplyStatus.ReplyStatusType();
  return f;
}

QString ReplyLine(const TReplyFields& AReply) {
  // "Reply from %s: bytes=%d TTL=%d Time%s%d ms", put together piece by piece: no value is ever
  // read as a pattern, whatever the address text holds.
  return QStringLiteral("Reply from ") + AReply.FromIpAddress + QStringLiteral(": bytes=") +
         QString::number(AReply.BytesReceived) + QStringLiteral(" TTL=") +
         QString::number(AReply.TimeToLive) + QStringLiteral(" Time") +
         (AReply.MsRoundTripTime == 0 ? u'<' : u'=') + QString::number(AReply.MsRoundTripTime) +
         QStringLiteral(" ms");
}

QString ReplyExplanation(TReplyStatusTypes AKind) {
  switch (AKind) {
    case rsError:
      return QStringLiteral("收到错误的回应信息,网络状况有问题。");
    case rsTimeOut:
      return QStringLiteral("服务器没有响应，超时了。");
    case rsErrorUnreachable:
      return QStringLiteral("错误的地址。");
    case rsErrorTTLExceeded:
      return QStringLiteral("TTL响应超时，网络状况很不好，建议不要传送。");
    default:
      return {};
  }
}

bool IsLost(const TReplyFields& AReply) {
  return AReply.BytesReceived == 0 || AReply.TimeToLive == 0;
}

QString LostCountText(std::int32_t ALostCount) {
  return QStringLiteral("掉包数: ") + QString::number(ALostCount);
}

QString FailureLine(const QString& AMessage) {
  QString line = AMessage;
  line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  return line;
}
