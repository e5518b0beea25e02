// Basic types shared by every layer of the engine.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// A growable array of bytes; positions count from 0. Echo requests and received datagrams live in
// one, and packet records read and write it at an index that the caller holds.
using TIdBytes = std::vector<std::uint8_t>;

// Multi-byte values in byte buffers are stored low byte first (the host order of our
// little-endian hosts), written out byte by byte so that the layout never depends on the build.
inline std::uint16_t GetWordLE(const std::uint8_t* AAt) {
  return static_cast<std::uint16_t>(AAt[0] | AAt[1] << 8);
}
inline std::uint32_t GetLongWordLE(const std::uint8_t* AAt) {
  return GetWordLE(AAt) | static_cast<std::uint32_t>(GetWordLE(AAt + 2)) << 16;
}
inline void SetWordLE(std::uint8_t* AAt, std::uint16_t AValue) {
  AAt[0] = static_cast<std::uint8_t>(AValue);
  AAt[1] = static_cast<std::uint8_t>(AValue >> 8);
}
inline void SetLongWordLE(std::uint8_t* AAt, std::uint32_t AValue) {
  SetWordLE(AAt, static_cast<std::uint16_t>(AValue));
  SetWordLE(AAt + 2, static_cast<std::uint16_t>(AValue >> 16));
}

// Address family of a socket.
enum TIdIPVersion : std::uint8_t { Id_IPv4, Id_IPv6 };

// An operating-system socket descriptor.
using TIdStackSocketHandle = int;
inline constexpr TIdStackSocketHandle Id_INVALID_SOCKET = -1;

// How a text (UTF-16 code units) becomes bytes.
enum class TIdTextEncoding : std::uint8_t {
  ASCII,     // one byte per code unit; a unit above 0x7F becomes '?'
  EightBit,  // one byte per code unit; a unit above 0xFF becomes '?'
  UTF8,      // UTF-8; an unpaired surrogate becomes U+FFFD
};

TIdBytes ToBytes(std::u16string_view AText, TIdTextEncoding AEncoding);
