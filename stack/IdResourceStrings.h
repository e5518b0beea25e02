// The engine's message texts, in one table. Every text is used exactly as written here.
#pragma once

#include <string_view>

// Socket layer
inline constexpr std::string_view RSStackError = "Socket Error # %d\r\n%s";
// Each text is a string_view over a string literal, so its data() ends in a null and can be passed
// where a C string or a format is expected.
inline constexpr std::string_view RSPackageSizeTooBig = "Package Size Too Big.";
// Message of EIdNotAllBytesSent, raised when sendto reports fewer bytes than the buffer holds.
inline constexpr std::string_view RSNotAllBytesSent = "Not all bytes sent.";
// Message of EIdConnClosedGracefully, which TIdSocketHandle raises through RequireOpen before a
// socket call on a handle with no socket allocated.
inline constexpr std::string_view RSConnectionClosedGracefully = "Connection Closed Gracefully.";
inline constexpr std::string_view RSLookupAbandoned = "Name lookup abandoned.";

// Packet records
inline constexpr std::string_view RSBufferTooShort =
    "Buffer too short: %llu bytes needed from position %llu, %llu available.";

// ICMP echo client
inline constexpr std::string_view RSICMPNotEnoughtBytes = "Not enough bytes received";
inline constexpr std::string_view RSICMPNonEchoResponse = "Non-echo type response received";
inline constexpr std::string_view RSICMPTimeout = "Timeout";

// ICMP messages, by type and code
inline constexpr std::string_view RSICMPEcho = "Echo";
inline constexpr std::string_view RSICMPNetUnreachable = "net unreachable;";
inline constexpr std::string_view RSICMPHostUnreachable = "host unreachable;";
inline constexpr std::string_view RSICMPProtUnReachable = "protocol unreachable;";
inline constexpr std::string_view RSICMPFragmentNeeded =
    "Fragmentation Needed and Don't Fragment was Set";
inline constexpr std::string_view RSICMPSourceRouteFailed = "Source Route Failed";
inline constexpr std::string_view RSICMPDestNetUnknown = "Destination Network Unknown";
inline constexpr std::string_view RSICMPDestHostUnknown = "Destination Host Unknown";
inline constexpr std::string_view RSICMPSourceIsolated = "Source Host Isolated";
inline constexpr std::string_view RSICMPDestNetProhibitted =
    "Communication with Destination Network is Administratively Prohibited";
inline constexpr std::string_view RSICMPDestHostProhibitted =
    "Communication with Destination Host is Administratively Prohibited";
inline constexpr std::string_view RSICMPTOSNetUnreach =
    "Destination Network Unreachable for Type of Service";
inline constexpr std::string_view RSICMPTOSHostUnreach =
    "Destination Host Unreachable for Type of Service";
inline constexpr std::string_view RSICMPAdminProhibitted =
    "Communication Administratively Prohibited";
inline constexpr std::string_view RSICMPHostPrecViolation = "Host Precedence Violation";
inline constexpr std::string_view RSICMPPrecedenceCutoffInEffect = "Precedence cutoff in effect";
inline constexpr std::string_view RSICMPSourceQuenchMsg = "Source Quench Message";
inline constexpr std::string_view RSICMPRedirNet = "Redirect datagrams for the Network.";
inline constexpr std::string_view RSICMPRedirHost = "Redirect datagrams for the Host.";
inline constexpr std::string_view RSICMPRedirTOSNet =
    "Redirect datagrams for the Type of Service and Network.";
inline constexpr std::string_view RSICMPRedirTOSHost =
    "Redirect datagrams for the Type of Service and Host.";
inline constexpr std::string_view RSICMPTTLExceeded = "time to live exceeded in transit";
inline constexpr std::string_view RSICMPFragAsmExceeded = "fragment reassembly time exceeded.";
// Its one %d must be given an int when formatted; a printf-style call with another argument type
// is undefined.
inline constexpr std::string_view RSICMPParamError = "Parameter Problem (offset %d)";
inline constexpr std::string_view RSICMPTimeStamp = "Timestamp";
inline constexpr std::string_view RSICMPMaskRequest = "Address Mask Request";
inline constexpr std::string_view RSICMPTracePacketForwarded =
    "Outbound Packet successfully forwarded";
inline constexpr std::string_view RSICMPTraceNoRoute =
    "No route for Outbound Packet; packet discarded";
inline constexpr std::string_view RSICMPConvUnknownMandOptPresent =
    "Unknown mandatory option present";
inline constexpr std::string_view RSICMPConvKnownUnsupportedOptionPresent =
    "Known unsupported option present";
inline constexpr std::string_view RSICMPConvUnsupportedTransportProtocol =
    "Unsupported transport protocol";
inline constexpr std::string_view RSICMPConvOverallLengthExceeded = "Overall length exceeded";
inline constexpr std::string_view RSICMPConvIPHeaderLengthExceeded = "IP header length exceeded";
inline constexpr std::string_view RSICMPConvTransportProtocol_255 = "Transport protocol > 255";
inline constexpr std::string_view RSICMPConvPortConversionOutOfRange =
    "Port conversion out of range";
inline constexpr std::string_view RSICMPConvTransportHeaderLengthExceeded =
    "Transport header length exceeded";
inline constexpr std::string_view RSICMPConv32BitRolloverMissingAndACKSet =
    "32 Bit Rollover missing and ACK set";
inline constexpr std::string_view RSICMPConvUnknownMandatoryTransportOptionPresent =
    "Unknown mandatory transport option present";
inline constexpr std::string_view RSICMPMobileHostRedirect = "Mobile Host Redirect";
inline constexpr std::string_view RSICMPIPv6WhereAreYou = "IPv6 Where-Are-You";
inline constexpr std::string_view RSICMPIPv6IAmHere = "IPv6 I-Am-Here";
inline constexpr std::string_view RSICMPSKIP = "SKIP";
inline constexpr std::string_view RSICMPSecBadSPI = "Bad SPI";
inline constexpr std::string_view RSICMPSecAuthenticationFailed = "Authentication Failed";
inline constexpr std::string_view RSICMPSecDecompressionFailed = "Decompression Failed";
inline constexpr std::string_view RSICMPSecDecryptionFailed = "Decryption Failed";
inline constexpr std::string_view RSICMPSecNeedAuthentication = "Need Authentication";
inline constexpr std::string_view RSICMPSecNeedAuthorization = "Need Authorization";

// ICMPv6 (RFC 4443): destination unreachable by code, packet too big, time exceeded.
inline constexpr std::string_view RSICMP6NoRoute = "no route to destination;";
inline constexpr std::string_view RSICMP6AdminProhibited =
    "communication with destination administratively prohibited;";
inline constexpr std::string_view RSICMP6BeyondScope = "beyond scope of source address;";
inline constexpr std::string_view RSICMP6AddressUnreachable = "address unreachable;";
inline constexpr std::string_view RSICMP6PortUnreachable = "port unreachable;";
inline constexpr std::string_view RSICMP6SourcePolicy =
    "source address failed ingress/egress policy;";
inline constexpr std::string_view RSICMP6RejectRoute = "reject route to destination;";
// Its %u expects an unsigned int argument when formatted.
inline constexpr std::string_view RSICMP6PacketTooBig = "Packet too big (MTU %u)";
inline constexpr std::string_view RSICMP6HopLimitExceeded = "hop limit exceeded in transit";

// Host texts that name no address we can ping (raised as 10049).
inline constexpr std::string_view RSHostNeedsZone =
    "A link-local address needs its interface, as in fe80::1%eth0.";
// Its %s expects a null-terminated interface name.
inline constexpr std::string_view RSHostNoSuchZone = "No network interface named %s.";
inline constexpr std::string_view RSHostUnspecified = "The unspecified address :: names no host.";
