// Basic types shared by every layer of the engine.
#pragma once

#include <cstdint>
#include <vector>

// A growable array of bytes; positions count from 0. Echo requests and received datagrams live in
// one, and packet records read and write it at an index that the caller holds.
using TIdBytes = std::vector<std::uint8_t>;

// Address family of a socket.
enum TIdIPVersion : std::uint8_t { Id_IPv4, Id_IPv6 };

// An operating-system socket descriptor.
using TIdStackSocketHandle = int;
inline constexpr TIdStackSocketHandle Id_INVALID_SOCKET = -1;
