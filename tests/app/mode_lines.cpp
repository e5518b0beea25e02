// Pings each host given once, with the engine set up as the window sets it up, and prints the lines
// that the window writes for each outcome: the reply line and its explanation, or the failure
// line (and the help line under a refused socket). Last comes "socket: raw" or "socket: echo",
// the kind of socket the pings went over ("socket: none" when no ping got a socket), for the
// caller to check which way it ran.
//
//   mode_lines HOST...
#include <QCoreApplication>
#include <cstdio>

#include "IdException.h"
#include "IdIcmpClient.h"
#include "IdStack.h"
#include "ReplyReport.h"

namespace {

void Print(const QString& ALine) {
  std::printf("%s\n", ALine.toUtf8().constData());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  TIdIcmpClient client;
  client.SetProtocol(1);
  client.SetProtocolIPv6(58);
  client.SetIPVersion(Id_IPv4);
  client.SetPacketSize(32);
  client.SetReceiveTimeout(1000);
  int replies = 0;
  client.SetOnReply([&replies](TComponent&, const TReplyStatus& AReply) {
    ++replies;
    const TReplyFields fields = TReplyFields::From(AReply);
    Print(ReplyLine(fields));
    const QString explanation = ReplyExplanation(fields.ReplyStatusType);
    if (!explanation.isEmpty()) Print(explanation);
  });
  for (int i = 1; i < argc; ++i) {
    client.SetHost(argv[i]);
    try {
      client.Ping();
    } catch (const EIdSocketError& e) {
      Print(FailureLine(QString::fromStdString(e.Message())));
      if (e.LastError() == Id_WSAEACCES && !client.BindingOpen()) Print(GrantRightLine());
    } catch (const EIdException& e) {
      Print(FailureLine(QString::fromStdString(e.Message())));
    }
  }
  std::fflush(stdout);
  std::fprintf(stderr, "socket: %s\n", client.RawRefused() ? "echo" : replies > 0 ? "raw" : "none");
  return 0;
}
