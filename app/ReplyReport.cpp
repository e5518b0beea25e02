#include "ReplyReport.h"

#include <unistd.h>

#include <QCoreApplication>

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
  // "Reply from %s: bytes=%d TTL=%d Time%s%d ms"
  return QStringLiteral("Reply from %1: bytes=%2 TTL=%3 Time%4%5 ms")
      .arg(AReply.FromIpAddress)
      .arg(AReply.BytesReceived)
      .arg(AReply.TimeToLive)
      .arg(AReply.MsRoundTripTime == 0 ? QStringLiteral("<") : QStringLiteral("="))
      .arg(AReply.MsRoundTripTime);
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

QString GrantRightLine() {
  // Either the capability for the raw socket (kept by the program file), or the echo socket opened
  // to the user's group (kept until the next boot; no restart needed).
  const QString group = QString::number(getgid());
  return QStringLiteral(
             "没有发送 ICMP 报文的权限。请在终端执行：sudo setcap cap_net_raw+ep %1 "
             "，然后重新启动本程序；或者执行：sudo sysctl -w net.ipv4.ping_group_range=\"%2 %2\" "
             "，向本用户组开放 ICMP 回显套接字，然后再次点击 Ping。")
      .arg(QCoreApplication::applicationFilePath(), group);
}
