// The engine's message texts, in one table. Every text is used exactly as written here.
#pragma once

#include <string_view>

// Socket layer
inline constexpr std::string_view RSStackError = "Socket Error # %d\r\n%s";
inline constexpr std::string_view RSPackageSizeTooBig = "Package Size Too Big.";
inline constexpr std::string_view RSNotAllBytesSent = "Not all bytes sent.";
inline constexpr std::string_view RSConnectionClosedGracefully = "Connection Closed Gracefully.";

// Packet records
inline constexpr std::string_view RSBufferTooShort =
    "Buffer too short: %llu bytes needed from position %llu, %llu available.";

// ICMP echo client
inline constexpr std::string_view RSICMPNotEnoughtBytes = "Not enough bytes received";
inline constexpr std::string_view RSICMPNonEchoResponse = "Non-echo type response received";
inline constexpr std::string_view RSICMPTimeout = "Timeout";
