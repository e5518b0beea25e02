#include "IdStack.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "IdException.h"
#include "IdResourceStrings.h"
#include "IdSocketAddress.h"
#include "IdSocketHelper.h"

TIdStack* GStack = nullptr;

namespace {

std::mutex gUsageLock;
int gUsageCount = 0;

struct TErrnoMapping {
  int errnoValue;
  int wsError;
};

// errno values and the Windows Sockets numbers they are reported as.
constexpr TErrnoMapping kErrnoMap[] = {
    {EINTR, Id_WSAEINTR},
    {EBADF, Id_WSAENOTSOCK},
    {EPERM, Id_WSAEACCES},
    {EACCES, Id_WSAEACCES},
    {EFAULT, Id_WSAEFAULT},
    {EINVAL, Id_WSAEINVAL},
    {EMFILE, Id_WSAEMFILE},
    {ENFILE, Id_WSAEMFILE},
    {EWOULDBLOCK, Id_WSAEWOULDBLOCK},
    {EINPROGRESS, Id_WSAEINPROGRESS},
    {EALREADY, Id_WSAEALREADY},
    {ENOTSOCK, Id_WSAENOTSOCK},
    {EDESTADDRREQ, Id_WSAEDESTADDRREQ},
    {EMSGSIZE, Id_WSAEMSGSIZE},
    {EPROTOTYPE, Id_WSAEPROTOTYPE},
    {ENOPROTOOPT, Id_WSAENOPROTOOPT},
    {EPROTONOSUPPORT, Id_WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, Id_WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, Id_WSAEOPNOTSUPP},
    {EPFNOSUPPORT, Id_WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, Id_WSAEAFNOSUPPORT},
    {EADDRINUSE, Id_WSAEADDRINUSE},
    {EADDRNOTAVAIL, Id_WSAEADDRNOTAVAIL},
    {ENETDOWN, Id_WSAENETDOWN},
    {ENETUNREACH, Id_WSAENETUNREACH},
    {ENETRESET, Id_WSAENETRESET},
    {ECONNABORTED, Id_WSAECONNABORTED},
    {ECONNRESET, Id_WSAECONNRESET},
    {ENOBUFS, Id_WSAENOBUFS},
    {ENOMEM, Id_WSAENOBUFS},
    {EISCONN, Id_WSAEISCONN},
    {ENOTCONN, Id_WSAENOTCONN},
    {ESHUTDOWN, Id_WSAESHUTDOWN},
    {ETIMEDOUT, Id_WSAETIMEDOUT},
    {ECONNREFUSED, Id_WSAECONNREFUSED},
    {ELOOP, Id_WSAELOOP},
    {ENAMETOOLONG, Id_WSAENAMETOOLONG},
    {EHOSTDOWN, Id_WSAEHOSTDOWN},
    {EHOSTUNREACH, Id_WSAEHOSTUNREACH},
};

struct TErrorText {
  int wsError;
  std::string_view text;
};

constexpr TErrorText kErrorTexts[] = {
    {Id_WSAEINTR, "Interrupted system call."},
    {Id_WSAEBADF, "Bad file number."},
    {Id_WSAEACCES, "Access denied."},
    {Id_WSAEFAULT, "Bad address."},
    {Id_WSAEINVAL, "Invalid argument."},
    {Id_WSAEMFILE, "Too many open files."},
    {Id_WSAEWOULDBLOCK, "Operation would block."},
    {Id_WSAEINPROGRESS, "Operation now in progress."},
    {Id_WSAEALREADY, "Operation already in progress."},
    {Id_WSAENOTSOCK, "Socket operation on non-socket."},
    {Id_WSAEDESTADDRREQ, "Destination address required."},
    {Id_WSAEMSGSIZE, "Message too long."},
    {Id_WSAEPROTOTYPE, "Protocol wrong type for socket."},
    {Id_WSAENOPROTOOPT, "Bad protocol option."},
    {Id_WSAEPROTONOSUPPORT, "Protocol not supported."},
    {Id_WSAESOCKTNOSUPPORT, "Socket type not supported."},
    {Id_WSAEOPNOTSUPP, "Operation not supported on socket."},
    {Id_WSAEPFNOSUPPORT, "Protocol family not supported."},
    {Id_WSAEAFNOSUPPORT, "Address family not supported by protocol family."},
    {Id_WSAEADDRINUSE, "Address already in use."},
    {Id_WSAEADDRNOTAVAIL, "Cannot assign requested address."},
    {Id_WSAENETDOWN, "Network is down."},
    {Id_WSAENETUNREACH, "Network is unreachable."},
    {Id_WSAENETRESET, "Net dropped connection or reset."},
    {Id_WSAECONNABORTED, "Software caused connection abort."},
    {Id_WSAECONNRESET, "Connection reset by peer."},
    {Id_WSAENOBUFS, "No buffer space available."},
    {Id_WSAEISCONN, "Socket is already connected."},
    {Id_WSAENOTCONN, "Socket is not connected."},
    {Id_WSAESHUTDOWN, "Cannot send or receive after socket is closed."},
    {Id_WSAETIMEDOUT, "Connection timed out."},
    {Id_WSAECONNREFUSED, "Connection refused."},
    {Id_WSAELOOP, "Too many levels of symbolic links."},
    {Id_WSAENAMETOOLONG, "File name too long."},
    {Id_WSAEHOSTDOWN, "Host is down."},
    {Id_WSAEHOSTUNREACH, "No route to host."},
    {Id_WSAHOST_NOT_FOUND, "Host not found."},
    {Id_WSATRY_AGAIN, "Name server did not answer; try again later."},
    {Id_WSANO_RECOVERY, "Non-recoverable name server error."},
    {Id_WSANO_DATA, "Name has no address of the requested kind."},
};

// Blanks around a part of a dotted address are allowed.
std::string_view TrimBlanks(std::string_view AText) {
  while (!AText.empty() && AText.front() == ' ')
    AText.remove_prefix(1);
  while (!AText.empty() && AText.back() == ' ')
    AText.remove_suffix(1);
  return AText;
}

}  // namespace

TIdStack::TIdStack() : FTimeStamps(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
  const int on = 1;
  if (FTimeStamps >= 0) setsockopt(FTimeStamps, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

TIdStack::~TIdStack() {
  if (FTimeStamps >= 0) close(FTimeStamps);
}

void TIdStack::IncUsage() {
  std::lock_guard lock(gUsageLock);
  if (gUsageCount == 0) GStack = new TIdStack();  // may throw: count only what exists
  ++gUsageCount;
}

void TIdStack::DecUsage() {
  std::lock_guard lock(gUsageLock);
  if (gUsageCount == 0) return;
  if (--gUsageCount == 0) {
    std::unique_ptr<TIdStack> last(GStack);
    GStack = nullptr;
  }
}

std::uint16_t TIdStack::CalcCheckSum(std::span<const std::uint8_t> AData) {
  // A 64-bit accumulator cannot overflow for any buffer that fits in memory; for every datagram
  // (at most 65535 bytes) it gives the same sum as a 32-bit one.
  std::uint64_t sum = 0;
  const std::size_t n = AData.size();
  std::size_t i = 0;
  for (; i + 1 < n; i += 2)
    sum += AData[i] | (static_cast<std::uint32_t>(AData[i + 1]) << 8);
  if (i < n) sum += AData[i];
  while (sum >> 16)
    sum = (sum >> 16) + (sum & 0xFFFF);
  return static_cast<std::uint16_t>(~sum);
}

void TIdStack::WriteChecksum(TIdStackSocketHandle /*ASocket*/, TIdBytes& VBuffer,
                             std::uint32_t AOffset, const std::string& /*AIP*/,
                             std::uint16_t /*APort*/, TIdIPVersion AIPVersion) {
  // Nothing to complete in a buffer too short to hold the field (an empty one is sent as nothing).
  if (AIPVersion != Id_IPv4 || std::uint64_t{AOffset} + 2 > VBuffer.size()) return;
  VBuffer[AOffset] = 0;
  VBuffer[AOffset + 1] = 0;
  const std::uint16_t sum = CalcCheckSum(VBuffer);
  VBuffer[AOffset] = static_cast<std::uint8_t>(sum);
  VBuffer[AOffset + 1] = static_cast<std::uint8_t>(sum >> 8);
}

bool TIdStack::ParseIPv4(std::string_view AText, std::array<std::uint8_t, 4>& VBytes) {
  std::array<std::uint8_t, 4> bytes{};
  for (std::size_t part = 0; part < 4; ++part) {
    const std::size_t dot = AText.find('.');
    if ((part < 3) == (dot == std::string_view::npos)) return false;  // exactly four parts
    const std::string_view digits = TrimBlanks(AText.substr(0, dot));
    if (digits.empty() || digits.size() > 10) return false;
    unsigned value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
      if (value > 255) return false;
    }
    bytes[part] = static_cast<std::uint8_t>(value);
    if (dot != std::string_view::npos) AText.remove_prefix(dot + 1);
  }
  VBytes = bytes;
  return true;
}

bool TIdStack::IsIP(std::string_view AText) {
  std::array<std::uint8_t, 4> unused;
  return ParseIPv4(AText, unused);
}

namespace {

// One name lookup's outcome: the resolver's result, errno for EAI_SYSTEM, and the first address of
// each family in the resolver's order.
struct TLookupResult {
  int Result = 0;
  int Errno = 0;
  TIdSocketAddress IPv4;
  TIdSocketAddress IPv6;
};

// Looks AHost up on the calling thread, for addresses of both families.
TLookupResult LookUpHere(const std::string& AHost) noexcept {
  TLookupResult outcome;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_IDN;  // international names go out in their IDNA ASCII form
  addrinfo* found = nullptr;
  outcome.Result = getaddrinfo(AHost.c_str(), nullptr, &hints, &found);
  outcome.Errno = errno;
  if (outcome.Result != 0) return outcome;
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    TIdSocketAddress& first = a->ai_family == AF_INET ? outcome.IPv4 : outcome.IPv6;
    if (first.Empty()) first = TIdSocketAddress::FromSockaddr(a->ai_addr, a->ai_addrlen);
  }
  if (outcome.IPv4.Empty() && outcome.IPv6.Empty()) outcome.Result = EAI_NODATA;
  return outcome;
}

// A lookup on a thread of its own, shared by that thread and whoever waits for it. A waiter that
// gives up leaves it to the thread, which finishes the lookup alone; the thread touches nothing but
// this record and the table of lookups in flight.
struct TLookup {
  std::mutex Lock;
  std::condition_variable_any Done;
  bool Finished = false;
  TLookupResult Outcome;
};

// The lookups in flight by name: a lookup of a name already being looked up waits for that one,
// so a name server that never answers holds at most one thread per name, however often the
// lookups before were given up. Never destroyed: a thread left behind may still use it while the
// process ends.
struct TInFlight {
  std::mutex Lock;
  std::map<std::string, std::shared_ptr<TLookup>> ByName;
};
TInFlight& InFlight() {
  static TInFlight* const inFlight = new TInFlight;
  return *inFlight;
}

// Starts the lookup of AHost on a thread of its own, or joins the one in flight. Null when no
// thread can be made.
std::shared_ptr<TLookup> LookUpAside(const std::string& AHost) {
  TInFlight& inFlight = InFlight();
  std::lock_guard guard(inFlight.Lock);
  std::shared_ptr<TLookup>& entry = inFlight.ByName[AHost];
  if (entry) return entry;
  auto lookup = std::make_shared<TLookup>();
  try {
    std::thread([lookup, host = AHost, &inFlight] {
      TLookupResult outcome = LookUpHere(host);
      {
        std::lock_guard guard(inFlight.Lock);
        inFlight.ByName.erase(host);
      }
      std::lock_guard lock(lookup->Lock);
      lookup->Outcome = std::move(outcome);
      lookup->Finished = true;
      lookup->Done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    inFlight.ByName.erase(AHost);
    return nullptr;
  }
  entry = lookup;
  return lookup;
}

// Looks AHost up aside and waits for the outcome or for a stop request.
TLookupResult LookUpUntilStopped(const std::string& AHost, std::stop_token AStop) {
  const std::shared_ptr<TLookup> lookup = LookUpAside(AHost);
  if (!lookup) return LookUpHere(AHost);  // no thread to be had: look up here, as without a stop
  std::unique_lock lock(lookup->Lock);
  if (!lookup->Done.wait(lock, AStop, [&] { return lookup->Finished; })) throw EIdLookupAbandoned();
  return lookup->Outcome;  // a copy: others may wait for the same lookup
}

}  // namespace

namespace {

bool IsLocalhost(const std::string& AHost) {
  return AHost.size() == 9 && strncasecmp(AHost.c_str(), "LOCALHOST", 9) == 0;
}

TLookupResult LookUp(const std::string& AHost, std::stop_token AStop) {
  if (AStop.stop_requested()) throw EIdLookupAbandoned();
  TLookupResult outcome =
      AStop.stop_possible() ? LookUpUntilStopped(AHost, AStop) : LookUpHere(AHost);
  if (outcome.Result != 0) {
    TIdStack::RaiseSocketError(TIdStack::WSErrorFromResolver(outcome.Result, outcome.Errno));
  }
  return outcome;
}

[[noreturn]] void RaiseNoSuchAddress(std::string_view AText) {
  throw EIdSocketError(
      Id_WSAEADDRNOTAVAIL,
      "Socket Error # " + std::to_string(Id_WSAEADDRNOTAVAIL) + "\r\n" + std::string(AText));
}

}  // namespace

std::string TIdStack::ResolveHost(const std::string& AHost, TIdIPVersion AIPVersion,
                                  std::stop_token AStop) {
  if (AIPVersion != Id_IPv4) RaiseSocketError(Id_WSAEAFNOSUPPORT);
  if (IsLocalhost(AHost)) return "127.0.0.1";
  if (IsIP(AHost)) return AHost;
  const TLookupResult outcome = LookUp(AHost, AStop);
  if (outcome.IPv4.Empty()) RaiseSocketError(Id_WSANO_DATA);  // a name with IPv6 addresses only
  return outcome.IPv4.Text();
}

bool TIdStack::ParseIPv6Literal(std::string_view AText, TIdSocketAddress& VAddress) {
  if (AText.empty() || (AText.find(':') == std::string_view::npos && AText.front() != '[')) {
    return false;
  }
  std::string_view text = AText;
  if (text.front() == '[') {
    if (text.size() < 2 || text.back() != ']') RaiseSocketError(Id_WSAHOST_NOT_FOUND);
    text = text.substr(1, text.size() - 2);
  }
  std::string_view zone;
  if (const std::size_t percent = text.find('%'); percent != std::string_view::npos) {
    zone = text.substr(percent + 1);
    text = text.substr(0, percent);
    if (zone.empty()) RaiseSocketError(Id_WSAHOST_NOT_FOUND);
  }
  in6_addr address{};
  if (text.find_first_of("[]") != std::string_view::npos ||
      inet_pton(AF_INET6, std::string(text).c_str(), &address) != 1) {
    RaiseSocketError(Id_WSAHOST_NOT_FOUND);  // a name has no ':' in it: nothing to look up
  }
  if (IN6_IS_ADDR_V4MAPPED(&address)) {  // an IPv4 address in IPv6's clothes: pinged over IPv4
    std::array<std::uint8_t, 4> v4;
    std::memcpy(v4.data(), &address.s6_addr[12], 4);
    VAddress = TIdSocketAddress::IPv4(v4);
    return true;
  }
  if (IN6_IS_ADDR_UNSPECIFIED(&address)) RaiseNoSuchAddress(RSHostUnspecified);
  std::uint32_t index = 0;
  if (!zone.empty()) {
    const std::string name(zone);
    index = if_nametoindex(name.c_str());
    char known[IF_NAMESIZE];
    if (index == 0 && name.find_first_not_of("0123456789") == std::string::npos &&
        name.size() < 10 && if_indextoname(static_cast<unsigned>(std::stoul(name)), known)) {
      index = static_cast<std::uint32_t>(std::stoul(name));
    }
    if (index == 0) {
      char text[96];
      std::snprintf(text, sizeof text, RSHostNoSuchZone.data(), name.substr(0, 32).c_str());
      RaiseNoSuchAddress(text);
    }
  } else if (IN6_IS_ADDR_LINKLOCAL(&address)) {
    RaiseNoSuchAddress(RSHostNeedsZone);
  }
  VAddress = TIdSocketAddress::IPv6(address, index);
  return true;
}

TIdSocketAddress TIdStack::ResolveAddress(const std::string& AHost, std::stop_token AStop) {
  std::array<std::uint8_t, 4> v4;
  if (IsLocalhost(AHost)) return TIdSocketAddress::IPv4({127, 0, 0, 1});
  if (ParseIPv4(AHost, v4)) return TIdSocketAddress::IPv4(v4);
  if (TIdSocketAddress literal; ParseIPv6Literal(AHost, literal)) return literal;
  const TLookupResult outcome = LookUp(AHost, AStop);
  // IPv4 first, so that every name with an IPv4 address pings as it always has.
  return outcome.IPv4.Empty() ? outcome.IPv6 : outcome.IPv4;
}

TIdStackSocketHandle TIdStack::NewSocketHandle(int ASocketType, int AProtocol,
                                               TIdIPVersion AIPVersion) {
  const int family = AIPVersion == Id_IPv4 ? AF_INET : AF_INET6;
  const int handle = ASocketType == SOCK_RAW && SocketHelperInUse()
                         ? RequestRawSocket(family, AProtocol)
                         : socket(family, ASocketType | SOCK_CLOEXEC, AProtocol);
  if (handle >= 0) return handle;
  const int error = WSErrorFromErrno(errno);
  if (error == Id_WSAEACCES) RaiseSocketErrorAs<EIdSocketRefused>(error);
  RaiseSocketError(error);
}

int TIdStack::WSErrorFromErrno(int AErrno) {
  for (const TErrnoMapping& m : kErrnoMap) {
    if (m.errnoValue == AErrno) return m.wsError;
  }
  return AErrno;
}

int TIdStack::WSErrorFromResolver(int AResolverError, int AErrno) {
  switch (AResolverError) {
    case EAI_NONAME:
    case EAI_IDN_ENCODE:
      return Id_WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
      return Id_WSATRY_AGAIN;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
      return Id_WSANO_DATA;
    case EAI_FAMILY:
      return Id_WSAEAFNOSUPPORT;
    case EAI_SOCKTYPE:
      return Id_WSAESOCKTNOSUPPORT;
    case EAI_BADFLAGS:
    case EAI_OVERFLOW:
      return Id_WSAEINVAL;
    case EAI_MEMORY:
      return Id_WSAENOBUFS;
    case EAI_SYSTEM:
      return WSErrorFromErrno(AErrno);
    default:
      return Id_WSANO_RECOVERY;
  }
}

std::string TIdStack::WSTranslateSocketErrorMsg(int AErr) {
  for (const TErrorText& t : kErrorTexts) {
    if (t.wsError == AErr) return std::string(t.text);
  }
  // A system error without a Windows Sockets number keeps the system's own text.
  const char* text = AErr > 0 && AErr < 10000 ? strerrordesc_np(AErr) : nullptr;
  return text != nullptr ? std::string(text) : std::string("Unknown error.");
}

std::string TIdStack::SocketErrorMessage(int AErr) {
  const std::string text = WSTranslateSocketErrorMsg(AErr);
  char message[256];
  std::snprintf(message, sizeof message, RSStackError.data(), AErr, text.c_str());
  return message;
}

void TIdStack::RaiseSocketError(int AErr) {
  if (AErr == Id_WSAENOTSOCK) RaiseSocketErrorAs<EIdNotASocket>(AErr);
  RaiseSocketErrorAs<EIdSocketError>(AErr);
}

void TIdStack::RaiseLastSocketError() {
  RaiseSocketError(WSErrorFromErrno(errno));
}
