// The socket helper: the one part of the program that keeps the right to open raw sockets.
//
// Where the program holds CAP_NET_RAW, start-up forks a small helper before anything can load
// code into the process (no Qt, no plugins), and the process itself then gives the right up
// (IdPrivileges.h). From then on the stack asks the helper for every raw socket: the helper opens
// a raw ICMP socket and hands the descriptor over their socket pair. It does nothing else.
//
// The protocol, over an AF_UNIX SOCK_SEQPACKET pair (one message each way per request):
//
//   request  (8 bytes)  magic "PTSH" | family (AF_INET, AF_INET6) | protocol | 0 0
//   answer   (8 bytes)  magic "PTSH" | errno of the refusal, 0 with the socket attached
//                       (SCM_RIGHTS, one descriptor)
//
// The helper grants exactly two requests: AF_INET with protocol 1 (ICMP) and AF_INET6 with
// protocol 58 (ICMPv6). Everything else, a message of any other length, a wrong magic, or
// anything attached to a request, is refused with EPERM. The other side is trusted with nothing:
// a message it cannot take is dropped, a flood of requests is served one at a time without ever
// blocking on the other side, and the helper ends when the other side's end is closed.
#pragma once

#include <sys/types.h>
#include <array>
#include <cstdint>

inline constexpr std::array<std::uint8_t, 4> SocketHelperMagic = {'P', 'T', 'S', 'H'};

struct TIdSocketRequest {
  std::array<std::uint8_t, 4> Magic = SocketHelperMagic;
  std::uint8_t Family = 0;
  std::uint8_t Protocol = 0;
  std::uint8_t Reserved[2] = {0, 0};
};
static_assert(sizeof(TIdSocketRequest) == 8);

struct TIdSocketAnswer {
  std::array<std::uint8_t, 4> Magic = SocketHelperMagic;
  std::int32_t Error = 0;
};
static_assert(sizeof(TIdSocketAnswer) == 8);

// The helper's side: serves requests on AChannel until the other end is closed. Runs in the
// helper process and returns only when it should end.
void ServeSocketRequests(int AChannel);

// Forks the helper. In the child: every descriptor but its end of the pair is closed, every
// capability but CAP_NET_RAW is given up, no_new_privs is set, and it serves requests until this
// process's end is closed (or this process dies), then exits. Returns this process's end of the
// pair (close-on-exec) and the child's id in VHelper. Call it while the process has one thread.
// Raises EIdException when the pair or the child cannot be made.
int StartSocketHelper(pid_t& VHelper);

// Receives one answer from the helper's channel without waiting: recvmsg's result, the answer, and
// the socket that came with it in VSocket (-1: none; close-on-exec).
ssize_t ReceiveSocketAnswer(int AChannel, TIdSocketAnswer& VAnswer, int& VSocket);

// The stack's side. From UseSocketHelper on, the stack asks the helper on AChannel for every raw
// socket (-1: opens them itself again). The channel stays this process's; it is not closed here.
void UseSocketHelper(int AChannel);
bool SocketHelperInUse();
// Asks the helper for a raw socket of AFamily and AProtocol. Returns the descriptor
// (close-on-exec), or -1 with errno set: the helper's refusal (EPERM, EACCES, ...), or EACCES when
// the helper cannot be reached or gives no answer within a second.
int RequestRawSocket(int AFamily, int AProtocol);
