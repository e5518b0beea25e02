// The socket stack: the one global object through which the network components reach the system's
// IPv4 stack. It lives while at least one network component (TIdComponent) holds a usage of it.
//
// Errors keep the Windows Sockets numbering that the engine's messages are known by (10013 "Access
// denied.", 11001 "Host not found.", ...): the system's errno values and resolver codes are mapped
// onto those numbers in one table, and every failure is raised as "Socket Error # <n>\r\n<text>".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "IdGlobal.h"
#include "IdSocketAddress.h"

// Windows Sockets error numbers that the stack raises.
enum : int {
  Id_WSAEINTR = 10004,
  Id_WSAEBADF = 10009,
  Id_WSAEACCES = 10013,
  Id_WSAEFAULT = 10014,
  Id_WSAEINVAL = 10022,
  Id_WSAEMFILE = 10024,
  Id_WSAEWOULDBLOCK = 10035,
  Id_WSAEINPROGRESS = 10036,
  Id_WSAEALREADY = 10037,
  Id_WSAENOTSOCK = 10038,
  Id_WSAEDESTADDRREQ = 10039,
  Id_WSAEMSGSIZE = 10040,
  Id_WSAEPROTOTYPE = 10041,
  Id_WSAENOPROTOOPT = 10042,
  Id_WSAEPROTONOSUPPORT = 10043,
  Id_WSAESOCKTNOSUPPORT = 10044,
  Id_WSAEOPNOTSUPP = 10045,
  Id_WSAEPFNOSUPPORT = 10046,
  Id_WSAEAFNOSUPPORT = 10047,
  Id_WSAEADDRINUSE = 10048,
  Id_WSAEADDRNOTAVAIL = 10049,
  Id_WSAENETDOWN = 10050,
  Id_WSAENETUNREACH = 10051,
  Id_WSAENETRESET = 10052,
  Id_WSAECONNABORTED = 10053,
  Id_WSAECONNRESET = 10054,
  Id_WSAENOBUFS = 10055,
  Id_WSAEISCONN = 10056,
  Id_WSAENOTCONN = 10057,
  Id_WSAESHUTDOWN = 10058,
  Id_WSAETIMEDOUT = 10060,
  Id_WSAECONNREFUSED = 10061,
  Id_WSAELOOP = 10062,
  Id_WSAENAMETOOLONG = 10063,
  Id_WSAEHOSTDOWN = 10064,
  Id_WSAEHOSTUNREACH = 10065,
  Id_WSAHOST_NOT_FOUND = 11001,
  Id_WSATRY_AGAIN = 11002,
  Id_WSANO_RECOVERY = 11003,
  Id_WSANO_DATA = 11004,
};

class TIdStack {
 public:
  // Usage count of the global stack object GStack: the first usage creates it, the last frees it.
  // Thread-safe.
  static void IncUsage();
  static void DecUsage();

  // The Internet checksum (RFC 1071) over all of AData. Bytes are summed as 16-bit words read low
  // byte first, an odd last byte counting as the low byte of a word whose high byte is 0; the
  // result is the ones' complement of the folded sum. Stored low byte first, it is byte for byte
  // the RFC checksum. Data that carries its correct checksum sums to 0.
  static std::uint16_t CalcCheckSum(std::span<const std::uint8_t> AData);

  // Completes an outgoing ICMP message with its checksum. For IPv4 the two bytes at AOffset are
  // cleared, the checksum is taken over the whole buffer and stored there low byte first, so a
  // buffer sent twice carries the right checksum both times; a buffer too short for the field is
  // left alone. For IPv6 nothing is written: the kernel computes ICMPv6 checksums on raw sockets
  // itself. The socket, address and port play no part. Never raises.
  void WriteChecksum(TIdStackSocketHandle ASocket, TIdBytes& VBuffer, std::uint32_t AOffset,
                     const std::string& AIP, std::uint16_t APort, TIdIPVersion AIPVersion);

  // A host as a dotted IPv4 address: "LOCALHOST" in any letter case is 127.0.0.1; a text that IsIP
  // accepts is returned unchanged; anything else is looked up (IPv4, first address; international
  // names in their IDNA form). Raises EIdSocketError with the resolver's error (11001 "Host not
  // found." for a name that does not exist). Only IPv4 is supported.
  //
  // A lookup that AStop can stop runs on a thread of its own (one per lookup; a lookup of a name
  // that is still being looked up waits for that one): a stop request gives it up at once with
  // EIdLookupAbandoned, whatever the name server does, and the thread finishes alone. Without a
  // stop source the lookup runs on the calling thread. Addresses never wait.
  std::string ResolveHost(const std::string& AHost, TIdIPVersion AIPVersion = Id_IPv4,
                          std::stop_token AStop = {});
  // A host as the address a ping goes to. "LOCALHOST" in any letter case is 127.0.0.1; a text that
  // IsIP accepts is that IPv4 address; an IPv6 literal (also in brackets, also with a zone:
  // "fe80::1%eth0") is that IPv6 address, an IPv4-mapped one (::ffff:a.b.c.d) the IPv4 address it
  // maps; anything else is looked up as ResolveHost does, for both families: the first IPv4
  // address, or the first IPv6 address of a name that has no IPv4 one. Raises EIdSocketError:
  // 11001 for a text with ':' that is no IPv6 address (names have none) and for unknown names,
  // 11004 for a name without addresses, 10049 for the unspecified address ::, a link-local address
  // without its zone and a zone that names no interface (with a text that says which);
  // EIdLookupAbandoned as ResolveHost.
  TIdSocketAddress ResolveAddress(const std::string& AHost, std::stop_token AStop = {});
  // Whether AText is meant as an IPv6 literal (it has a ':' or starts with '['); if so VAddress is
  // the address, or the text's fault is raised as ResolveAddress says.
  static bool ParseIPv6Literal(std::string_view AText, TIdSocketAddress& VAddress);
  // Four parts separated by ".", each a decimal integer from 0 to 255 with optional blanks around
  // it. Leading zeros are decimal ("010" is 10).
  static bool IsIP(std::string_view AText);
  // The four bytes of an address that IsIP accepts, in wire order; false for any other text.
  static bool ParseIPv4(std::string_view AText, std::array<std::uint8_t, 4>& VBytes);

  // Opens a socket of the given type and protocol (not inheritable by child processes). A raw
  // socket comes from the socket helper where the process has one (IdSocketHelper.h). A refusal
  // raises EIdSocketRefused (10013), other failures EIdSocketError.
  TIdStackSocketHandle NewSocketHandle(int ASocketType, int AProtocol, TIdIPVersion AIPVersion);

  // The Windows Sockets number for a system errno value (values without one keep their number).
  static int WSErrorFromErrno(int AErrno);
  // The Windows Sockets number for a getaddrinfo result (AErrno is read for EAI_SYSTEM).
  static int WSErrorFromResolver(int AResolverError, int AErrno);
  // The text of an error number.
  static std::string WSTranslateSocketErrorMsg(int AErr);
  // Raises EIdSocketError (EIdNotASocket for 10038) for a Windows Sockets number.
  [[noreturn]] static void RaiseSocketError(int AErr);
  // Raises the socket error E for a Windows Sockets number (EIdSocketRefused, EIdSendRefused).
  template <class E>
  [[noreturn]] static void RaiseSocketErrorAs(int AErr) {
    throw E(AErr, SocketErrorMessage(AErr));
  }
  // "Socket Error # <n>\r\n<text>"
  static std::string SocketErrorMessage(int AErr);
  // Raises the error that errno holds.
  [[noreturn]] static void RaiseLastSocketError();

 private:
  TIdStack();
  ~TIdStack();
  TIdStack(const TIdStack&) = delete;
  TIdStack& operator=(const TIdStack&) = delete;
  friend struct std::default_delete<TIdStack>;

  // The system switches receive time stamps on for everybody when the first socket asks for them,
  // and does so a moment later: a datagram that comes in before then is stamped when it is picked
  // up. A ping opens its socket just before it sends, so the stack keeps one idle socket that asks
  // for them while it lives, and every ping's socket has them from its first datagram.
  int FTimeStamps = -1;
};

// The global stack object; valid while a network component exists.
extern TIdStack* GStack;
