/*
 * Turns a reply or a failure into the text the window shows. TReplyFields::From copies a reply
 * record into plain values, ReplyLine and ReplyExplanation render them, and IsLost decides whether
 * the reply counts toward the lost count. A failure's socket error number is looked up in a fixed
 * table of Chinese texts, in which several numbers share one text. GrantRightLine builds the two
 * permission commands from the running program's path and its group id.
 */
#include "ReplyReport.h"

#include <unistd.h>

#include <QCoreApplication>

#include "IdStack.h"

// Copies field by field into values the result owns, the address included as its own QString.
TReplyFields TReplyFields::From(const TReplyStatus& AReplyStatus) {
  TReplyFields f;
  f.FromIpAddress = QString::fromStdString(AReplyStatus.FromIpAddress());
  f.BytesReceived = AReplyStatus.BytesReceived();
  f.TimeToLive = AReplyStatus.TimeToLive();
  f.MsRoundTripTime = AReplyStatus.MsRoundTripTime();
  f.ReplyStatusType = AReplyStatus.ReplyStatusType();
  f.SequenceId = AReplyStatus.SequenceId();
  f.NextHopMtu = AReplyStatus.NextHopMtu();
  return f;
}

// The round trip picks the sign: 0 ms prints as "Time<0 ms" and 12 ms as "Time=12 ms"; the other
// numbers are printed as they are.
QString ReplyLine(const TReplyFields& AReply) {
  // "Reply from %s: bytes=%d TTL=%d Time%s%d ms", put together piece by piece: no value is ever
  // read as a pattern, whatever the address text holds.
  return QStringLiteral("Reply from ") + AReply.FromIpAddress + QStringLiteral(": bytes=") +
         QString::number(AReply.BytesReceived) + QStringLiteral(" TTL=") +
         QString::number(AReply.TimeToLive) + QStringLiteral(" Time") +
         (AReply.MsRoundTripTime == 0 ? u'<' : u'=') + QString::number(AReply.MsRoundTripTime) +
         QStringLiteral(" ms");
}

// Only four kinds have a text. rsEcho and every other kind fall to the default and give an empty
// string, which callers take as no extra line. A packet too big is handled by the overload below.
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

QString ReplyExplanation(const TReplyFields& AReply) {
  // This case is checked before the kind-only lookup because its text needs a value from the
  // reply: a NextHopMtu of 1400 gives a line naming 1400 bytes.
  if (AReply.ReplyStatusType == rsErrorPacketTooBig) {
    return QStringLiteral("报文太大，途中链路只能通过 %1 字节（MTU）。请检查路由器的 MTU 设置。")
        .arg(AReply.NextHopMtu);
  }
  return ReplyExplanation(AReply.ReplyStatusType);
}

namespace {

// What the user reads under a failed cycle's English line: what went wrong and what to check.
// Several error numbers share one text where they mean the same to the user.
const char16_t kNameNotFound[] = u"找不到这个主机名。请检查名称的拼写，或改用 IP 地址。";
const char16_t kNameServerSilent[] =
    u"域名服务器没有回答。请检查网络连接和 DNS 设置，稍后会自动重试。";
const char16_t kNameServerFailed[] =
    u"域名服务器出错，无法解析这个名称。请检查 DNS 设置，或改用 IP 地址。";
const char16_t kNoAddress[] = u"这个名称没有可用的 IPv4 或 IPv6 地址。请检查名称，或改用 IP 地址。";
const char16_t kNameTooLong[] = u"主机名太长。请检查输入的名称。";
const char16_t kSendRefused[] =
    u"系统拒绝发送：目标可能是广播地址，或被防火墙禁止。请检查地址和防火墙设置。";
const char16_t kNetworkUnreachable[] =
    u"没有通往该网络的路由。请检查网线或无线连接、本机 IP 地址和默认网关。";
const char16_t kHostUnreachable[] =
    u"无法到达该主机。请检查地址是否正确、主机是否开机以及路由设置。";
const char16_t kHostDown[] = u"目标主机已关机或不在网络上。请检查主机是否开机。";
const char16_t kNetworkDown[] = u"网络已断开。请检查网卡和网络连接。";
const char16_t kConnectionBroken[] = u"网络连接被中断。请检查网络连接，稍后会自动重试。";
const char16_t kRefusedByPeer[] = u"对方拒绝了这个报文。请检查目标主机的防火墙设置。";
const char16_t kTimedOut[] = u"网络操作超时。请检查网络连接，稍后会自动重试。";
const char16_t kBadAddress[] =
    u"这个地址不能用作目标。请检查输入的 IP 地址；IPv6 链路本地地址须带接口名，如 fe80::1%eth0。";
const char16_t kTooLong[] = u"报文太长，无法发送。请检查网卡的 MTU 设置。";
const char16_t kBusy[] = u"系统暂时无法发送，稍后会自动重试。";
const char16_t kNoMemory[] = u"系统内存或网络缓冲区不足。请关闭一些程序后再试。";
const char16_t kTooManyFiles[] = u"打开的文件或套接字太多。请关闭一些程序，或重新启动本程序。";
const char16_t kNoRawIcmp[] =
    u"系统不支持这种 ICMP 套接字。请检查系统内核的网络设置（IPv4 或 IPv6）。";
const char16_t kInternal[] =
    u"程序内部的网络操作出错。请重新启动本程序；若仍出现，请报告这个错误。";
// A system error that has no Windows Sockets number keeps the system's own number.
const char16_t kOtherSystemError[] = u"系统报告了网络错误。请检查网络连接和网络设置。";

// A table row pairs an error number with its text, which points at one of the static arrays above.
struct TFailureText {
  int Number;
  const char16_t* Text;
};

// Every error number that the socket stack raises.
constexpr TFailureText kFailureTexts[] = {
    {Id_WSAHOST_NOT_FOUND, kNameNotFound},
    {Id_WSATRY_AGAIN, kNameServerSilent},
    {Id_WSANO_RECOVERY, kNameServerFailed},
    {Id_WSANO_DATA, kNoAddress},
    {Id_WSAENAMETOOLONG, kNameTooLong},
    {Id_WSAEACCES, kSendRefused},
    {Id_WSAENETUNREACH, kNetworkUnreachable},
    {Id_WSAEHOSTUNREACH, kHostUnreachable},
    {Id_WSAEHOSTDOWN, kHostDown},
    {Id_WSAENETDOWN, kNetworkDown},
    {Id_WSAENETRESET, kConnectionBroken},
    {Id_WSAECONNABORTED, kConnectionBroken},
    {Id_WSAECONNRESET, kConnectionBroken},
    {Id_WSAECONNREFUSED, kRefusedByPeer},
    {Id_WSAETIMEDOUT, kTimedOut},
    {Id_WSAEADDRNOTAVAIL, kBadAddress},
    {Id_WSAEMSGSIZE, kTooLong},
    {Id_WSAEWOULDBLOCK, kBusy},
    {Id_WSAEINTR, kBusy},
    {Id_WSAEINPROGRESS, kBusy},
    {Id_WSAEALREADY, kBusy},
    {Id_WSAENOBUFS, kNoMemory},
    {Id_WSAEMFILE, kTooManyFiles},
    {Id_WSAEPROTONOSUPPORT, kNoRawIcmp},
    {Id_WSAESOCKTNOSUPPORT, kNoRawIcmp},
    {Id_WSAEPFNOSUPPORT, kNoRawIcmp},
    {Id_WSAEAFNOSUPPORT, kNoRawIcmp},
    {Id_WSAEPROTOTYPE, kNoRawIcmp},
    {Id_WSAENOPROTOOPT, kNoRawIcmp},
    {Id_WSAEOPNOTSUPP, kNoRawIcmp},
    {Id_WSAEBADF, kInternal},
    {Id_WSAENOTSOCK, kInternal},
    {Id_WSAEFAULT, kInternal},
    {Id_WSAEINVAL, kInternal},
    {Id_WSAEDESTADDRREQ, kInternal},
    {Id_WSAEADDRINUSE, kInternal},
    {Id_WSAEISCONN, kInternal},
    {Id_WSAENOTCONN, kInternal},
    {Id_WSAESHUTDOWN, kInternal},
    {Id_WSAELOOP, kInternal},
};

}  // namespace

// The table is scanned in order and the first matching row wins, so numbers that share a text,
// such as the three connection errors, give the same line. A positive number that no row holds
// gets the general system-error text.
QString FailureExplanation(int AErrorNumber) {
  for (const TFailureText& row : kFailureTexts) {
    if (row.Number == AErrorNumber) return QString::fromUtf16(row.Text);
  }
  return AErrorNumber > 0 ? QString::fromUtf16(kOtherSystemError) : QString();
}

bool IsLost(std::int32_t ABytesReceived, std::uint8_t ATimeToLive) {
  // Either zero is enough: 32 bytes with TTL 0 counts as lost just as 0 bytes with TTL 64 does.
  return ABytesReceived == 0 || ATimeToLive == 0;
}

bool IsLost(const TReplyFields& AReply) {
  // The reply overload reads the two fields and defers to the overload above, so both forms keep
  // one rule.
  return IsLost(AReply.BytesReceived, AReply.TimeToLive);
}

QString LostCountText(std::int32_t ALostCount) {
  return QStringLiteral("掉包数: ") + QString::number(ALostCount);
}

QString FailureLine(const QString& AMessage) {
  QString line = AMessage;
  // Only the CR LF pair is replaced: "Timed out.\r\nRetry" becomes "Timed out. Retry", while a
  // lone \n or \r stays in the line.
  line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  return line;
}

QString GrantRightLine() {
  // Either the capability for the raw socket (kept by the program file), or the echo socket opened
  // to the user's group (kept until the next boot; no restart needed).
  const QString group = QString::number(getgid());
  // The two-argument arg fills %1 with the program's path and both %2 with the group number, so
  // for group 1000 the range reads "1000 1000" and opens the echo socket to that one group only.
  return QStringLiteral(
             "没有发送 ICMP 报文的权限。请在终端执行：sudo setcap cap_net_raw+ep %1 "
             "，然后重新启动本程序；或者执行：sudo sysctl -w net.ipv4.ping_group_range=\"%2 %2\" "
             "，向本用户组开放 ICMP 回显套接字，然后再次点击 Ping。")
      .arg(QCoreApplication::applicationFilePath(), group);
}
