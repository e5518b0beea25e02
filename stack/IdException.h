// The exception family of the network components. Every failure of the engine leaves it as one of
// these; a timeout is an outcome, never an exception.
//
//   EIdException
//   ├── EIdSilentException ── EIdConnClosedGracefully, EIdLookupAbandoned
//   ├── EIdSocketError ── EIdNotASocket, EIdSocketRefused, EIdSendRefused
//   ├── EIdSocketHandleError ── EIdPackageSizeTooBig, EIdNotAllBytesSent
//   ├── EIdStackError ── EIdStackInitializationFailed
//   ├── EIdIcmpException
//   └── EIdBufferTooShort
#pragma once

#include <cstdint>
#include <exception>
#include <string>

class EIdException : public std::exception {
 public:
  explicit EIdException(std::string AMessage) : FMessage(std::move(AMessage)) {}
  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  std::string FMessage;
};

// Ends an operation without being an error worth reporting.
class EIdSilentException : public EIdException {
  using EIdException::EIdException;
};

// The socket is not open.
class EIdConnClosedGracefully : public EIdSilentException {
 public:
  EIdConnClosedGracefully();
};

// A name lookup given up because its caller asked to stop.
class EIdLookupAbandoned : public EIdSilentException {
 public:
  EIdLookupAbandoned();
};

// A socket-level failure. LastError is the Windows Sockets error number (10013, 11001, ...) that
// the stack maps the system's error onto; the message is "Socket Error # <number>\r\n<text>".
class EIdSocketError : public EIdException {
 public:
  EIdSocketError(int ALastError, std::string AMessage)
      : EIdException(std::move(AMessage)), FLastError(ALastError) {}
  int LastError() const noexcept { return FLastError; }

 private:
  int FLastError;
};

class EIdNotASocket : public EIdSocketError {
  using EIdSocketError::EIdSocketError;
};

// 10013: the system refused to open the socket (no right to a raw socket, and no echo socket for
// this user). Nothing can be sent until the right is granted.
class EIdSocketRefused : public EIdSocketError {
  using EIdSocketError::EIdSocketError;
};

// 10013: the system refused one datagram on an open socket (a firewall rule, a broadcast address).
// The next one may well go.
class EIdSendRefused : public EIdSocketError {
  using EIdSocketError::EIdSocketError;
};

class EIdSocketHandleError : public EIdException {
  using EIdException::EIdException;
};

// The datagram is too large to be sent.
class EIdPackageSizeTooBig : public EIdSocketHandleError {
 public:
  EIdPackageSizeTooBig();
};

// The system took fewer bytes than the datagram holds.
class EIdNotAllBytesSent : public EIdSocketHandleError {
 public:
  EIdNotAllBytesSent();
};

class EIdStackError : public EIdException {
  using EIdException::EIdException;
};

class EIdStackInitializationFailed : public EIdStackError {
  using EIdStackError::EIdStackError;
};

// A received ICMP datagram that cannot be decoded.
class EIdIcmpException : public EIdException {
  using EIdException::EIdException;
};

// A packet record or a checksum would have to touch bytes beyond the end of a buffer.
class EIdBufferTooShort : public EIdException {
 public:
  EIdBufferTooShort(std::uint64_t ANeeded, std::uint64_t AIndex, std::uint64_t AAvailable);
};
